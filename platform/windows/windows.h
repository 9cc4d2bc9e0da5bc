// What the files of the Windows backend share. Names shared across them start with `win`.
#pragma once

#include "platform/quartz/delivery.h"

#include <cstdint>

// A physical key as Windows names it: its virtual key under the user's layout, its scan code
// (set 1) and whether it is one of the extended keys, whose scan codes follow an E0 prefix.
struct winkey {
    uint16_t vk;
    uint16_t scan;
    bool ext;
};

// The Windows key of the physical key a macOS virtual key code names, through k; false for a
// code with no Windows counterpart (Function, 63, which PC keyboards keep to themselves) or
// none at all.
bool winkeyof(CGKeyCode code, winkey& k);
