// The program-wide state: made at start-up, changed only by the handlers, never reset.
#pragma once

#include "platform/quartz.h"

#include <cstdint>
#include <map>

// The event source every event is created from; may be null, and is used as it is.
extern CGEventSourceRef src;
// Where the last accepted move command put the pointer.
extern CGPoint pos;
// Which buttons a press has marked as held, by the number the command gave. Only the numbers
// that decide drags (0 and 2) are kept: no other entry is ever read, so holding the rest would
// only let a long run grow.
extern std::map<int64_t, bool> down;
// The modifier keys pressed through the key command and not yet released, plus caps lock.
extern CGEventFlags flags;
// Modifier key code -> its flag mask: the nine modifier keys.
extern const std::map<int64_t, CGEventFlags> mods;

// Creates the event source and gives the rest of the state its start-up values.
void makestate();
// Gives pos, down and flags their start-up values again; src is kept.
void resetstate();
