// What in-process tests can see of, and do to, the stand-in platform layer.
#pragma once

#include "platform/standin/quartz.h"

#include <cstdint>
#include <string>
#include <vector>

// The kind of creation call that made an event, as the trace names it; standin_null is
// CGEventCreate's, which the trace never shows.
enum standin_kind { standin_mouse, standin_key, standin_scroll, standin_null };

struct standin_event {
    standin_kind kind;
    CGEventType type;
    CGPoint loc;
    CGMouseButton button;
    bool hasclicks; // the click state field was set
    int64_t clicks;
    CGKeyCode code;
    bool down;
    bool hastext;
    std::vector<UniChar> text;
    bool hasflags;
    CGEventFlags flags;
    CGScrollEventUnit unit;
    uint32_t wheels;
    int32_t d[3];
};

// One entry of the in-memory record: a posted event, or a pause of the typing handler
// (pause is true and us holds the length asked for).
struct standin_post {
    standin_event ev;
    CGEventTapLocation tap;
    bool pause;
    long us;
    int64_t t; // microseconds on the monotonic clock
};

// Events and dictionaries created and not yet released.
long standin_live();
// Makes the next n creation calls (events and dictionaries) return null.
void standin_fail(int n);
// Starts keeping posted events and pauses in memory (off by default, so that a long-running
// process does not grow) and clears what was kept.
void standin_record(bool on);
const std::vector<standin_post>& standin_posts();
// Replaces the trace descriptor: -1 turns the trace off. Tests call it before anything else.
void standin_trace(int fd);
// Freezes the clock that clicks are timed on at ns nanoseconds; a negative ns lets it run with
// the monotonic clock again. Tests use it to place presses in time without sleeping.
void standin_clock(int64_t ns);
// The event's text (its UTF-16 units) as code points; a lone surrogate stands for no character.
std::vector<uint32_t> standin_codepoints(const standin_event& ev);
// The trace line for a posted event, without its line feed; t is its time field.
std::string standin_line(const standin_event& ev, CGEventTapLocation tap, int64_t t);
