// Shared by the files that deliver posted events into an X display through XTest.
#pragma once

#include "platform/quartz/delivery.h"

#include <X11/Xlib.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <vector>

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

// Typing (keyboard.cc). xkeyboard reads the mappings, reclaims what owners now gone left
// bound and picks the spare keycodes, forgetting what an earlier connection had; called each
// time a display is opened. xplan takes the code points of a text about to be typed and binds
// ahead what they need, before the first and then in the pauses. xtype types the event's text,
// one keysym for each code point, whatever modifiers are held. xwanted says whether the text
// being typed still needs ks.
void xkeyboard();
void xplan(const std::vector<uint32_t>& cps);
void xtype(const qevent& ev);
bool xwanted(KeySym ks);

// The mirror of the server's keyboard mapping (keymap.cc): keysyms per keycode from xlo to
// xhi (xper of them each, 0 when unread), and for each keycode the modifier bits it sets.
extern int xlo, xhi, xper;
extern unsigned char xmods[256];
// The keysym at kc and level, NoSymbol outside the mapping.
KeySym xsymat(unsigned kc, int level);
// Whether kc has no keysym at any level.
bool xempty(unsigned kc);
// xreadmap reads the keyboard and modifier mappings; xreadkeys the keyboard mapping alone,
// false when it could not.
void xreadmap();
bool xreadkeys();
// Sets the mirror's row for kc to the two keysyms, as a change of ours made it.
void xsetrow(unsigned kc, const KeySym two[2]);
// The keycode and level (0 or 1) of a key that is no modifier and has ks there; false if none.
bool xfind(KeySym ks, unsigned& kc, int& level);
// A keycode whose modifier bits are exactly bit, or 0.
unsigned xmodkey(unsigned bit);
// Whether kc is a lock key (caps, shift, num or scroll lock) at its plain level.
bool xlocking(unsigned kc);

// The spare keycodes (spares.cc), shared with other clients: each taken under a server grab
// and marked on the root window as this process's, so that bindings whose owner is gone can
// be reclaimed. xspares reclaims those and makes the pool; xbindbatch binds as many keysyms of
// want, in order, as there are free places (level 0 alone when plain), in one change of the
// mapping, and when wait and none is free waits until as many are as want names; returns how
// many it bound. xpressed records a press of a bound keycode, which holds it for a while.
// xunbind waits for the last press's hold to pass, then unbinds what this process still holds.
// xreconcile drops from the pool what the mapping shows taken by others. xkept is the keysym a
// binding leaves at a level: a level in no use repeats the other.
void xspares();
size_t xbindbatch(const std::vector<KeySym>& want, bool plain, bool wait);
void xpressed(unsigned kc, int level);
void xunbind();
void xreconcile();
KeySym xkept(const KeySym sym[2], int level);
// Sends what is buffered, then sleeps until untilns on nsnow's clock.
void xholdwait(int64_t untilns);

// Notices of mapping changes (notices.cc). xdrain takes in what the server has sent without
// waiting for more (mapping changes, late errors) and reads the mapping again after a change
// of someone else's; xexpect records that a change of ours of count keycodes from first is on
// its way; xforget drops what is expected.
void xdrain();
void xexpect(unsigned first, unsigned count);
void xforget();

// Caps lock as this process's presses leave it (caps.cc): xcapsread reads it from the server,
// xcapslocked says whether it is locked, xlockkey follows a press or release of kc.
void xcapsread();
bool xcapslocked();
void xlockkey(unsigned kc, bool down);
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
