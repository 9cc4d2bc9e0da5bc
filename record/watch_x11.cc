// Watching an X display through the RECORD extension: every client's pointer and key events as
// the server processes them, and the keyboard mapping requests among them, in one ordered
// stream.
#include "platform/clock.h"
#include "platform/evdev.h"
#include "record/shape.h"
#include "record/watch.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>
#include <xkbcommon/xkbcommon.h>

namespace {

Display* rxctl;        // asks for the mapping and controls the recording
Display* rxfeed;       // receives the recording
std::string rxname;    // the display, for messages
int rxlo, rxhi, rxper; // the keycodes and keysyms per keycode of the mapping read
std::vector<KeySym> rxbase;
// What the last ChangeKeyboardMapping request recorded put at a keycode: it is what the
// server held when the keys recorded after it were pressed, whatever the mapping is by the
// time they are read. Another program may bind a keysym for a moment and put back the old.
std::vector<KeySym> rxchanged[256];

// X timestamps are 32-bit milliseconds that wrap: widened by adding up the differences.
int64_t rxstamp(uint32_t t) {
    static bool first = true;
    static uint32_t was;
    static int64_t ms;
    if (!first) ms += std::max<int32_t>(0, (int32_t)(t - was));
    first = false;
    was = t;
    return ms;
}

void rxreadmap() {
    XDisplayKeycodes(rxctl, &rxlo, &rxhi);
    KeySym* m = XGetKeyboardMapping(rxctl, (KeyCode)rxlo, rxhi - rxlo + 1, &rxper);
    rxbase.assign(m, m + (size_t)(rxhi - rxlo + 1) * (size_t)rxper);
    XFree(m);
}

KeySym rxsymat(unsigned kc, int level) {
    if (!rxchanged[kc].empty())
        return level < (int)rxchanged[kc].size() ? rxchanged[kc][(size_t)level] : NoSymbol;
    if ((int)kc < rxlo || (int)kc > rxhi || level >= rxper) return NoSymbol;
    return rxbase[(size_t)((int)kc - rxlo) * (size_t)rxper + (size_t)level];
}

// The plain and shifted keysyms by the core protocol's rule: a lone keysym stands for both
// levels, as its lower and upper case when it has them.
void rxlevels(unsigned kc, KeySym ks[2]) {
    ks[0] = rxsymat(kc, 0);
    ks[1] = rxsymat(kc, 1);
    if (ks[1] == NoSymbol) {
        KeySym lower, upper;
        XConvertCase(ks[0], &lower, &upper);
        ks[0] = lower;
        ks[1] = upper;
    }
}

// Keys that delivery presses by keysym, since their keycodes mean something else under the
// evdev keymap; and the line feed that typing sends as a keysym of its own.
struct rxsymkey {
    KeySym sym;
    int mac;
};
const rxsymkey rxsymkeys[] = {
    {XK_Clear, 71}, {XK_Help, 114}, {XK_F13, 105}, {XK_F14, 107}, {XK_F15, 113},     {XK_F16, 106},
    {XK_F17, 64},   {XK_F18, 79},   {XK_F19, 80},  {XK_F20, 90},  {XK_Linefeed, 36},
};

int rxmac(unsigned kc, KeySym plain) {
    for (const rxsymkey& s : rxsymkeys)
        if (s.sym == plain) return s.mac;
    return mackey((int)kc - 8);
}

void rxkeyed(rawev& e, unsigned kc) {
    KeySym ks[2];
    rxlevels(kc, ks);
    e.key = rxmac(kc, ks[0]);
    e.ch[0] = xkb_keysym_to_utf32((xkb_keysym_t)ks[0]);
    e.ch[1] = xkb_keysym_to_utf32((xkb_keysym_t)ks[1]);
    KeySym lower, upper;
    XConvertCase(ks[0], &lower, &upper);
    e.ch[2] = xkb_keysym_to_utf32((xkb_keysym_t)upper);
}

uint32_t rxswapped(uint32_t v, bool swap) {
    return swap ? __builtin_bswap32(v) : v;
}

// A ChangeKeyboardMapping request: first keycode, count, keysyms per keycode, then keysyms.
void rxremap(const unsigned char* d, size_t n, bool swap) {
    if (n < 8) return;
    unsigned count = d[1], first = d[4], each = d[5];
    if (n < 8 + (size_t)count * each * 4) return;
    for (unsigned i = 0; i < count && first + i < 256; i++) {
        std::vector<KeySym>& v = rxchanged[first + i];
        v.clear();
        for (unsigned j = 0; j < each; j++) {
            uint32_t s;
            memcpy(&s, d + 8 + ((size_t)i * each + j) * 4, 4);
            v.push_back(rxswapped(s, swap));
        }
    }
}

void rxevent(const xEvent* x) {
    int type = x->u.u.type & 0x7f;
    rawev e;
    e.ms = rxstamp(x->u.keyButtonPointer.time);
    e.x = x->u.keyButtonPointer.rootX;
    e.y = x->u.keyButtonPointer.rootY;
    unsigned detail = x->u.u.detail;
    if (type == MotionNotify) {
        e.kind = rmove;
    } else if (type == ButtonPress || type == ButtonRelease) {
        if (detail < 1 || detail > 7) return;
        e.kind = type == ButtonPress ? rpress : rrelease;
        e.button = (int)detail;
    } else if (type == KeyPress || type == KeyRelease) {
        e.kind = type == KeyPress ? rkeydown : rkeyup;
        e.code = (int)detail;
        rxkeyed(e, detail);
        if (e.kind == rkeydown && e.key >= 0 && e.key == stopkey) {
            stopping = bykey;
            return;
        }
    } else {
        return;
    }
    // What the server sent before a signal or the end of input still counts; nothing after
    // the stop key does.
    if (stopping != bykey) seen(e, nsnow());
}

bool rxstarted, rxended; // the server has begun, or finished, sending what it records

void rxrecorded(XPointer, XRecordInterceptData* d) {
    if (d->category == XRecordStartOfData) rxstarted = true;
    if (d->category == XRecordEndOfData) rxended = true;
    if (d->category == XRecordFromServer && d->data_len * 4 >= sizeof(xEvent))
        rxevent((const xEvent*)d->data);
    else if (d->category == XRecordFromClient && d->data_len >= 2 &&
             d->data[0] == X_ChangeKeyboardMapping)
        rxremap(d->data, (size_t)d->data_len * 4, d->client_swapped);
    XRecordFreeData(d);
}

// Xlib calls this when the connection is gone and ends the process when it returns: what was
// recorded is written first.
int rxgone(Display*) {
    emit(true);
    fprintf(stderr, "inputsynth-record: lost the X server at %s\n", rxname.c_str());
    exit(1);
}

int rxignored(Display*, XErrorEvent*) {
    return 0;
}

bool rxopen() {
    const char* d = getenv("DISPLAY");
    rxname = d && *d ? d : "(no DISPLAY)";
    rxctl = XOpenDisplay(nullptr);
    rxfeed = rxctl ? XOpenDisplay(nullptr) : nullptr;
    if (!rxfeed) {
        fprintf(stderr, "inputsynth-record: cannot open the X display %s\n", rxname.c_str());
        return false;
    }
    int major, minor;
    if (!XRecordQueryVersion(rxctl, &major, &minor)) {
        fprintf(stderr, "inputsynth-record: the X server at %s lacks the RECORD extension\n",
                rxname.c_str());
        return false;
    }
    XSetIOErrorHandler(rxgone);
    XSetErrorHandler(rxignored);
    return true;
}

XRecordContext rxcontext() {
    XRecordRange* r = XRecordAllocRange();
    if (!r) return 0;
    r->device_events.first = KeyPress;
    r->device_events.last = MotionNotify;
    r->core_requests.first = X_ChangeKeyboardMapping;
    r->core_requests.last = X_ChangeKeyboardMapping;
    XRecordClientSpec all = XRecordAllClients;
    XRecordContext c = XRecordCreateContext(rxctl, 0, &all, 1, &r, 1);
    XFree(r);
    XSync(rxctl, False);
    return c;
}

// MappingNotify reaches every client: a keymap changed by other means than the requests
// recorded (a new layout, say) is read again.
void rxmappings() {
    while (XPending(rxctl)) {
        XEvent ev;
        XNextEvent(rxctl, &ev);
        if (ev.type == MappingNotify && ev.xmapping.request == MappingKeyboard) rxreadmap();
    }
}

bool rxwayland() {
    const char* w = getenv("WAYLAND_DISPLAY");
    if (!w || !*w) return false;
    const char* d = getenv("DISPLAY");
    if (d && *d) {
        fprintf(stderr,
                "inputsynth-record: Wayland shows no client the input of others; recording on "
                "Xwayland at %s, which sees X clients only\n",
                d);
        return false;
    }
    fputs("inputsynth-record: Wayland shows no client the input of others, and no DISPLAY "
          "names an Xwayland to record X clients on\n",
          stderr);
    return true;
}

// Takes in what the server sends until flag is set or ms milliseconds have passed.
void rxawait(const bool& flag, int64_t ms) {
    for (int64_t end = nsnow() + ms * 1000000; !flag && nsnow() < end;) {
        pollfd p = {ConnectionNumber(rxfeed), POLLIN, 0};
        poll(&p, 1, 50);
        XRecordProcessReplies(rxfeed);
    }
}

} // namespace

int observe() {
    if (rxwayland()) return 2;
    if (!rxopen()) return 1;
    rxreadmap();
    XRecordContext c = rxcontext();
    if (!c || !XRecordEnableContextAsync(rxfeed, c, rxrecorded, nullptr)) {
        fprintf(stderr, "inputsynth-record: the X server at %s refused to record\n",
                rxname.c_str());
        return 1;
    }
    rxawait(rxstarted, 10000);
    announce("the X display " + rxname);
    while (stopping == going) {
        pollfd p[2] = {{ConnectionNumber(rxfeed), POLLIN, 0}, {ConnectionNumber(rxctl), POLLIN, 0}};
        poll(p, 2, 50);
        XRecordProcessReplies(rxfeed);
        rxmappings();
        if (!emit(false)) return 0;
    }
    // The server sends what it recorded up to now, then says it has finished.
    XRecordDisableContext(rxctl, c);
    XSync(rxctl, False);
    rxawait(rxended, 2000);
    return 0;
}
