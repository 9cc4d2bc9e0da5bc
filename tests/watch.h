// What in-process tests see of, and do to, the Quartz model: the tests' side of the seams in
// platform/quartz/watch.h, linked in place of the program's.
#pragma once

#include "platform/quartz/delivery.h"

#include <cstdint>
#include <vector>

// One entry of the in-memory record: a posted event, or a pause of the typing handler
// (pause is true and us holds the length asked for).
struct watchentry {
    qevent ev;
    CGEventTapLocation tap;
    bool pause;
    long us;
    int64_t t; // microseconds on the trace's clock
};

// Events and dictionaries created and not yet released.
long liveobjects();
// Makes the next n creation calls (events and dictionaries) return null.
void failnext(int n);
// Starts keeping posted events and pauses in memory (off by default, so that a long-running
// process does not grow) and clears what was kept.
void watchposts(bool on);
const std::vector<watchentry>& watched();
// Freezes the clock that clicks are timed on at ns nanoseconds; a negative ns lets it run with
// the monotonic clock again. Tests use it to place presses in time without sleeping.
void freezeclicks(int64_t ns);
