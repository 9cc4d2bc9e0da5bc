#include "platform/clock.h"
#include "platform/nap.h"
#include "platform/stop.h"
#include "platform/x11/x11.h"

#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

// Keycodes with no keysym, taken as typing needs them (up to this client's share) and bound to
// what the mapping cannot type: two keysyms each, the second typed with shift. A binding stays
// until its place is needed, so a repeated character costs no new mapping.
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
// holds is written on the root window, one line per connection:
//   <window> <pid> <host> <connected> <keycode>:<keysym>:<keysym> ...
// The window is one this connection made and nothing else uses, and it carries the line's first
// four fields itself: the server destroys it when the connection ends, however it ends, and may
// give its number to a later client, so a line whose window is gone or carries other fields
// names bindings whose owner is gone, which the next connection to look unbinds.
static Atom marks;
static Window self;
static std::string selfid; // this connection's first four fields

static std::string host() {
    char h[256] = "";
    gethostname(h, sizeof h - 1);
    for (char& c : h)
        if (c == ' ' || c == '\n') c = '_';
    return h;
}

static std::string ownline() {
    char buf[96];
    std::string l = selfid;
    for (const slot& s : pool) {
        if (s.sym[0] == NoSymbol && s.sym[1] == NoSymbol) continue;
        snprintf(buf, sizeof buf, " %u:0x%lx:0x%lx", s.code, (unsigned long)xkept(s.sym, 0),
                 (unsigned long)xkept(s.sym, 1));
        l += buf;
    }
    return l;
}

// The marks property of window w, "" when it has none or is gone.
static std::string readmarks(Window w) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (xdpy &&
        XGetWindowProperty(xdpy, w, marks, 0, 1L << 20, False, XA_STRING, &type, &format, &n,
                           &after, &data) == Success &&
        data && type == XA_STRING && format == 8)
        out.assign((const char*)data, n);
    if (data) XFree(data);
    return out;
}

static bool selfline(const std::string& line) {
    return line.compare(0, selfid.size(), selfid) == 0 &&
           (line.size() == selfid.size() || line[selfid.size()] == ' ');
}

// The first four fields of a line.
static std::string ownerof(const std::string& line) {
    size_t at = 0;
    for (int i = 0; i < 4 && at != std::string::npos; i++) at = line.find(' ', at ? at + 1 : 0);
    return line.substr(0, at);
}

// Writes the marks all with this connection's line in place of the one it had, or without it
// when it is not present (at the end).
static void writemarks(const std::string& all, bool present) {
    std::string out, line = ownline();
    for (size_t i = 0; i < all.size();) {
        size_t end = all.find('\n', i);
        if (end == std::string::npos) end = all.size();
        if (!selfline(all.substr(i, end - i))) out += all.substr(i, end - i) + "\n";
        i = end + 1;
    }
    if (present) out += line + "\n";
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
static bool shows(unsigned kc, const KeySym two[2]) {
    if (xper < 2 || (two[0] == NoSymbol && two[1] == NoSymbol)) return false;
    for (int j = 0; j < xper; j++) {
        KeySym m = xsymat(kc, j);
        if (m != two[j % 2] && (j < 2 || m != NoSymbol)) return false;
    }
    return true;
}

static slot* slotof(unsigned kc) {
    for (slot& s : pool)
        if (s.code == kc) return &s;
    return nullptr;
}

static bool held(const slot& s) {
    return s.sym[0] != NoSymbol || s.sym[1] != NoSymbol;
}

static bool holds(const slot& s) {
    KeySym two[2] = {xkept(s.sym, 0), xkept(s.sym, 1)};
    return shows(s.code, two);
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
    before = XSetErrorHandler(heed);
    refused = false;
    if (!xdpy) return false;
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

// Other owners still there, and the keycodes their lines name, as the last reclaim found them.
static size_t owners, ownedkeys;

// The marks but this connection's line and those whose window is gone: the bindings of those
// lines, where the mapping still holds them, go into rows as NoSymbol.
static std::string reclaim(const std::string& all, rowset& rows) {
    owners = ownedkeys = 0;
    std::string out;
    for (size_t i = 0; i < all.size();) {
        size_t end = all.find('\n', i);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(i, end - i);
        i = end + 1;
        Window w = (Window)strtoul(line.c_str(), nullptr, 16);
        if (line.empty() || selfline(line)) continue;
        std::string owner = ownerof(line);
        if (readmarks(w) == owner) {
            out += line + "\n";
            owners++;
            ownedkeys += (size_t)std::count(line.begin(), line.end(), ':') / 2;
            continue;
        }
        for (size_t at = line.find(' ', owner.size()); at != std::string::npos;
             at = line.find(' ', at + 1)) {
            unsigned kc = 0;
            unsigned long s0 = 0, s1 = 0;
            if (sscanf(line.c_str() + at, " %u:%lx:%lx", &kc, &s0, &s1) == 3) {
                KeySym two[2] = {(KeySym)s0, (KeySym)s1};
                if (kc <= 255 && !xmods[kc] && shows(kc, two))
                    rows.push_back({kc, {NoSymbol, NoSymbol}});
            }
        }
    }
    return out;
}

void xspares() {
    pool.clear();
    xforget();
    if (!xdpy) return;
    marks = XInternAtom(xdpy, "_INPUTSYNTH_KEYCODES", False);
    XSetWindowAttributes none = {};
    self = xdpy ? XCreateWindow(xdpy, DefaultRootWindow(xdpy), -1, -1, 1, 1, 0, 0, InputOnly,
                                CopyFromParent, 0, &none)
                : 0;
    char buf[64];
    snprintf(buf, sizeof buf, "0x%lx %ld ", (unsigned long)self, (long)getpid());
    selfid = buf + host();
    snprintf(buf, sizeof buf, " %lld", (long long)nsnow());
    selfid += buf;
    if (xdpy)
        XChangeProperty(xdpy, self, marks, XA_STRING, 8, PropModeReplace,
                        (const unsigned char*)selfid.data(), (int)selfid.size());
    XErrorHandler before;
    if (!grab(before)) return ungrab(before);
    rowset rows;
    std::string others = reclaim(readmarks(DefaultRootWindow(xdpy)), rows);
    change(rows);
    // A line with no keycodes says that one more client shares them.
    if (xdpy) writemarks(others, true);
    ungrab(before);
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

// Every place with the time it is free, least recently used first; level 0 alone when no key
// gives shift.
static std::vector<place> places(bool evenwanted) {
    std::vector<place> out;
    int levels = xmodkey(ShiftMask) ? 2 : 1;
    for (const slot& s : pool)
        for (int j = 0; j < levels; j++)
            out.push_back({s.code, j, freeat(s, j, evenwanted), s.used[j]});
    std::stable_sort(out.begin(), out.end(),
                     [](const place& x, const place& y) { return x.used < y.used; });
    return out;
}

// When n places (or all there are) will be free at once.
static int64_t readyat(const std::vector<place>& all, size_t n) {
    std::vector<int64_t> t;
    for (const place& p : all)
        if (p.at != INT64_MAX) t.push_back(p.at);
    if (t.empty() || n == 0) return INT64_MAX;
    std::sort(t.begin(), t.end());
    return t[std::min(n, t.size()) - 1];
}

// The spare keycodes are shared evenly among the clients whose lines are on the root window:
// this one holds no more than its share, and gives back what it holds beyond it once free.
static size_t share() {
    size_t all = ownedkeys;
    for (int kc = xlo; kc <= xhi; kc++)
        if (!xmods[kc] && (xempty((unsigned)kc) || slotof((unsigned)kc))) all++;
    size_t n = all / (owners + 1);
    return n ? n : 1;
}

static bool idle(const slot& s, int64_t now) {
    return freeat(s, 0, false) <= now && freeat(s, 1, false) <= now;
}

// The pool as the fresh mirror shows it: what another client took since leaves it, and empty
// keycodes join it up to this client's share; beyond the share, idle keycodes given back go
// into rows.
static void refill(rowset& rows, int64_t now) {
    xreconcile();
    size_t count = 0, limit = share();
    std::vector<slot> kept;
    for (slot& s : pool) {
        if (!held(s)) continue;
        if (count >= limit && idle(s, now)) {
            rows.push_back({s.code, {NoSymbol, NoSymbol}});
            continue;
        }
        kept.push_back(s);
        count++;
    }
    for (int kc = xlo; kc <= xhi && count < limit; kc++) {
        if (xmods[kc] || !xempty((unsigned)kc)) continue;
        bool given = false;
        for (const auto& r : rows) given = given || r.first == (unsigned)kc;
        if (given) continue;
        kept.push_back({(unsigned)kc, {NoSymbol, NoSymbol}, {0, 0}, {0, 0}});
        count++;
    }
    pool = kept;
}

// When claim found nothing free: when as many places as were wanted will be.
static int64_t nextfree;

// Binds as many of the wanted keysyms, in order, as there are places free, in one change under
// the grab, after reading the mapping and the marks afresh. Returns how many were bound.
static size_t claim(const std::vector<KeySym>& want) {
    XErrorHandler before;
    nextfree = INT64_MAX;
    if (!grab(before)) {
        ungrab(before);
        return 0;
    }
    rowset rows;
    std::string others = reclaim(readmarks(DefaultRootWindow(xdpy)), rows);
    int64_t now = nsnow();
    refill(rows, now);
    std::vector<place> all = places(false);
    if (readyat(all, 1) == INT64_MAX) all = places(true);
    size_t n = 0;
    for (const place& p : all) {
        if (n == want.size()) break;
        if (p.at > now) continue;
        slot* s = slotof(p.code);
        s->sym[p.level] = want[n++];
        s->pressedns[p.level] = 0;
        // Two places on one keycode make two rows for it, the later with both keysyms.
        rows.push_back({s->code, {xkept(s->sym, 0), xkept(s->sym, 1)}});
    }
    if (!n) nextfree = readyat(all, want.size());
    change(rows);
    if (xdpy) writemarks(others, true);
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

// Waits for a place as xholdwait does, but a stopping signal ends the wait and the program
// (which then unbinds what it holds), as it ends a typing pause: the wait may be long.
static void stallwait(int64_t untilns) {
    if (xdpy) XFlush(xdpy);
    for (int64_t left = untilns - nsnow(); left > 0; left = untilns - nsnow()) {
        doze(left);
        heedstop();
    }
}

// How long a character waits for a spare keycode before it is given up, and how often it looks
// again meanwhile when the keycodes are another client's.
static const int64_t patiencens = 2000000000;
static const int64_t lookns = 20000000;

size_t xbindbatch(const std::vector<KeySym>& want, bool wait) {
    int64_t end = nsnow() + patiencens;
    for (;;) {
        if (want.empty() || !xdpy) return 0;
        size_t n = claim(want);
        if (n || !wait || !xdpy || nsnow() >= end) return n;
        // Nothing free: waits until as many places are free as are wanted, so that the next
        // batch is as large as the first.
        int64_t t = nextfree == INT64_MAX ? nsnow() + lookns : nextfree;
        stallwait(std::min(t, end));
    }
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
    rowset rows;
    std::string others = reclaim(readmarks(DefaultRootWindow(xdpy)), rows);
    xreconcile();
    for (slot& s : pool) {
        if (held(s)) rows.push_back({s.code, {NoSymbol, NoSymbol}});
        s.sym[0] = s.sym[1] = NoSymbol;
    }
    change(rows);
    if (xdpy) writemarks(others, false);
    ungrab(before);
}
