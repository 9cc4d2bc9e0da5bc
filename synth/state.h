// The program-wide state: made at start-up and changed only by the handlers; only tests put it
// back to its start-up values.
#pragma once

#include "platform/quartz.h"

#include <cstdint>
#include <map>

// The event source every event is created from; may be null, and is used as it is.
extern CGEventSourceRef src;
// Where the last accepted move command put the pointer; before any, where the pointer was at
// the first press or release, which reads it.
extern CGPoint pos;
// Whether pos holds a place: set by the first move command, press or release.
extern bool placed;
// Which buttons a press has marked as held, by the number the command gave. Only the numbers
// that decide drags (0 and 2) are kept: no other entry is ever read, so holding the rest would
// only let a long run grow.
extern std::map<int64_t, bool> down;
// The modifier keys pressed through the key command and not yet released, plus caps lock.
extern CGEventFlags flags;
// The last press of any button, from which the next press's click count follows.
struct lastpress {
    bool any;             // false until the first press
    CGMouseButton button; // as the platform knows it: command numbers 3 and 0 are one button
    int64_t ns;           // on the click clock
    CGPoint at;
    int64_t count;
};
extern lastpress prior;
// The click count of each platform button's last press, which its release carries; 1 before
// any press.
extern int64_t counts[3];
// Modifier key code -> its flag mask: the nine modifier keys.
extern const std::map<int64_t, CGEventFlags> mods;

// Creates the event source and gives the rest of the state its start-up values.
void makestate();
// Gives pos ((0, 0), not yet placed), down, flags and the click counts their start-up values
// again; src is kept.
void resetstate();
