// Shared by the files that deliver posted events into a Wayland compositor through its
// virtual pointer and virtual keyboard.
#pragma once

#include "platform/quartz/delivery.h"

#include <cstdint>
#include <vector>

struct wl_display;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;

// The compositor that events go to; null when there is none, or once the connection failed.
extern wl_display* wldpy;
// The seat the virtual devices belong to.
extern wl_seat* wlseat;

// A request timestamp: milliseconds on the monotonic clock, wrapping as the protocol's do.
uint32_t wlms();
// Sends every queued request, waiting a bounded time for a compositor that reads slowly.
// Returns false, having dropped the connection (wldpy null), when they could not all go.
bool wlflush();

// Compiles the keymap of the system's default layout, creates the virtual keyboard for the
// key command on wlseat with that keymap (none when the keymap could not be made or sent),
// and the keyboard for typing with no keys bound.
void wlkeyboard(zwp_virtual_keyboard_manager_v1* m);
// Presses or releases the event's key, and sends the modifier state when the key changed it.
void wlkeyevent(const qevent& ev);
// Plans a text of these code points: binds as many of its distinct characters as the typing
// keys hold, in one upload of the typing keymap.
void wlbindplan(const std::vector<uint32_t>& cps);
// Binds the next of the planned text's characters once those bound are typed; true when it
// sent the compositor something.
bool wlbindnext();
// Types the event's text, one keysym for each code point, whatever modifiers are held.
void wltype(const qevent& ev);
// Destroys the virtual keyboards and frees the keymap; tell says whether the compositor may
// still be sent the destroy request (false once the connection has failed).
void wlkbgone(bool tell);
