#include "platform/evdev.h"
#include "platform/wayland/protocols/virtual-keyboard-unstable-v1.h"
#include "platform/wayland/wayland.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/input-event-codes.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

// Two keyboards: one with the system's default layout for the key command, and one for
// typing whose small keymap holds only the keysyms that typing bound. Typing never touches
// the first keyboard's keymap or modifier state, so a held modifier cannot change what is
// typed, and binding new characters costs an upload of the bound keys alone, not of the layout.
static zwp_virtual_keyboard_manager_v1* kmanager;
static zwp_virtual_keyboard_v1* vkeyboard;
static zwp_virtual_keyboard_v1* vtyper;
static xkb_context* kctx;
static xkb_keymap* kmap;
// The modifier state that the key command's presses and releases leave.
static xkb_state* kstate;

// XKB numbers keys from 8 above the Linux input layer's codes, which the protocol sends.
static const xkb_keycode_t evdevbase = 8;

// The typing keyboard's keys, as the keymap the compositor last received binds them. A
// binding stays while the program runs, so a repeated character costs no keymap change; the
// least recently used one gives way when all are taken. Keycodes stay below 256, which X
// clients under the compositor can also read.
struct typekey {
    xkb_keysym_t sym; // 0: unbound
    unsigned long used;
    std::string line; // its line of the keymap's symbols
};
static const xkb_keycode_t firsttypekey = KEY_ESC + evdevbase;
static const size_t typekeycount = 256 - firsttypekey;
static typekey typekeys[typekeycount];
static std::unordered_map<xkb_keysym_t, size_t> keyslot; // keysym to its index in typekeys
static unsigned long typeticks;
// The typing keymap's text up to its symbols, the same for every upload, and the whole text,
// kept so that its memory is reused from one upload to the next.
static std::string typehead, typemap;

// The text being typed, planned: its keysyms in order, how many of them were typed, and how
// far the keys bound for it reach.
static std::vector<xkb_keysym_t> planned;
static size_t plannedat, batchend;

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

// Writes a keymap's text to a memory file and hands it to the keyboard; false when it could
// not, and the keyboard keeps the keymap it had.
static bool upload(zwp_virtual_keyboard_v1* kb, const char* text, size_t len) {
    int fd = memfd_create("inputsynth-keymap", MFD_CLOEXEC);
    if (fd < 0) return false;
    size_t size = len + 1, done = 0;
    while (done < size) {
        ssize_t n = write(fd, text + done, size - done);
        if (n <= 0) break;
        done += (size_t)n;
    }
    if (done == size)
        zwp_virtual_keyboard_v1_keymap(kb, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    close(fd);
    return done == size;
}

// A new virtual keyboard holding the keymap, or null. A keyboard whose keymap did not go is
// destroyed at once: a key pressed on a keyboard without a keymap ends the connection.
static zwp_virtual_keyboard_v1* keyboardwith(const char* text, size_t len) {
    zwp_virtual_keyboard_v1* kb =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(kmanager, wlseat);
    if (upload(kb, text, len)) return kb;
    zwp_virtual_keyboard_v1_destroy(kb);
    return nullptr;
}

// Every typing key's keycode, and the one key type: a single level whatever the modifiers.
static void typeheader() {
    char line[64];
    typehead = "xkb_keymap {\nxkb_keycodes \"inputsynth\" {\n\tminimum = 8;\n\tmaximum = 255;\n";
    for (size_t i = 0; i < typekeycount; i++) {
        snprintf(line, sizeof line, "\t<T%zu> = %zu;\n", i, firsttypekey + i);
        typehead += line;
    }
    typehead += "};\nxkb_types \"inputsynth\" {\n\ttype \"ONE_LEVEL\" {\n\t\tmodifiers = none;\n"
                "\t\tlevel_name[Level1] = \"Any\";\n\t};\n};\n"
                "xkb_compatibility \"inputsynth\" {\n};\nxkb_symbols \"inputsynth\" {\n";
}

// Sends a keymap of the bound keys alone, with no modifiers at all; false when it did not go.
// The typing keyboard stays even without a keymap: its keys are pressed only once bound, and
// a key is bound only by a keymap that went.
static bool uploadtyping() {
    if (typehead.empty()) typeheader();
    typemap = typehead;
    for (const typekey& s : typekeys) typemap += s.line;
    typemap += "};\n};\n";
    return upload(vtyper, typemap.c_str(), typemap.size());
}

void wlkeyboard(zwp_virtual_keyboard_manager_v1* m) {
    kmanager = m;
    char* text = compile() ? xkb_keymap_get_as_string(kmap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (text) vkeyboard = keyboardwith(text, strlen(text));
    free(text);
    // The typing keyboard comes now too, with no keys yet, so that the seat announces every
    // device at once, before the first event.
    vtyper = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m, wlseat);
    uploadtyping();
}

static void keyto(zwp_virtual_keyboard_v1* kb, xkb_keycode_t kc, bool down) {
    zwp_virtual_keyboard_v1_key(kb, wlms(), kc - evdevbase,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                     : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void wlkeyevent(const qevent& ev) {
    int code = evdevkey(ev.code);
    if (!vkeyboard || code < 0) return;
    bool down = ev.type == kCGEventKeyDown || (ev.type == kCGEventFlagsChanged && ev.down);
    if (ev.type != kCGEventKeyDown && ev.type != kCGEventKeyUp && ev.type != kCGEventFlagsChanged)
        return;
    xkb_keycode_t kc = (xkb_keycode_t)code + evdevbase;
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

// The keysym that typing cp presses, or NoSymbol for one it does not type: a line feed is
// typed as the Return key of the key command's keyboard, and a keymap cannot hold a keysym
// without a name.
static xkb_keysym_t symfor(uint32_t cp) {
    if (cp == '\n') return XKB_KEY_NoSymbol;
    xkb_keysym_t ks = xkb_utf32_to_keysym(cp);
    char name[64];
    if (ks == XKB_KEY_NoSymbol || xkb_keysym_get_name(ks, name, sizeof name) <= 0)
        return XKB_KEY_NoSymbol;
    return ks;
}

static void setkey(size_t i, const typekey& k) {
    if (typekeys[i].sym) keyslot.erase(typekeys[i].sym);
    typekeys[i] = k;
    if (k.sym) keyslot[k.sym] = i;
}

// The keys that keysyms not yet bound may take: those holding none of want, the least
// recently used first.
static std::vector<size_t> spares(const std::vector<xkb_keysym_t>& want, size_t n) {
    std::vector<bool> kept(typekeycount);
    for (xkb_keysym_t ks : want) {
        auto at = keyslot.find(ks);
        if (at != keyslot.end()) kept[at->second] = true;
    }
    std::vector<size_t> out;
    for (size_t i = 0; i < typekeycount; i++)
        if (!kept[i]) out.push_back(i);
    n = n < out.size() ? n : out.size();
    std::partial_sort(out.begin(), out.begin() + (long)n, out.end(),
                      [](size_t a, size_t b) { return typekeys[a].used < typekeys[b].used; });
    out.resize(n);
    return out;
}

// Binds every keysym of want (named ones, at most typekeycount of them) and uploads the keymap
// once if that changed it. False when the upload failed: the keys are left as they were, as
// the compositor still has them, so that no key is pressed for a keysym it does not hold.
static bool bindall(const std::vector<xkb_keysym_t>& want) {
    std::vector<xkb_keysym_t> missing;
    for (xkb_keysym_t ks : want)
        if (!keyslot.count(ks)) missing.push_back(ks);
    if (missing.empty()) return true;
    std::vector<size_t> to = spares(want, missing.size());
    std::vector<typekey> before;
    for (size_t j = 0; j < to.size(); j++) {
        char name[64], line[128];
        xkb_keysym_get_name(missing[j], name, sizeof name);
        snprintf(line, sizeof line, "\tkey <T%zu> { [ %s ] };\n", to[j], name);
        before.push_back(typekeys[to[j]]);
        setkey(to[j], {missing[j], ++typeticks, line});
    }
    if (uploadtyping()) return true;
    for (size_t j = before.size(); j-- > 0;) setkey(to[j], before[j]);
    return false;
}

// Binds the planned keysyms from the next one to be typed on, as many distinct ones as the
// typing keys hold, and notes where they end; on a failed upload that is where they begin,
// so that the next pause tries again.
static void bindbatch() {
    std::vector<xkb_keysym_t> want;
    std::unordered_set<xkb_keysym_t> seen;
    size_t i = plannedat;
    for (; i < planned.size(); i++) {
        if (seen.count(planned[i])) continue;
        if (want.size() == typekeycount) break;
        seen.insert(planned[i]);
        want.push_back(planned[i]);
    }
    batchend = bindall(want) ? i : plannedat;
}

void wlbindplan(const std::vector<uint32_t>& cps) {
    planned.clear();
    plannedat = batchend = 0;
    if (!kmanager) return;
    for (uint32_t cp : cps)
        if (xkb_keysym_t ks = symfor(cp)) planned.push_back(ks);
    bindbatch();
}

bool wlbindnext() {
    if (!kmanager || plannedat < batchend || plannedat >= planned.size()) return false;
    bindbatch();
    return true;
}

// The typing key bound to ks, binding it alone if no key holds it; 0 when the keymap that
// would bind it did not go.
static xkb_keycode_t keycodefor(xkb_keysym_t ks) {
    auto at = keyslot.find(ks);
    if (at == keyslot.end() && !bindall({ks})) return 0;
    size_t i = keyslot[ks];
    typekeys[i].used = ++typeticks;
    return firsttypekey + (xkb_keycode_t)i;
}

// Counts ks as typed in the plan; a text typed otherwise than planned ends the plan, and its
// characters are bound one at a time.
static void follow(xkb_keysym_t ks) {
    if (plannedat < planned.size() && planned[plannedat] == ks) {
        plannedat++;
        return;
    }
    planned.clear();
    plannedat = batchend = 0;
}

void wltype(const qevent& ev) {
    if (!kmanager || ev.type != kCGEventKeyDown) return;
    for (uint32_t cp : codepoints(ev)) {
        xkb_keysym_t ks = symfor(cp);
        if (ks == XKB_KEY_NoSymbol) continue;
        follow(ks);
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
    for (typekey& k : typekeys) k = {0, 0, ""};
    keyslot.clear();
    planned.clear();
    plannedat = batchend = 0;
    typemap.clear();
}
