#include "platform/clock.h"
#include "platform/x11/x11.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

// Keycodes that had no keysym when this connection began (or whose binder was gone), bound on
// demand to what the mapping cannot type: two keysyms each, the second typed with shift. A
// binding stays while the program runs, so a repeated character costs no new mapping.
struct slot {
    unsigned code;
    KeySym sym[2];         // what this process bound at each level; NoSymbol when unused
    unsigned long used[2]; // the press count at the level's last press, for the least recent
    int64_t pressedns[2];  // nsnow at the level's last press
};
static std::vector<slot> pool;
// A keycode's row as one change of the mapping sets it.
typedef std::vector<std::pair<unsigned, std::array<KeySym, 2>>> rowset;
static unsigned long presses;
static int64_t lastpressns;

// A client looks a key event's keysym up in the mapping as it stands when the client gets to
// the event, not as it stood when the key was pressed: a binding changed too soon after its
// key was pressed makes a busy client read the new keysym. So a binding is kept this long
// after its last press, before it is rebound or, at the end, unbound.
static const int64_t holdns = 250000000;

// Other clients (other runs of this program among them) bind spare keycodes too. A keycode is
// taken only under a server grab, after reading the mapping afresh, and what this process
// holds is written on the root window, one line per process:
//   <window> <pid> <host> <keycode>:<keysym>:<keysym> ...
// The window is one this connection made and nothing else uses: the server destroys it when
// the connection ends, however it ends, so a line whose window is gone names bindings whose
// owner is gone, which the next connection to look unbinds.
static Atom marks;
static Window self;

static std::string host() {
    char h[256] = "";
    gethostname(h, sizeof h - 1);
    for (char& c : h)
        if (c == ' ' || c == '\n') c = '_';
    return h;
}

static std::string ownline() {
    char buf[96];
    snprintf(buf, sizeof buf, "0x%lx %ld ", (unsigned long)self, (long)getpid());
    std::string l = buf + host();
    for (const slot& s : pool) {
        if (s.sym[0] == NoSymbol && s.sym[1] == NoSymbol) continue;
        snprintf(buf, sizeof buf, " %u:0x%lx:0x%lx", s.code, (unsigned long)xkept(s.sym, 0),
                 (unsigned long)xkept(s.sym, 1));
        l += buf;
    }
    return l;
}

static std::string readmarks() {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (xdpy &&
        XGetWindowProperty(xdpy, DefaultRootWindow(xdpy), marks, 0, 1L << 20, False, XA_STRING,
                           &type, &format, &n, &after, &data) == Success &&
        data && type == XA_STRING && format == 8)
        out.assign((const char*)data, n);
    if (data) XFree(data);
    return out;
}

// The marks with this process's line in place of the one it had (none when it holds nothing).
static void writemarks(const std::string& all, bool holding) {
    std::string out, mine = ownline();
    char id[32];
    int len = snprintf(id, sizeof id, "0x%lx ", (unsigned long)self);
    for (size_t i = 0; i < all.size();) {
        size_t end = all.find('\n', i);
        if (end == std::string::npos) end = all.size();
        if (all.compare(i, (size_t)len, id) != 0) out += all.substr(i, end - i) + "\n";
        i = end + 1;
    }
    if (holding) out += mine + "\n";
    if (!xdpy) return;
    if (out.empty())
        XDeleteProperty(xdpy, DefaultRootWindow(xdpy), marks);
    else
        XChangeProperty(xdpy, DefaultRootWindow(xdpy), marks, XA_STRING, 8, PropModeReplace,
                        (const unsigned char*)out.data(), (int)out.size());
}

KeySym xkept(const KeySym sym[2], int level) {
    return sym[level] != NoSymbol ? sym[level] : sym[1 - level];
}

// Whether the mapping holds at kc the two keysyms bound there: the server may report them
// again as the second group's.
static bool holding(unsigned kc, const KeySym two[2]) {
    if (xper < 2 || (two[0] == NoSymbol && two[1] == NoSymbol)) return false;
    for (int j = 0; j < xper; j++) {
        KeySym m = xsymat(kc, j);
        if (m != two[j % 2] && (j < 2 || m != NoSymbol)) return false;
    }
    return true;
}

static bool held(const slot& s) {
    return s.sym[0] != NoSymbol || s.sym[1] != NoSymbol;
}

static bool holds(const slot& s) {
    KeySym two[2] = {xkept(s.sym, 0), xkept(s.sym, 1)};
    return holding(s.code, two);
}

// A failed change of the mapping would leave the mirror saying what the server does not: errors
// of our own changes are noticed while they are sent, and the mapping then read again.
static bool refused;
static int heed(Display* d, XErrorEvent* e) {
    if (d == xdpy && e->request_code == X_ChangeKeyboardMapping) refused = true;
    return 0;
}

// Rows lo..hi of the mirror as the server holds them now, with the given keycodes' rows
// replaced, sent as one change. Runs under the grab, after the mirror was read afresh.
static void change(const rowset& rows) {
    if (rows.empty() || !xdpy || xper < 1) return;
    unsigned a = 255, b = 0;
    for (const auto& r : rows) {
        a = std::min(a, r.first);
        b = std::max(b, r.first);
    }
    int width = xper < 2 ? 2 : xper;
    std::vector<KeySym> all((size_t)(b - a + 1) * (size_t)width, NoSymbol);
    for (unsigned kc = a; kc <= b; kc++)
        for (int j = 0; j < width; j++) all[(kc - a) * (size_t)width + (size_t)j] = xsymat(kc, j);
    for (const auto& r : rows) {
        KeySym* row = &all[(r.first - a) * (size_t)width];
        for (int j = 0; j < width; j++) row[j] = j < 2 ? r.second[(size_t)j] : NoSymbol;
    }
    XChangeKeyboardMapping(xdpy, (int)a, width, all.data(), (int)(b - a + 1));
    xexpect(a, b - a + 1);
    if (width != xper) {
        xreadkeys();
        return;
    }
    for (const auto& r : rows) {
        KeySym two[2] = {r.second[0], r.second[1]};
        xsetrow(r.first, two);
    }
}

// Begins a claim: the server grabbed and the keyboard mapping read afresh. False when the
// connection is gone.
static bool grab(XErrorHandler& before) {
    if (!xdpy) return false;
    before = XSetErrorHandler(heed);
    refused = false;
    XGrabServer(xdpy);
    return xreadkeys() && xdpy;
}

// Ends a claim and waits for the server to have taken it, so that a refused change is known.
static void ungrab(XErrorHandler before) {
    if (xdpy) XUngrabServer(xdpy);
    if (xdpy) XSync(xdpy, False);
    XSetErrorHandler(before);
    if (!refused) return;
    xforget();
    if (xreadkeys()) xreconcile();
}

void xreconcile() {
    std::vector<slot> kept;
    for (const slot& s : pool)
        if (held(s) ? holds(s) : xempty(s.code)) kept.push_back(s);
    pool = kept;
}

// Whether window w is a child of the root, that is, whether its connection is still there.
static bool alive(Window w, const std::vector<Window>& kids) {
    return std::find(kids.begin(), kids.end(), w) != kids.end();
}

static std::vector<Window> children() {
    std::vector<Window> out;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (xdpy && XQueryTree(xdpy, DefaultRootWindow(xdpy), &root, &parent, &kids, &n) && kids)
        out.assign(kids, kids + n);
    if (kids) XFree(kids);
    return out;
}

// The lines of all whose window is gone: their bindings, where the mapping still holds them, go
// into rows as NoSymbol; the others' lines are returned.
static std::string reclaim(const std::string& all, rowset& rows) {
    std::vector<Window> kids = children();
    std::string out;
    for (size_t i = 0; i < all.size();) {
        size_t end = all.find('\n', i);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(i, end - i);
        i = end + 1;
        Window w = (Window)strtoul(line.c_str(), nullptr, 16);
        if (line.empty()) continue;
        if (alive(w, kids) && w != self) {
            out += line + "\n";
            continue;
        }
        size_t at = 0;
        for (int field = 0; field < 3 && at != std::string::npos; field++)
            at = line.find(' ', at + (field ? 1 : 0));
        while (at != std::string::npos) {
            unsigned kc = 0;
            unsigned long s0 = 0, s1 = 0;
            if (sscanf(line.c_str() + at, " %u:%lx:%lx", &kc, &s0, &s1) == 3) {
                KeySym two[2] = {(KeySym)s0, (KeySym)s1};
                if (kc <= 255 && !xmods[kc] && holding(kc, two))
                    rows.push_back({kc, {NoSymbol, NoSymbol}});
            }
            at = line.find(' ', at + 1);
        }
    }
    return out;
}

void xspares() {
    pool.clear();
    xforget();
    marks = XInternAtom(xdpy, "_INPUTSYNTH_KEYCODES", False);
    XSetWindowAttributes none = {};
    self = xdpy ? XCreateWindow(xdpy, DefaultRootWindow(xdpy), -1, -1, 1, 1, 0, 0, InputOnly,
                                CopyFromParent, 0, &none)
                : 0;
    XErrorHandler before;
    if (!grab(before)) return ungrab(before);
    rowset rows;
    std::string others = reclaim(readmarks(), rows);
    change(rows);
    if (xdpy) writemarks(others, false);
    ungrab(before);
    for (int kc = xlo; kc <= xhi; kc++)
        if (xempty((unsigned)kc) && !xmods[kc])
            pool.push_back({(unsigned)kc, {NoSymbol, NoSymbol}, {0, 0}, {0, 0}});
}

static slot* slotof(unsigned kc) {
    for (slot& s : pool)
        if (s.code == kc) return &s;
    return nullptr;
}

// When a level will be free: once what it holds is needed no more by the text ahead (unless
// evenwanted) and its last press is a hold ago; INT64_MAX for not so far as is known.
static int64_t freeat(const slot& s, int level, bool evenwanted) {
    if (s.sym[level] == NoSymbol) return 0;
    if (!evenwanted && xwanted(s.sym[level])) return INT64_MAX;
    return s.pressedns[level] + holdns;
}

struct place {
    unsigned code;
    int level;
    int64_t at; // when it is free
    unsigned long used;
};

// Every place with the time it is free, least recently used first; level 0 alone when plain
// or when no key gives shift.
static std::vector<place> places(bool plain, bool evenwanted) {
    std::vector<place> out;
    int levels = plain || !xmodkey(ShiftMask) ? 1 : 2;
    for (const slot& s : pool)
        for (int j = 0; j < levels; j++)
            out.push_back({s.code, j, freeat(s, j, evenwanted), s.used[j]});
    std::stable_sort(out.begin(), out.end(),
              [](const place& x, const place& y) { return x.used < y.used; });
    return out;
}

static std::vector<place> freeby(const std::vector<place>& all, int64_t t) {
    std::vector<place> out;
    for (const place& p : all)
        if (p.at <= t) out.push_back(p);
    return out;
}

// When n places (or all there are) will be free at once.
static int64_t readyat(const std::vector<place>& all, size_t n) {
    std::vector<int64_t> t;
    for (const place& p : all)
        if (p.at != INT64_MAX) t.push_back(p.at);
    if (t.empty()) return INT64_MAX;
    std::sort(t.begin(), t.end());
    return t[std::min(n, t.size()) - 1];
}

// Binds the wanted keysyms to the places, in one change under the grab; a place whose keycode
// another client has taken since leaves the pool. Returns how many were bound.
static size_t claim(const std::vector<KeySym>& want, const std::vector<place>& at) {
    XErrorHandler before;
    if (!grab(before)) {
        ungrab(before);
        return 0;
    }
    std::string all = readmarks();
    xreconcile();
    rowset rows;
    size_t n = 0;
    for (size_t i = 0; i < at.size() && n < want.size(); i++) {
        slot* s = slotof(at[i].code);
        if (!s) continue;
        s->sym[at[i].level] = want[n++];
        s->pressedns[at[i].level] = 0;
        // Two places on one keycode make two rows for it, the later with both keysyms.
        rows.push_back({s->code, {xkept(s->sym, 0), xkept(s->sym, 1)}});
    }
    change(rows);
    if (xdpy) writemarks(all, true);
    ungrab(before);
    return refused ? 0 : n;
}

void xholdwait(int64_t untilns) {
    if (untilns <= nsnow()) return;
    // What is still buffered goes out first: its keys' hold starts when the server has them.
    if (xdpy) XFlush(xdpy);
    for (int64_t left = untilns - nsnow(); left > 0; left = untilns - nsnow()) {
        timespec ts = nsspan(left);
        nanosleep(&ts, nullptr);
    }
}

size_t xbindbatch(const std::vector<KeySym>& want, bool plain, bool wait) {
    if (want.empty() || !xdpy || pool.empty()) return 0;
    std::vector<place> all = places(plain, false);
    std::vector<place> at = freeby(all, nsnow());
    if (at.empty() && !wait) return 0;
    if (at.empty()) {
        // Nothing free, not even later: every place holds a keysym the text still needs, so
        // the least recently used gives way after its hold.
        if (readyat(all, 1) == INT64_MAX) all = places(plain, true);
        xholdwait(readyat(all, want.size()));
        at = freeby(all, nsnow());
    }
    if (at.size() > want.size()) at.resize(want.size());
    return at.empty() ? 0 : claim(want, at);
}

void xpressed(unsigned kc, int level) {
    slot* s = slotof(kc);
    if (!s) return;
    s->used[level] = ++presses;
    s->pressedns[level] = nsnow();
    lastpressns = s->pressedns[level];
}

void xunbind() {
    if (!xdpy) return;
    xholdwait(lastpressns + holdns);
    xdrain();
    XErrorHandler before;
    if (!grab(before)) return ungrab(before);
    std::string all = readmarks();
    xreconcile();
    rowset rows;
    for (slot& s : pool) {
        if (held(s)) rows.push_back({s.code, {NoSymbol, NoSymbol}});
        s.sym[0] = s.sym[1] = NoSymbol;
    }
    change(rows);
    if (xdpy) writemarks(all, false);
    ungrab(before);
}
