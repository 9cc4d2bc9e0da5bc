// The trace's line format: each reported call as the one line the trace writes for it.
#pragma once

#include "platform/quartz/delivery.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A line being built: in place while it fits, on the heap only for a text too long for that.
struct linebuf {
    char b[512];
    size_t n = 0;
    std::string big;
    void put(const char* s, size_t len);
    template <size_t N> void put(const char (&s)[N]) { put(s, N - 1); }
    const char* data() const { return big.empty() ? b : big.data(); }
    size_t size() const { return big.empty() ? n : big.size(); }
};

// Each builds the whole line of one call, its time field t last, without the line feed.
void sourceline(linebuf& l, CGEventSourceStateID state, int64_t t);
void trustline(linebuf& l, bool prompt, int64_t t);
void postline(linebuf& l, const qevent& ev, CGEventTapLocation tap, int64_t t);

// The line of a posted event as a string, for readers of the format such as the tests.
std::string eventline(const qevent& ev, CGEventTapLocation tap, int64_t t);
