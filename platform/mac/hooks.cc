#include "nap.h"

// macOS has no per-thread timer slack to lower, and nothing observes the pauses.
void tune() {}
void napped(long) {}
