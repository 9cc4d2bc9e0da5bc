// What the pointer handlers need to count clicks as the system counts hardware's.
#pragma once

#include <cstdint>

// The longest time, in nanoseconds, from one press of a button to the next for the second to
// count as the next click: the user's setting where the system keeps one, else half a second.
// Always positive.
int64_t clickinterval();
// Nanoseconds on the clock presses are timed on; never goes back.
int64_t clicknow();
