// The program-wide state: made at start-up, changed only by the handlers, never reset.
#pragma once

#include "quartz.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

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
// Modifier key code -> its flag mask; filled by fillmods.
extern std::map<int64_t, CGEventFlags> mods;

// The tokens of one line, viewing the line's own bytes.
typedef std::vector<std::string_view> toks;

// Fills mods with the nine modifier keys.
void fillmods();
