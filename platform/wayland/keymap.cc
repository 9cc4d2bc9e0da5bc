#include "platform/wayland/protocols/virtual-keyboard-unstable-v1.h"
#include "platform/wayland/wayland.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

static zwp_virtual_keyboard_v1* vkeyboard;
static xkb_context* kctx;
// The keymap the keys are read with (the system's default layout), compiled once; uploads
// add symbols for the spare keys to its text.
static xkb_keymap* kmap;
// The modifier state that the key command's presses and releases leave.
static xkb_state* kstate;
// The keymap's text before and after the end of its symbols section.
static std::string khead, ktail;

// A keysym the keymap types as it stands: its key and the modifiers that select its level.
struct typeable {
    xkb_keysym_t sym;
    xkb_keycode_t key;
    xkb_mod_mask_t mods;
};
static std::vector<typeable> typeables;

// Keys the keymap names but gives no symbols, bound on demand to what it cannot type. A
// binding stays while the program runs, so a repeated character costs no keymap change; the
// least recently used one gives way when all are taken. Only keycodes up to 255 are used,
// which X clients under the compositor can also read, and none that a key code names.
struct spare {
    xkb_keycode_t key;
    std::string name;
    xkb_keysym_t sym;
    unsigned long used;
};
static std::vector<spare> spares;
static const size_t sparecap = 64;
static unsigned long ticks;

// The last modifier state sent, so that typing sends one only when it changes something;
// unknown after an upload, which makes the compositor work the state out afresh.
static xkb_mod_mask_t sentmods[4];
static bool modsknown;

static void hushed(xkb_context*, xkb_log_level, const char*, va_list) {}

// Modifier and lock keys change the state when pressed; typing must not press them.
static bool modkey(xkb_keycode_t kc) {
    xkb_state* s = xkb_state_new(kmap);
    if (!s) return true;
    bool changes = xkb_state_update_key(s, kc, XKB_KEY_DOWN) != 0;
    xkb_state_unref(s);
    return changes;
}

// The modifier mask with the fewest modifiers that selects a level, or false for none.
static bool levelmods(xkb_keycode_t kc, xkb_level_index_t level, xkb_mod_mask_t& out) {
    xkb_mod_mask_t masks[8];
    size_t n = xkb_keymap_key_get_mods_for_level(kmap, kc, 0, level, masks, 8);
    for (size_t i = 0; i < n; i++)
        if (i == 0 || __builtin_popcount(masks[i]) < __builtin_popcount(out)) out = masks[i];
    return n > 0;
}

static void scankey(xkb_keymap*, xkb_keycode_t kc, void*) {
    if (xkb_keymap_num_layouts_for_key(kmap, kc) == 0) {
        const char* name = xkb_keymap_key_get_name(kmap, kc);
        if (name && kc <= 255 && !wlreached((int)kc - 8) && spares.size() < sparecap)
            spares.push_back({kc, name, 0, 0});
        return;
    }
    if (modkey(kc)) return;
    for (xkb_level_index_t level = 0; level < 2; level++) {
        const xkb_keysym_t* syms;
        xkb_mod_mask_t mods = 0;
        if (xkb_keymap_key_get_syms_by_level(kmap, kc, 0, level, &syms) != 1) continue;
        if (levelmods(kc, level, mods)) typeables.push_back({syms[0], kc, mods});
    }
}

// Splits the keymap's text at the end of its symbols section, where the spare keys' symbols
// go; false for a text of a shape this does not know.
static bool splittext() {
    char* text = xkb_keymap_get_as_string(kmap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!text) return false;
    std::string t = text;
    free(text);
    size_t sym = t.find("xkb_symbols");
    size_t end = sym == std::string::npos ? sym : t.find("\n};", sym);
    if (end == std::string::npos) return false;
    khead = t.substr(0, end + 1);
    ktail = t.substr(end + 1);
    return true;
}

static bool compile() {
    // No default include paths yet: adding them may log, and the log must be silenced first.
    kctx = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (!kctx) return false;
    xkb_context_set_log_fn(kctx, hushed);
    xkb_context_include_path_append_default(kctx);
    kmap = xkb_keymap_new_from_names(kctx, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    kstate = kmap ? xkb_state_new(kmap) : nullptr;
    if (!kstate || !splittext()) return false;
    xkb_keymap_key_for_each(kmap, scankey, nullptr);
    // The lowest keycode for each keysym wins: the main block before the keypad.
    std::stable_sort(typeables.begin(), typeables.end(),
                     [](const typeable& a, const typeable& b) { return a.sym < b.sym; });
    typeables.erase(
        std::unique(typeables.begin(), typeables.end(),
                    [](const typeable& a, const typeable& b) { return a.sym == b.sym; }),
        typeables.end());
    return true;
}

static std::string keymaptext() {
    std::string t = khead;
    char name[64];
    for (const spare& s : spares) {
        if (!s.sym || xkb_keysym_get_name(s.sym, name, sizeof name) <= 0) continue;
        t += "\tkey <" + s.name + "> { type= \"ONE_LEVEL\", symbols[Group1]= [ " + name + " ] };\n";
    }
    return t + ktail;
}

// Writes the keymap to a memory file and hands it over.
static void upload() {
    std::string t = keymaptext();
    int fd = memfd_create("inputsynth-keymap", MFD_CLOEXEC);
    if (fd < 0) return;
    size_t size = t.size() + 1, done = 0;
    while (done < size) {
        ssize_t n = write(fd, t.c_str() + done, size - done);
        if (n <= 0) break;
        done += (size_t)n;
    }
    if (done == size)
        zwp_virtual_keyboard_v1_keymap(vkeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       (uint32_t)size);
    close(fd);
    modsknown = false;
}

bool wlkeyboard(zwp_virtual_keyboard_manager_v1* m) {
    if (!compile()) {
        wlkbgone(false);
        return false;
    }
    vkeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m, wlseat);
    upload();
    return true;
}

static void sendmods(xkb_mod_mask_t dep, xkb_mod_mask_t lat, xkb_mod_mask_t lock,
                     xkb_layout_index_t group) {
    xkb_mod_mask_t now[4] = {dep, lat, lock, group};
    if (modsknown && std::equal(now, now + 4, sentmods)) return;
    std::copy(now, now + 4, sentmods);
    modsknown = true;
    zwp_virtual_keyboard_v1_modifiers(vkeyboard, dep, lat, lock, group);
}

// The modifiers the key command holds, as the compositor and its clients should see them.
static void heldmods() {
    sendmods(xkb_state_serialize_mods(kstate, XKB_STATE_MODS_DEPRESSED),
             xkb_state_serialize_mods(kstate, XKB_STATE_MODS_LATCHED),
             xkb_state_serialize_mods(kstate, XKB_STATE_MODS_LOCKED),
             xkb_state_serialize_layout(kstate, XKB_STATE_LAYOUT_EFFECTIVE));
}

static void press(xkb_keycode_t kc, bool down) {
    zwp_virtual_keyboard_v1_key(vkeyboard, wlms(), kc - 8,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                     : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void wlkeyevent(const standin_event& ev) {
    int code = wlkey(ev.code);
    if (!vkeyboard || code < 0) return;
    bool down = ev.type == kCGEventKeyDown || (ev.type == kCGEventFlagsChanged && ev.down);
    if (ev.type != kCGEventKeyDown && ev.type != kCGEventKeyUp && ev.type != kCGEventFlagsChanged)
        return;
    xkb_keycode_t kc = (xkb_keycode_t)code + 8;
    press(kc, down);
    // The compositor leaves a virtual keyboard's modifier state to the client: a key that
    // changes it is followed by the state it leaves.
    if (xkb_state_update_key(kstate, kc, down ? XKB_KEY_DOWN : XKB_KEY_UP)) heldmods();
}

// A spare key bound to ks, binding the least recently used one and uploading the keymap
// when none is; null when there are no spare keys.
static spare* bound(xkb_keysym_t ks) {
    if (spares.empty()) return nullptr;
    spare* s = &spares[0];
    for (spare& p : spares) {
        if (p.sym == ks) {
            s = &p;
            break;
        }
        if (p.used < s->used) s = &p;
    }
    if (s->sym != ks) {
        s->sym = ks;
        upload();
    }
    s->used = ++ticks;
    return s;
}

// Types one keysym with exactly the modifiers its level needs, none of those held: a
// client reads the key against the modifier state it was last sent.
static void strike(xkb_keysym_t ks) {
    auto at = std::lower_bound(typeables.begin(), typeables.end(), ks,
                               [](const typeable& t, xkb_keysym_t k) { return t.sym < k; });
    xkb_keycode_t kc = 0;
    xkb_mod_mask_t mods = 0;
    if (at != typeables.end() && at->sym == ks) {
        kc = at->key;
        mods = at->mods;
    } else if (spare* s = bound(ks)) {
        kc = s->key;
    }
    if (!kc) return;
    sendmods(mods, 0, 0, 0);
    press(kc, true);
    press(kc, false);
}

// The event's UTF-16 text as code points; a lone surrogate stands for no character.
static std::vector<uint32_t> codepoints(const std::vector<UniChar>& u) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < u.size(); i++) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
            u[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00u));
            i++;
        } else if (c < 0xD800 || c > 0xDFFF) {
            out.push_back(c);
        }
    }
    return out;
}

void wltype(const standin_event& ev) {
    if (!vkeyboard || ev.type != kCGEventKeyDown) return;
    for (uint32_t cp : codepoints(ev.text)) {
        xkb_keysym_t ks = xkb_utf32_to_keysym(cp);
        if (ks == XKB_KEY_NoSymbol) continue;
        strike(ks);
        // Each character goes out at once: a long text must not fill the connection's buffer.
        if (!wlflush()) return;
    }
    heldmods();
}

void wlkbgone(bool tell) {
    if (vkeyboard && tell) zwp_virtual_keyboard_v1_destroy(vkeyboard);
    if (vkeyboard && !tell) wl_proxy_destroy((wl_proxy*)vkeyboard);
    vkeyboard = nullptr;
    xkb_state_unref(kstate);
    xkb_keymap_unref(kmap);
    xkb_context_unref(kctx);
    kstate = nullptr;
    kmap = nullptr;
    kctx = nullptr;
    typeables.clear();
    spares.clear();
}
