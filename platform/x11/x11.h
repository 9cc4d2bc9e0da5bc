// Shared by the files that deliver posted events into an X display through XTest. Only the
// main thread touches a display; the one other thread opens connections (opener.cc).
#pragma once

#include "platform/quartz/delivery.h"

#include <X11/Xlib.h>
#include <cstdint>
#include <pthread.h>

// The display that events go to; null when there is none, or once the connection has failed.
extern Display* xdpy;
// Keys this process holds pressed, by X keycode.
extern bool xheld[256];

// Returns a newly opened display with XTest, or null. Starts an attempt on a thread of its own
// when none is under way and the last began a second ago or more, then waits up to waitns
// nanoseconds for it; an attempt that outlasts the wait is collected by a later call.
Display* xopen(int64_t waitns);
// Whether an attempt's thread may still be inside Xlib.
bool xpending();
// Called on the main thread when the connection of d has failed: forgets d if it is xdpy.
void xlost(Display* d);

// Keeps a display whose connection failed from ever being closed or freed.
void xabandon(Display* d);
// Closes the sockets of the displays abandoned so far; on the main thread, outside Xlib.
void xbury();

// Puts standard error aside, on /dev/null, while a connection is made (Xlib writes there when
// a server refuses it), and back.
void xhush();
void xunhush();

// The backend's own threads: xspawn starts fn as a detached thread that takes no signal (they
// are all for the main thread) and returns whether it started; xcondinit makes a condition
// whose timed waits count on the monotonic clock.
bool xspawn(void* (*fn)(void*));
void xcondinit(pthread_cond_t* c);

// Watches d's socket (none for null) while the main thread is inside a call of the backend,
// between xbusy(true) and xbusy(false): a server that has read nothing of what was sent for
// about a second (stopped, say) has its connection shut down, which Xlib takes as lost.
void xwatch(Display* d);
void xbusy(bool on);

// Returns the X keycode of a macOS virtual key: its evdev code plus 8, as every server's
// evdev keymap binds it; 0 when X has none.
unsigned xkey(CGKeyCode code);
// Returns a keycode that has ks at its plain level, binding a spare one if none has; 0 if
// that cannot be done.
unsigned xsymkey(KeySym ks);
// Presses or releases an X keycode and keeps xheld up to date.
void xpress(unsigned kc, bool down);

// Reads the keyboard and modifier mappings and picks the spare keycodes for typing, forgetting
// what an earlier connection had; called each time a display is opened.
void xkeyboard();
// Types the event's text, one keysym for each code point, whatever modifiers are held.
void xtype(const qevent& ev);
// Takes in what the server has sent without waiting for more: mapping changes, late errors.
void xdrain();
// Unbinds the spare keycodes that typing bound and that still hold what it bound there.
void xunbind();
