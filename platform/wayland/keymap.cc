#include "platform/evdev.h"
#include "platform/wayland/protocols/virtual-keyboard-unstable-v1.h"
#include "platform/wayland/wayland.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

// Two keyboards: one with the system's default layout for the key command, and one for
// typing whose small keymap holds only the keysyms that typing bound. Typing never touches
// the first keyboard's keymap or modifier state, so a held modifier cannot change what is
// typed, and a new character costs an upload of the bound keys alone, not of the layout.
static zwp_virtual_keyboard_manager_v1* kmanager;
static zwp_virtual_keyboard_v1* vkeyboard;
static zwp_virtual_keyboard_v1* vtyper;
static xkb_context* kctx;
static xkb_keymap* kmap;
// The modifier state that the key command's presses and releases leave.
static xkb_state* kstate;

// The typing keyboard's keys, bound on demand. A binding stays while the program runs, so a
// repeated character costs no keymap change; the least recently used one gives way when all
// are taken. Keycodes stay below 256, which X clients under the compositor can also read.
struct typekey {
    xkb_keysym_t sym;
    unsigned long used;
    std::string line; // its line of the keymap's symbols
};
static const xkb_keycode_t firsttypekey = 9;
static typekey typekeys[128];
static unsigned long typeticks;
// The typing keymap's text up to its symbols, the same for every upload, and the whole text,
// kept so that its memory is reused from one upload to the next.
static std::string typehead, typemap;

static void hushed(xkb_context*, xkb_log_level, const char*, va_list) {}

static bool compile() {
    // No default include paths yet: adding them may log, and the log must be silenced first.
    kctx = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (!kctx) return false;
    xkb_context_set_log_fn(kctx, hushed);
    xkb_context_include_path_append_default(kctx);
    kmap = xkb_keymap_new_from_names(kctx, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    kstate = kmap ? xkb_state_new(kmap) : nullptr;
    return kstate != nullptr;
}

// Writes a keymap's text to a memory file and hands it to the keyboard.
static void upload(zwp_virtual_keyboard_v1* kb, const char* text, size_t len) {
    int fd = memfd_create("inputsynth-keymap", MFD_CLOEXEC);
    if (fd < 0) return;
    size_t size = len + 1, done = 0;
    while (done < size) {
        ssize_t n = write(fd, text + done, size - done);
        if (n <= 0) break;
        done += (size_t)n;
    }
    if (done == size)
        zwp_virtual_keyboard_v1_keymap(kb, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    close(fd);
}

bool wlkeyboard(zwp_virtual_keyboard_manager_v1* m) {
    kmanager = m;
    char* text = compile() ? xkb_keymap_get_as_string(kmap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (!text) return false;
    vkeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m, wlseat);
    upload(vkeyboard, text, strlen(text));
    free(text);
    return true;
}

static void keyto(zwp_virtual_keyboard_v1* kb, xkb_keycode_t kc, bool down) {
    zwp_virtual_keyboard_v1_key(
        kb, wlms(), kc - 8, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void wlkeyevent(const qevent& ev) {
    int code = evdevkey(ev.code);
    if (!vkeyboard || code < 0) return;
    bool down = ev.type == kCGEventKeyDown || (ev.type == kCGEventFlagsChanged && ev.down);
    if (ev.type != kCGEventKeyDown && ev.type != kCGEventKeyUp && ev.type != kCGEventFlagsChanged)
        return;
    xkb_keycode_t kc = (xkb_keycode_t)code + 8;
    keyto(vkeyboard, kc, down);
    // The compositor leaves a virtual keyboard's modifier state to the client: a key that
    // changes it is followed by the state it leaves.
    if (!xkb_state_update_key(kstate, kc, down ? XKB_KEY_DOWN : XKB_KEY_UP)) return;
    zwp_virtual_keyboard_v1_modifiers(
        vkeyboard, xkb_state_serialize_mods(kstate, XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(kstate, XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(kstate, XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(kstate, XKB_STATE_LAYOUT_EFFECTIVE));
}

// Every typing key's keycode, and the one key type: a single level whatever the modifiers.
static void typeheader() {
    char line[64];
    typehead = "xkb_keymap {\nxkb_keycodes \"inputsynth\" {\n\tminimum = 8;\n\tmaximum = 255;\n";
    for (xkb_keycode_t i = 0; i < std::size(typekeys); i++) {
        snprintf(line, sizeof line, "\t<T%u> = %u;\n", i, firsttypekey + i);
        typehead += line;
    }
    typehead += "};\nxkb_types \"inputsynth\" {\n\ttype \"ONE_LEVEL\" {\n\t\tmodifiers = none;\n"
                "\t\tlevel_name[Level1] = \"Any\";\n\t};\n};\n"
                "xkb_compatibility \"inputsynth\" {\n};\nxkb_symbols \"inputsynth\" {\n";
}

// A keymap of the bound keys alone, with no modifiers at all.
static void uploadtyping() {
    if (typehead.empty()) typeheader();
    typemap = typehead;
    for (const typekey& s : typekeys) typemap += s.line;
    typemap += "};\n};\n";
    upload(vtyper, typemap.c_str(), typemap.size());
}

// The typing keyboard's keycode for ks, binding the least recently used key and uploading
// the keymap when no key holds it (0 for a keysym without a name); made on first use.
static xkb_keycode_t keycodefor(xkb_keysym_t ks) {
    if (!vtyper) vtyper = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(kmanager, wlseat);
    size_t pick = 0;
    for (size_t i = 0; i < std::size(typekeys); i++) {
        if (typekeys[i].sym == ks) {
            pick = i;
            break;
        }
        if (typekeys[i].used < typekeys[pick].used) pick = i;
    }
    if (typekeys[pick].sym != ks) {
        char name[64], line[128];
        if (xkb_keysym_get_name(ks, name, sizeof name) <= 0) return 0;
        snprintf(line, sizeof line, "\tkey <T%zu> { [ %s ] };\n", pick, name);
        typekeys[pick].sym = ks;
        typekeys[pick].line = line;
        uploadtyping();
    }
    typekeys[pick].used = ++typeticks;
    return firsttypekey + (xkb_keycode_t)pick;
}

void wltype(const qevent& ev) {
    if (!vkeyboard || ev.type != kCGEventKeyDown) return;
    for (uint32_t cp : codepoints(ev)) {
        xkb_keysym_t ks = xkb_utf32_to_keysym(cp);
        if (ks == XKB_KEY_NoSymbol) continue;
        xkb_keycode_t kc = keycodefor(ks);
        if (!kc) continue;
        keyto(vtyper, kc, true);
        keyto(vtyper, kc, false);
        // Each character goes out at once: a long text must not fill the connection's buffer.
        if (!wlflush()) return;
    }
}

static void dropkb(zwp_virtual_keyboard_v1*& kb, bool tell) {
    if (kb && tell) zwp_virtual_keyboard_v1_destroy(kb);
    if (kb && !tell) wl_proxy_destroy((wl_proxy*)kb);
    kb = nullptr;
}

void wlkbgone(bool tell) {
    dropkb(vkeyboard, tell);
    dropkb(vtyper, tell);
    xkb_state_unref(kstate);
    xkb_keymap_unref(kmap);
    xkb_context_unref(kctx);
    kstate = nullptr;
    kmap = nullptr;
    kctx = nullptr;
    kmanager = nullptr;
    for (typekey& s : typekeys) s = {0, 0, ""};
    typemap.clear();
}
