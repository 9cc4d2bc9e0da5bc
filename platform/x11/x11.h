// Shared by the files that deliver posted events into an X display through XTest. Only the
// main thread touches a display; the one other thread opens connections (opener.cc).
#pragma once

#include "platform/quartz/delivery.h"

#include <X11/Xlib.h>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <vector>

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
// Presses or releases an X keycode and keeps xheld up to date.
void xpress(unsigned kc, bool down);

// Typing (keyboard.cc). xkeyboard reads the mappings, reclaims what owners now gone left
// bound and picks the spare keycodes, forgetting what an earlier connection had; called each
// time a display is opened. xplan takes the code points of a text about to be typed and binds
// ahead what they need, before the first and then in the pauses. xtype types the event's text,
// one keysym for each code point, whatever modifiers are held. xahead runs in every typing
// pause, its deadline already taken: it takes in the server's notices and binds ahead what the
// next characters need. xwanted says whether the text being typed still needs ks.
void xkeyboard();
void xplan(const std::vector<uint32_t>& cps);
void xahead();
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
// want, in order, as there are free places, in one change of the mapping, and when wait and none is
// free waits until as many are as want names; returns how many it bound. xpressed records a press
// of a bound keycode, which holds it for a while. xunbind waits for the last press's hold to pass,
// then unbinds what this process still holds. xreconcile drops from the pool what the mapping shows
// taken by others. xkept is the keysym a binding leaves at a level: a level in no use repeats the
// other.
void xspares();
size_t xbindbatch(const std::vector<KeySym>& want, bool wait);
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
