// The ways the program reaches the platform beyond creating and adjusting events.
#pragma once

#include "platform/quartz.h"

#include <cstddef>

// Posts e at the HID event tap and releases it; does nothing for null.
void post(CGEventRef e);

// Asks the system once for Accessibility trust, letting it prompt the user; the answer is not
// used.
void trust();

// Tells the platform, before the first character of a text is typed, every UTF-16 unit the text
// holds, so that delivery can prepare what typing them needs; posts nothing. macOS needs no
// preparing.
void plantext(const UniChar* units, size_t n);

// Undoes what delivery changed on the display (the keycodes typing bound, say) and lets the
// display go; called once, as the program ends. macOS has nothing to undo.
void letgo();
