// The Linux input layer's names for keys, shared by the backends that deliver to Linux displays.
#pragma once

#include "platform/quartz.h"

// Returns the evdev code of the key that a macOS virtual key code names (X keycodes are these
// plus 8), or -1 for a code no key of the table has.
int evdevkey(CGKeyCode code);
// Returns the macOS virtual key code of the key with this evdev code, the reverse of evdevkey,
// or -1 for a code no key of the table has.
int mackey(int ev);
