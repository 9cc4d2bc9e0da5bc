// A small Wayland client for the tests: maps a fullscreen surface and prints, a line each,
// what its pointer and keyboard receive. On "sync" from standard input it makes a round trip
// and prints "synced", so that what came before has all been printed. Lines:
//   ready W H | enter X Y | motion X Y | button CODE STATE | axis AXIS VALUE |
//   discrete AXIS STEPS | keymap | keymapsize BYTES | key CODE STATE KEYSYM UTF32 |
//   mods DEP LAT LOCK GROUP
// (each keymap received is a "keymap" line, followed by its size in bytes).
#include "platform/wayland/protocols/xdg-shell.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

wl_display* dpy;
wl_compositor* comp;
wl_shm* shm;
xdg_wm_base* wm;
wl_seat* seat;
wl_surface* surf;
int32_t width, height;
bool configured, drawn;
xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
xkb_keymap* keymap;
xkb_state* state;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    putchar('\n');
}

void draw() {
    int32_t w = width > 0 ? width : 640, h = height > 0 ? height : 480;
    size_t size = (size_t)w * (size_t)h * 4;
    int fd = memfd_create("recorder", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0) return;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    wl_buffer* buf = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(surf, buf, 0, 0);
    wl_surface_damage(surf, 0, 0, w, h);
    wl_surface_commit(surf);
    drawn = true;
}

void ping(void*, xdg_wm_base* b, uint32_t serial) {
    xdg_wm_base_pong(b, serial);
}
const xdg_wm_base_listener wmheard = {ping};

void surfconf(void*, xdg_surface* s, uint32_t serial) {
    xdg_surface_ack_configure(s, serial);
    configured = true;
    draw();
}
const xdg_surface_listener surfheard = {surfconf};

void topconf(void*, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
    width = w;
    height = h;
}
void topclose(void*, xdg_toplevel*) {}
const xdg_toplevel_listener topheard = {topconf, topclose, nullptr, nullptr};

void enter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
    say("enter %.4f %.4f", wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void leave(void*, wl_pointer*, uint32_t, wl_surface*) {
    say("leave");
}
void motion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    say("motion %.4f %.4f", wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void button(void*, wl_pointer*, uint32_t, uint32_t, uint32_t b, uint32_t st) {
    say("button %u %u", b, st);
}
void axis(void*, wl_pointer*, uint32_t, uint32_t a, wl_fixed_t v) {
    say("axis %u %.4f", a, wl_fixed_to_double(v));
}
void frame(void*, wl_pointer*) {}
void source(void*, wl_pointer*, uint32_t) {}
void stop(void*, wl_pointer*, uint32_t, uint32_t) {}
void discrete(void*, wl_pointer*, uint32_t a, int32_t n) {
    say("discrete %u %d", a, n);
}
const wl_pointer_listener pointerheard = {enter, leave,  motion, button,   axis,
                                          frame, source, stop,   discrete, nullptr};

void keymapped(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (m == MAP_FAILED || format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) return;
    xkb_keymap* km = xkb_keymap_new_from_string(ctx, (const char*)m, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(m, size);
    if (!km) {
        say("badkeymap");
        return;
    }
    xkb_state_unref(state);
    xkb_keymap_unref(keymap);
    keymap = km;
    state = xkb_state_new(km);
    say("keymap");
    say("keymapsize %u", size);
}
void kenter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void kleave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void key(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t code, uint32_t st) {
    xkb_keysym_t sym = state ? xkb_state_key_get_one_sym(state, code + 8) : 0;
    uint32_t cp = state ? xkb_state_key_get_utf32(state, code + 8) : 0;
    say("key %u %u 0x%x 0x%x", code, st, sym, cp);
}
void mods(void*, wl_keyboard*, uint32_t, uint32_t dep, uint32_t lat, uint32_t lock, uint32_t g) {
    if (state) xkb_state_update_mask(state, dep, lat, lock, 0, 0, g);
    say("mods %u %u %u %u", dep, lat, lock, g);
}
void repeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener keyboardheard = {keymapped, kenter, kleave, key, mods, repeat};

// Devices come and go with the programs that make them, and the seat's capabilities with
// them: a new pointer or keyboard object each time one appears.
wl_pointer* pointer;
wl_keyboard* keyboard;
void caps(void*, wl_seat* s, uint32_t c) {
    bool p = c & WL_SEAT_CAPABILITY_POINTER, k = c & WL_SEAT_CAPABILITY_KEYBOARD;
    if (p && !pointer) {
        pointer = wl_seat_get_pointer(s);
        wl_pointer_add_listener(pointer, &pointerheard, nullptr);
    } else if (!p && pointer) {
        wl_pointer_release(pointer);
        pointer = nullptr;
    }
    if (k && !keyboard) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboardheard, nullptr);
    } else if (!k && keyboard) {
        wl_keyboard_release(keyboard);
        keyboard = nullptr;
    }
    say("caps %u", c);
}
void seatname(void*, wl_seat*, const char*) {}
const wl_seat_listener seatheard = {caps, seatname};

void offered(void*, wl_registry* r, uint32_t name, const char* iface, uint32_t v) {
    if (!strcmp(iface, "wl_compositor"))
        comp = (wl_compositor*)wl_registry_bind(r, name, &wl_compositor_interface, 4);
    else if (!strcmp(iface, "wl_shm"))
        shm = (wl_shm*)wl_registry_bind(r, name, &wl_shm_interface, 1);
    else if (!strcmp(iface, "xdg_wm_base"))
        wm = (xdg_wm_base*)wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
    else if (!strcmp(iface, "wl_seat") && !seat)
        // Version 5 to 7: wheel steps arrive as axis_discrete.
        seat = (wl_seat*)wl_registry_bind(r, name, &wl_seat_interface, v < 7 ? v : 7);
}
void revoked(void*, wl_registry*, uint32_t) {}
const wl_registry_listener globalsheard = {offered, revoked};

} // namespace

int main() {
    dpy = wl_display_connect(nullptr);
    if (!dpy) {
        say("noconnect");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(dpy), &globalsheard, nullptr);
    wl_display_roundtrip(dpy);
    if (!comp || !shm || !wm || !seat) {
        say("noglobals");
        return 1;
    }
    xdg_wm_base_add_listener(wm, &wmheard, nullptr);
    wl_seat_add_listener(seat, &seatheard, nullptr);
    surf = wl_compositor_create_surface(comp);
    xdg_surface* xs = xdg_wm_base_get_xdg_surface(wm, surf);
    xdg_surface_add_listener(xs, &surfheard, nullptr);
    xdg_toplevel* top = xdg_surface_get_toplevel(xs);
    xdg_toplevel_add_listener(top, &topheard, nullptr);
    xdg_toplevel_set_app_id(top, "inputsynth-recorder");
    xdg_toplevel_set_fullscreen(top, nullptr);
    wl_surface_commit(surf);
    while (!drawn && wl_display_dispatch(dpy) >= 0) {
    }
    wl_display_roundtrip(dpy);
    wl_display_roundtrip(dpy);
    say("ready %d %d", width, height);
    fflush(stdout);
    char buf[256];
    size_t have = 0;
    for (;;) {
        // Printed lines go out in batches, so that a burst of events is read as fast as the
        // compositor sends it: libwayland drops a client that falls a few kilobytes behind.
        fflush(stdout);
        wl_display_flush(dpy);
        pollfd p[2] = {{0, POLLIN, 0}, {wl_display_get_fd(dpy), POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents && wl_display_dispatch(dpy) < 0) return 1;
        if (!p[0].revents) continue;
        ssize_t n = read(0, buf + have, sizeof buf - have);
        if (n <= 0) return 0;
        have += (size_t)n;
        while (void* nl = memchr(buf, '\n', have)) {
            size_t len = (size_t)((char*)nl - buf) + 1;
            wl_display_roundtrip(dpy);
            say("synced");
            memmove(buf, buf + len, have - len);
            have -= len;
        }
        if (have == sizeof buf) have = 0;
    }
}
