// The window through which tests and benchmarks watch what reaches an X server.
#pragma once

#include <X11/Xlib.h>

// Maps an override-redirect window over the whole default screen, raised above the rest and
// selecting mask; returns it once the server has mapped it.
Window cover(Display* d, long mask);
