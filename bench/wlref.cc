// The least a client must do to type a text into a wlroots compositor at the typing pause:
// one virtual keyboard, a keymap of up to 247 of the text's distinct keysyms uploaded before
// the first character and each next one during the pause before the character that needs it,
// then for each character a press, a release and a flush, and the pause: 4000 microseconds
// from the end of the character's requests, slept with the timer slack at its least and the
// last 50 microseconds waited out on the clock; and, as inputsynth traces each event, a line
// written for each key event at once ("down T" or "up T", T the monotonic time in nanoseconds
// when the character's requests began). The Wayland benchmark runs it beside inputsynth as
// the reference for typing's cost. Reads the text (UTF-8) from standard input and writes the
// lines to standard output.
#include "platform/wayland/protocols/virtual-keyboard-unstable-v1.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

static wl_seat* seat;
static zwp_virtual_keyboard_manager_v1* manager;

static void offered(void*, wl_registry* r, uint32_t name, const char* iface, uint32_t) {
    if (!strcmp(iface, "wl_seat") && !seat)
        seat = (wl_seat*)wl_registry_bind(r, name, &wl_seat_interface, 1);
    if (!strcmp(iface, zwp_virtual_keyboard_manager_v1_interface.name))
        manager = (zwp_virtual_keyboard_manager_v1*)wl_registry_bind(
            r, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}
static void gone(void*, wl_registry*, uint32_t) {}
static const wl_registry_listener heard = {offered, gone};

static long long now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static std::vector<uint32_t> decode(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n && i + (size_t)k < s.size(); k++) cp = cp << 6 | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += (size_t)n;
    }
    return out;
}

// Binds the distinct keysyms from syms[from] on, as many as fit, and uploads them; returns
// where the batch ends. keys maps each bound keysym to its keycode.
static size_t batch(zwp_virtual_keyboard_v1* kb, const std::vector<xkb_keysym_t>& syms, size_t from,
                    std::unordered_map<xkb_keysym_t, uint32_t>& keys) {
    keys.clear();
    std::string head = "xkb_keymap {\nxkb_keycodes \"r\" {\n\tminimum = 8;\n\tmaximum = 255;\n";
    std::string body;
    size_t i = from;
    for (; i < syms.size(); i++) {
        if (keys.count(syms[i])) continue;
        if (keys.size() == 247) break;
        uint32_t kc = 9 + (uint32_t)keys.size();
        keys[syms[i]] = kc;
        char name[64], line[160];
        xkb_keysym_get_name(syms[i], name, sizeof name);
        snprintf(line, sizeof line, "\t<T%u> = %u;\n", kc, kc);
        head += line;
        snprintf(line, sizeof line, "\tkey <T%u> { [ %s ] };\n", kc, name);
        body += line;
    }
    std::string map = head +
                      "};\nxkb_types \"r\" {\n\ttype \"ONE_LEVEL\" {\n\t\tmodifiers = none;\n"
                      "\t\tlevel_name[Level1] = \"Any\";\n\t};\n};\n"
                      "xkb_compatibility \"r\" {\n};\nxkb_symbols \"r\" {\n" +
                      body + "};\n};\n";
    int fd = memfd_create("wlref", MFD_CLOEXEC);
    if (write(fd, map.c_str(), map.size() + 1) == (ssize_t)(map.size() + 1))
        zwp_virtual_keyboard_v1_keymap(kb, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       (uint32_t)map.size() + 1);
    close(fd);
    return i;
}

static uint32_t ms() {
    return (uint32_t)(now() / 1000000);
}

int main() {
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(0, buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
    std::vector<xkb_keysym_t> syms;
    for (uint32_t cp : decode(text)) syms.push_back(xkb_utf32_to_keysym(cp));
    wl_display* d = wl_display_connect(nullptr);
    if (!d) return 1;
    wl_registry_add_listener(wl_display_get_registry(d), &heard, nullptr);
    wl_display_roundtrip(d);
    if (!seat || !manager) return 1;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    zwp_virtual_keyboard_v1* kb =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    std::unordered_map<xkb_keysym_t, uint32_t> keys;
    size_t end = batch(kb, syms, 0, keys);
    wl_display_roundtrip(d);
    for (size_t i = 0; i < syms.size(); i++) {
        long long t = now();
        char line[64];
        int n = snprintf(line, sizeof line, "down %lld\n", t);
        if (write(1, line, (size_t)n) != n) return 1;
        uint32_t kc = keys[syms[i]];
        zwp_virtual_keyboard_v1_key(kb, ms(), kc - 8, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_key(kb, ms(), kc - 8, WL_KEYBOARD_KEY_STATE_RELEASED);
        wl_display_flush(d);
        n = snprintf(line, sizeof line, "up %lld\n", now());
        if (write(1, line, (size_t)n) != n) return 1;
        long long deadline = now() + 4000000;
        if (i + 1 == end) {
            end = batch(kb, syms, end, keys);
            wl_display_flush(d);
        }
        long long wake = deadline - 50000;
        timespec ts = {(time_t)(wake / 1000000000), (long)(wake % 1000000000)};
        if (wake > now()) clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        while (now() < deadline) {
        }
    }
    wl_display_roundtrip(d);
    zwp_virtual_keyboard_v1_destroy(kb);
    wl_display_roundtrip(d);
    wl_display_disconnect(d);
    return 0;
}
