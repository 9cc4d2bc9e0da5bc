// The trace's line format: each reported call as the one line the trace writes for it.
#pragma once

#include "platform/quartz/delivery.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A line being built: in place while it fits, on the heap only for a text too long for that.
// The line functions fill it once each, from its start.
struct linebuf {
    char b[256];
    std::string big;
    char* at = b;
    size_t n = 0;
    linebuf() = default;
    linebuf(const linebuf&) = delete;
    linebuf& operator=(const linebuf&) = delete;
    const char* data() const { return at; }
    size_t size() const { return n; }
};

// Each builds the whole line of one call, its time field t last, without the line feed, and
// leaves room in l for one byte more.
void sourceline(linebuf& l, CGEventSourceStateID state, int64_t t);
void trustline(linebuf& l, bool prompt, int64_t t);
void postline(linebuf& l, const qevent& ev, CGEventTapLocation tap, int64_t t);

// The line of a posted event as a string, for readers of the format such as the tests.
std::string eventline(const qevent& ev, CGEventTapLocation tap, int64_t t);
