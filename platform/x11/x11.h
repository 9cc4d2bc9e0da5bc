// Shared by the files that deliver posted events into an X display through XTest.
#pragma once

#include "platform/standin/standin.h"

#include <X11/Xlib.h>
#include <cstdint>

// The display that events go to; null when there is none, or once the connection has failed.
extern Display* xdpy;
// Keys this process holds pressed, by X keycode.
extern bool xheld[256];

// Returns a newly opened display with XTest, or null. Starts an attempt on a thread of its own
// when none is under way and the last began a second ago or more, then waits up to wait
// nanoseconds for it; an attempt that outlasts the wait is collected by a later call.
Display* xopen(int64_t wait);

// Returns the X keycode of a macOS virtual key under the evdev keymap, or 0 when X has none.
unsigned xkey(CGKeyCode code);
// Presses or releases an X keycode and keeps xheld up to date.
void xpress(unsigned kc, bool down);

// Reads the keyboard and modifier mappings and picks the spare keycodes for typing, forgetting
// what an earlier connection had; called each time a display is opened.
void xkeyboard();
// Types the event's text, one keysym for each code point, whatever modifiers are held.
void xtype(const standin_event& ev);
// Takes in what the server has sent without waiting for more: mapping changes, late errors.
void xdrain();
// Unbinds the spare keycodes that typing bound and that still hold what it bound there.
void xunbind();
