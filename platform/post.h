// The two ways the program reaches the platform beyond creating and adjusting events.
#pragma once

#include "platform/quartz.h"

// Posts e at the HID event tap and releases it; does nothing for null.
void post(CGEventRef e);

// Asks the system once for Accessibility trust, letting it prompt the user; the answer is not
// used.
void trust();
