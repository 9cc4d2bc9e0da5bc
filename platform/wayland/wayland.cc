#include "platform/wayland/wayland.h"
#include "platform/clock.h"
#include "platform/wayland/protocols/virtual-keyboard-unstable-v1.h"
#include "platform/wayland/protocols/virtual-pointer-unstable-v1.h"
#include "platform/wayland/protocols/xdg-output-unstable-v1.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <string>
#include <vector>
#include <wayland-client.h>

wl_display* wldpy;
wl_seat* wlseat;

static wl_registry* registry;
static zwlr_virtual_pointer_manager_v1* pointers;
static zwp_virtual_keyboard_manager_v1* keyboards;
static zxdg_output_manager_v1* outputs;
static zwlr_virtual_pointer_v1* vpointer;

// An output and its place in the layout: from xdg-output when the compositor offers it,
// else from the output's position and its current mode divided by its scale.
struct screen {
    uint32_t name;
    wl_output* out;
    zxdg_output_v1* xdg;
    int32_t gx, gy, mw, mh, scale;
    int32_t lx, ly, lw, lh;
    bool logical;
};
static std::vector<screen*> screens;

// One event beyond this many wheel steps is sent as this many, as on X11.
static const long stepcap = 1000;
// Motion goes out in 1/256 pixel, the precision of the protocol's fixed-point coordinates.
static const double subpixel = 256;
// How long start-up may wait for the compositor, and a request for a compositor that reads
// too slowly, before the program carries on without it.
static const int64_t patience = 1000000000;
static unsigned long delivered;

uint32_t wlms() {
    return (uint32_t)((uint64_t)nsnow() / 1000000u);
}

// libwayland reports errors on standard error; the program writes nothing there, ever.
static void mute(const char*, va_list) {}

static void place(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                  const char*, const char*, int32_t) {
    screen* s = (screen*)data;
    s->gx = x;
    s->gy = y;
}

static void mode(void* data, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
    screen* s = (screen*)data;
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    s->mw = w;
    s->mh = h;
}

static void outdone(void*, wl_output*) {}

static void outscale(void* data, wl_output*, int32_t f) {
    ((screen*)data)->scale = f > 0 ? f : 1;
}

static const wl_output_listener outheard = {place, mode, outdone, outscale, nullptr, nullptr};

static void logpos(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    screen* s = (screen*)data;
    s->lx = x;
    s->ly = y;
    s->logical = true;
}

static void logsize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
    screen* s = (screen*)data;
    s->lw = w;
    s->lh = h;
    s->logical = true;
}

static void xdgdone(void*, zxdg_output_v1*) {}

static const zxdg_output_v1_listener xdgheard = {logpos, logsize, xdgdone, nullptr, nullptr};

// The devices the seat has announced, as WL_SEAT_CAPABILITY_* bits.
static uint32_t seatcaps;

static void seatcan(void*, wl_seat*, uint32_t caps) {
    seatcaps = caps;
}

static void seatcalled(void*, wl_seat*, const char*) {}

static const wl_seat_listener seatheard = {seatcan, seatcalled};

static void describe(screen* s) {
    if (s->xdg || !outputs) return;
    s->xdg = zxdg_output_manager_v1_get_xdg_output(outputs, s->out);
    zxdg_output_v1_add_listener(s->xdg, &xdgheard, s);
}

// Version 2 brings the scale; binding a version the compositor lacks would end the connection.
static void addscreen(uint32_t name, uint32_t version) {
    screen* s = new screen{name, nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, 0, 0, false};
    s->out = (wl_output*)wl_registry_bind(registry, name, &wl_output_interface,
                                          version < 2 ? version : 2);
    wl_output_add_listener(s->out, &outheard, s);
    describe(s);
    screens.push_back(s);
}

static void dropscreen(screen* s, bool tell) {
    if (s->xdg && tell) zxdg_output_v1_destroy(s->xdg);
    if (s->xdg && !tell) wl_proxy_destroy((wl_proxy*)s->xdg);
    wl_output_destroy(s->out);
    delete s;
}

static void announced(void*, wl_registry* r, uint32_t name, const char* iface, uint32_t v) {
    if (!strcmp(iface, wl_seat_interface.name) && !wlseat) {
        wlseat = (wl_seat*)wl_registry_bind(r, name, &wl_seat_interface, 1);
        wl_seat_add_listener(wlseat, &seatheard, nullptr);
    } else if (!strcmp(iface, wl_output_interface.name)) {
        addscreen(name, v);
    } else if (!strcmp(iface, zxdg_output_manager_v1_interface.name) && !outputs) {
        outputs = (zxdg_output_manager_v1*)wl_registry_bind(r, name,
                                                            &zxdg_output_manager_v1_interface, 1);
        for (screen* s : screens) describe(s);
    } else if (!strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name) && !pointers) {
        pointers = (zwlr_virtual_pointer_manager_v1*)wl_registry_bind(
            r, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    } else if (!strcmp(iface, zwp_virtual_keyboard_manager_v1_interface.name) && !keyboards) {
        keyboards = (zwp_virtual_keyboard_manager_v1*)wl_registry_bind(
            r, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    }
}

static void withdrawn(void*, wl_registry*, uint32_t name) {
    for (size_t i = 0; i < screens.size(); i++) {
        if (screens[i]->name != name) continue;
        dropscreen(screens[i], true);
        screens.erase(screens.begin() + (long)i);
        return;
    }
}

static const wl_registry_listener registryheard = {announced, withdrawn};

// Frees every object and the connection; tell says whether the compositor may still be told.
static void teardown(bool tell) {
    wlkbgone(tell);
    if (vpointer && tell) zwlr_virtual_pointer_v1_destroy(vpointer);
    if (vpointer && !tell) wl_proxy_destroy((wl_proxy*)vpointer);
    if (pointers && tell) zwlr_virtual_pointer_manager_v1_destroy(pointers);
    if (pointers && !tell) wl_proxy_destroy((wl_proxy*)pointers);
    if (keyboards) wl_proxy_destroy((wl_proxy*)keyboards);
    for (screen* s : screens) dropscreen(s, tell);
    screens.clear();
    if (outputs && tell) zxdg_output_manager_v1_destroy(outputs);
    if (outputs && !tell) wl_proxy_destroy((wl_proxy*)outputs);
    if (wlseat) wl_seat_destroy(wlseat);
    if (registry) wl_registry_destroy(registry);
    vpointer = nullptr;
    pointers = nullptr;
    keyboards = nullptr;
    outputs = nullptr;
    wlseat = nullptr;
    seatcaps = 0;
    registry = nullptr;
    if (tell) wl_display_flush(wldpy);
    wl_display_disconnect(wldpy);
    wldpy = nullptr;
}

static void hangup() {
    if (wldpy) teardown(false);
}

// Waits up to the deadline for what the compositor sends, and handles it; false when the
// connection failed or nothing came in time. Reading is what keeps the compositor's
// messages to us from piling up until it gives up on the program.
static bool pump(int64_t deadline, bool wait) {
    while (wl_display_prepare_read(wldpy) != 0)
        if (wl_display_dispatch_pending(wldpy) < 0) return false;
    timespec left = nsspan(wait ? deadline - nsnow() : 0);
    pollfd p = {wl_display_get_fd(wldpy), POLLIN, 0};
    int r = ppoll(&p, 1, &left, nullptr);
    if (r <= 0) {
        wl_display_cancel_read(wldpy);
        return !wait || (r < 0 && errno == EINTR && nsnow() < deadline);
    }
    if (wl_display_read_events(wldpy) < 0) return false;
    return wl_display_dispatch_pending(wldpy) >= 0;
}

// Sends every queued request; false when the connection failed or stayed full too long.
static bool sendall() {
    int64_t deadline = nsnow() + patience;
    while (wl_display_flush(wldpy) < 0) {
        int64_t left = deadline - nsnow();
        if (errno != EAGAIN || left <= 0) return false;
        // A compositor busy writing to us may be waiting for us to read before it reads.
        pollfd p = {wl_display_get_fd(wldpy), POLLOUT | POLLIN, 0};
        timespec span = nsspan(left);
        if (ppoll(&p, 1, &span, nullptr) > 0 && (p.revents & POLLIN) && !pump(deadline, false))
            return false;
    }
    return true;
}

bool wlflush() {
    if (!wldpy) return false;
    if (sendall()) return true;
    hangup();
    return false;
}

static void synced(void* data, wl_callback* cb, uint32_t) {
    *(bool*)data = true;
    wl_callback_destroy(cb);
}

static const wl_callback_listener syncheard = {synced};

// A round trip with a deadline: true once the compositor has handled every request so far.
static bool roundtrip(int64_t deadline) {
    bool done = false;
    wl_callback* cb = wl_display_sync(wldpy);
    wl_callback_add_listener(cb, &syncheard, &done);
    bool ok = sendall();
    while (ok && !done) ok = pump(deadline, true);
    if (!done) wl_callback_destroy(cb);
    return done;
}

static void farewell() {
    if (!wldpy) return;
    // Whatever is still queued is sent and handled before the devices go.
    teardown(roundtrip(nsnow() + patience));
}

// Clients take a new pointer or keyboard only once the seat announces it, and bind it only
// then: on a seat that had none (a headless compositor's), events sent before they have bound
// reach no one. So when the devices made the seat announce something new, the program waits
// until it has, then lets clients take it; a seat that never announces costs the deadline.
static const int64_t settling = 100000000;

static bool awaitseat(uint32_t had, uint32_t made, int64_t deadline) {
    if ((had & made) == made) return true;
    while ((seatcaps & made) != made && pump(deadline, true)) {
    }
    int64_t until = nsnow() + settling;
    while (nsnow() < until && pump(until < deadline ? until : deadline, true)) {
    }
    return wl_display_get_error(wldpy) == 0;
}

// libwayland takes the descriptor that WAYLAND_SOCKET names as its connection, and closes it
// when that fails or ends; 0 to 3 are the program's own (commands, output, errors, the trace),
// so a variable naming one of them names no compositor.
static bool ownsocket() {
    const char* s = getenv("WAYLAND_SOCKET");
    if (!s) return false;
    char* end;
    errno = 0;
    long fd = strtol(s, &end, 10);
    return end != s && !*end && errno == 0 && fd >= 0 && fd <= 3;
}

// Connects, finds the seat, the outputs and both managers, and creates the devices; each
// step has the one deadline, so a compositor that does not answer costs at most a second.
static bool wlconnect() {
    wl_log_set_handler_client(mute);
    if (ownsocket()) return false;
    // libwayland prints every message to standard error when WAYLAND_DEBUG is set, which it
    // reads as the connection is made: hidden for that moment.
    const char* debug = getenv("WAYLAND_DEBUG");
    std::string saved = debug ? debug : "";
    if (debug) unsetenv("WAYLAND_DEBUG");
    wldpy = wl_display_connect(nullptr);
    if (debug) setenv("WAYLAND_DEBUG", saved.c_str(), 1);
    if (!wldpy) return false;
    int64_t deadline = nsnow() + patience;
    registry = wl_display_get_registry(wldpy);
    wl_registry_add_listener(registry, &registryheard, nullptr);
    // The first round trip lists the globals, the second brings the outputs' geometry.
    if (!roundtrip(deadline) || !roundtrip(deadline)) return false;
    if (!pointers || !keyboards || !wlseat) return false;
    uint32_t had = seatcaps;
    vpointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, wlseat);
    wlkeyboard(keyboards);
    // A compositor may refuse the devices with a protocol error, which ends the connection.
    return roundtrip(deadline) &&
           awaitseat(had, WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD, deadline);
}

static bool wlstart() {
    // A compositor that closes the connection must not take the program with it.
    signal(SIGPIPE, SIG_IGN);
    if (!wlconnect()) {
        if (wldpy) teardown(false);
        return false;
    }
    return true;
}

// The output layout's bounding box in logical pixels; false while no output has a size.
static bool extent(double& x0, double& y0, double& w, double& h) {
    bool any = false;
    double x1 = 0, y1 = 0;
    for (const screen* s : screens) {
        int32_t sw = s->logical ? s->lw : s->mw / s->scale;
        int32_t sh = s->logical ? s->lh : s->mh / s->scale;
        int32_t sx = s->logical ? s->lx : s->gx, sy = s->logical ? s->ly : s->gy;
        if (sw <= 0 || sh <= 0) continue;
        x0 = any ? std::fmin(x0, sx) : sx;
        y0 = any ? std::fmin(y0, sy) : sy;
        x1 = any ? std::fmax(x1, (double)sx + sw) : (double)sx + sw;
        y1 = any ? std::fmax(y1, (double)sy + sh) : (double)sy + sh;
        any = true;
    }
    w = x1 - x0;
    h = y1 - y0;
    return any;
}

// Absolute motion is a fraction of the extents, which the compositor scales to the layout.
static void glide(CGPoint p) {
    double x0 = 0, y0 = 0, w, h;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !extent(x0, y0, w, h)) return;
    double x = std::fmin(std::fmax(p.x - x0, 0.0), w - 1);
    double y = std::fmin(std::fmax(p.y - y0, 0.0), h - 1);
    zwlr_virtual_pointer_v1_motion_absolute(vpointer, wlms(), (uint32_t)std::lround(x * subpixel),
                                            (uint32_t)std::lround(y * subpixel),
                                            (uint32_t)(w * subpixel), (uint32_t)(h * subpixel));
    zwlr_virtual_pointer_v1_frame(vpointer);
}

// The Linux button code of a press or release; 0 for a type that presses nothing.
static uint32_t evbutton(CGEventType type) {
    switch (type) {
    case kCGEventLeftMouseDown:
    case kCGEventLeftMouseUp:
        return BTN_LEFT;
    case kCGEventRightMouseDown:
    case kCGEventRightMouseUp:
        return BTN_RIGHT;
    case kCGEventOtherMouseDown:
    case kCGEventOtherMouseUp:
        return BTN_MIDDLE;
    default:
        return 0;
    }
}

// Whether a move has been delivered yet.
static bool moved;

static void wlmouse(const qevent& ev) {
    switch (ev.type) {
    case kCGEventMouseMoved:
    case kCGEventLeftMouseDragged:
    case kCGEventRightMouseDragged:
    case kCGEventOtherMouseDragged:
        glide(ev.loc);
        moved = true;
        return;
    default:
        break;
    }
    uint32_t b = evbutton(ev.type);
    if (!b) return;
    // No client may read the pointer's place, so before the first move the program's position
    // is not where the pointer is: a press then stays where the pointer is, as hardware's does.
    if (moved) glide(ev.loc);
    bool down = ev.type == kCGEventLeftMouseDown || ev.type == kCGEventRightMouseDown ||
                ev.type == kCGEventOtherMouseDown;
    zwlr_virtual_pointer_v1_button(vpointer, wlms(), b,
                                   down ? WL_POINTER_BUTTON_STATE_PRESSED
                                        : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(vpointer);
}

// A positive delta scrolls up or left, as a wheel turned away from the user does; Wayland
// counts the other way, so the steps go out negated. A step is 15 units of axis value, the
// value wheels send under libinput.
static void steps(int32_t d, wl_pointer_axis axis) {
    if (d == 0) return;
    long n = std::labs((long)d);
    if (n > stepcap) n = stepcap;
    int32_t signed_n = (int32_t)(d > 0 ? -n : n);
    zwlr_virtual_pointer_v1_axis_source(vpointer, WL_POINTER_AXIS_SOURCE_WHEEL);
    zwlr_virtual_pointer_v1_axis_discrete(vpointer, wlms(), axis, wl_fixed_from_int(signed_n * 15),
                                          signed_n);
    zwlr_virtual_pointer_v1_frame(vpointer);
}

static void wlwheel(const qevent& ev) {
    // A pixel delta has no count of steps; the program scrolls by lines only.
    if (ev.unit != kCGScrollEventUnitLine) return;
    if (ev.wheels >= 1) steps(ev.d[0], WL_POINTER_AXIS_VERTICAL_SCROLL);
    if (ev.wheels >= 2) steps(ev.d[1], WL_POINTER_AXIS_HORIZONTAL_SCROLL);
}

static void wldeliver(const qevent& ev, CGEventTapLocation tap) {
    if (!wldpy || tap != kCGHIDEventTap) return;
    switch (ev.kind) {
    case qmouse:
        wlmouse(ev);
        break;
    case qscroll:
        wlwheel(ev);
        break;
    case qkey:
        if (ev.hastext)
            wltype(ev);
        else
            wlkeyevent(ev);
        break;
    case qnull:
        break;
    }
    // Nothing else reads the connection, so what the compositor sends unasked (new outputs,
    // keymap notices) is taken in now and then.
    if (wldpy && ++delivered % 256 == 0 && !pump(0, false)) hangup();
    wlflush();
}

static void wlplan(const std::vector<uint32_t>& cps) {
    if (!wldpy) return;
    wlbindplan(cps);
    wlflush();
}

// The keymap goes out at once, so that clients compile it during the pause too.
static void wlahead() {
    if (wldpy && wlbindnext()) wlflush();
}

extern const backend wlbackend = {wlstart, wldeliver, farewell, nullptr, wlplan, wlahead};
