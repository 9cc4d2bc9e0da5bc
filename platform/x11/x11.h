// Shared by the files that deliver posted events into an X display through XTest.
#pragma once

#include "platform/quartz/delivery.h"

#include <X11/Xlib.h>
#include <atomic>
#include <cstdint>
#include <pthread.h>

// The display that events go to; null when there is none, or once the connection has failed.
// Used on the main thread alone.
extern Display* xdpy;
// The same display for the thread that handles the stopping signals; changed under xgate.
extern std::atomic<Display*> xshared;
// Keys this process holds pressed, by X keycode.
extern bool xheld[256];

// Returns a newly opened display with XTest, or null. Starts an attempt on a thread of its own
// when none is under way and the last began a second ago or more, then waits up to wait
// nanoseconds for it; an attempt that outlasts the wait is collected by a later call.
Display* xopen(int64_t wait);

// Keeps a display whose connection failed from ever being closed or freed.
void xabandon(Display* d);

// Returns the X keycode of a macOS virtual key under the evdev keymap, or 0 when X has none.
unsigned xkey(CGKeyCode code);
// Returns the X keycode to press for a key that X knows by another keysym than the one its
// keycode has under the evdev keymap (keypad Clear, Help, F13 to F20) through kc (0 when none
// can be had), and true; false for other keys. down says whether the key goes down: its
// release goes to the keycode its press went to.
bool xmeant(CGKeyCode code, bool down, unsigned& kc);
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
// Set once a stopping signal has come: from then on no keycode is bound.
extern std::atomic<bool> xstopping;
// The same as xunbind for the thread that handles stopping signals, with d locked: waits for
// the last press to settle, then unbinds what the server still holds of ours and waits for it.
void xunbindall(Display* d);
// Makes the stopping signals (SIGHUP, SIGINT, SIGTERM) undo the bindings before they end the
// program as they would have; called once a display is open.
void xguard();
// The backend's own threads: xspawn starts fn as a detached thread that takes no signal (those
// are for the main thread and the signal thread's sigwait) and returns whether it started;
// xcondinit makes a condition whose timed waits count on the monotonic clock.
bool xspawn(void* (*fn)(void*));
void xcondinit(pthread_cond_t* c);
// Held while a display is adopted or a failed one closed, and by the signal thread while it
// unbinds, so that neither meets a display the other is freeing.
extern pthread_mutex_t xgate;
