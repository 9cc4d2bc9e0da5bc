// Typing into a real X server (Xvfb), beside bench_xtyperef, the bare loop that makes the same
// XTest requests with the same 4000 us pause, in the same run. For each text a client of the
// bench's own, focused on a window over the screen, takes the time each key press of a
// character reaches it and checks the character it names:
//   ascii: 2,000 printable ASCII characters;
//   mixed: 2,000 characters, 1,000 of them distinct CJK, each after an ASCII one;
//   dense: 500 distinct CJK characters in a row (inputsynth alone: a bare loop that rebinds a
//          keycode right after its key was pressed types wrong characters into busy clients).
// Prints the pace (characters a second, first press to last) and the gaps between presses.
// Usage: x11_typing INPUTSYNTH XTYPEREF [runs] [INPUTSYNTH-BEFORE]
#include "tests/cover.h"
#include "tests/spawn.h"
#include "tests/xvfb.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <random>
#include <string>
#include <vector>

static Display* dpy;

static double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static std::string utf8(const std::u32string& s) {
    std::string o;
    for (char32_t c : s) {
        if (c < 0x80) {
            o += (char)c;
        } else if (c < 0x800) {
            o += (char)(0xc0 | c >> 6);
            o += (char)(0x80 | (c & 0x3f));
        } else {
            o += (char)(0xe0 | c >> 12);
            o += (char)(0x80 | (c >> 6 & 0x3f));
            o += (char)(0x80 | (c & 0x3f));
        }
    }
    return o;
}

static std::string base64(const std::string& s) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string o;
    for (size_t i = 0; i < s.size(); i += 3) {
        unsigned v = (unsigned char)s[i] << 16;
        if (i + 1 < s.size()) v |= (unsigned char)s[i + 1] << 8;
        if (i + 2 < s.size()) v |= (unsigned char)s[i + 2];
        o += a[v >> 18 & 63];
        o += a[v >> 12 & 63];
        o += i + 1 < s.size() ? a[v >> 6 & 63] : '=';
        o += i + 2 < s.size() ? a[v & 63] : '=';
    }
    return o;
}

static unsigned long keysym(char32_t c) {
    return c >= 0x20 && c < 0x7f ? (unsigned long)c : 0x01000000UL + c;
}

struct run {
    std::vector<double> at; // when each character's press arrived
    size_t right = 0;       // characters that arrived as themselves, in order
    size_t changes = 0;     // keyboard-mapping notices the client got
};

// Starts argv with input on standard input and records the presses of non-modifier keys until
// text.size() have come or nothing has for three seconds.
static run watch(const std::vector<std::string>& argv, const std::string& input,
                 const std::u32string& text) {
    wiring w;
    w.argv = argv;
    w.in = piped;
    w.out = w.err = devnull;
    w.trace = shut;
    proc p = start(w);
    size_t put = 0;
    while (put < input.size()) {
        ssize_t n = write(p.in, input.data() + put, input.size() - put);
        if (n <= 0) break;
        put += (size_t)n;
    }
    close(p.in);
    p.in = -1;
    run r;
    double last = now();
    while (r.at.size() < text.size() && now() - last < 3) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == MappingNotify) {
                XRefreshKeyboardMapping(&e.xmapping);
                r.changes += e.xmapping.request == MappingKeyboard;
            }
            if (e.type != KeyPress) continue;
            double t = now();
            char buf[32];
            KeySym ks = NoSymbol;
            XLookupString(&e.xkey, buf, sizeof buf, &ks, nullptr);
            if (IsModifierKey(ks)) continue;
            size_t i = r.at.size();
            if (i < text.size() && ks == keysym(text[i])) r.right++;
            r.at.push_back(t);
            last = t;
        }
        pollfd pf = {ConnectionNumber(dpy), POLLIN, 0};
        poll(&pf, 1, 100);
    }
    reap(p);
    return r;
}

static double pace(const run& r) {
    if (r.at.size() < 2) return 0;
    return (double)(r.at.size() - 1) / (r.at.back() - r.at.front());
}

static double pct(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[(size_t)(p * (double)(v.size() - 1))];
}

static std::string gaps(const run& r) {
    std::vector<double> g;
    for (size_t i = 1; i < r.at.size(); i++) g.push_back((r.at[i] - r.at[i - 1]) * 1e6);
    char buf[128];
    snprintf(buf, sizeof buf, "%.0f / %.0f / %.0f / %.0f", pct(g, 0), pct(g, 0.5), pct(g, 0.9),
             pct(g, 1));
    return buf;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string bin = argv[1], ref = argv[2];
    int runs = argc > 3 ? atoi(argv[3]) : 3;
    std::string before = argc > 4 ? argv[4] : "";
    signal(SIGPIPE, SIG_IGN);
    xserver server = startx();
    if (server.display < 0) return 1;
    use(server);
    // Without XKB the client gets the core protocol's notices of mapping changes.
    XkbIgnoreExtension(True);
    dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    Window w = cover(dpy, KeyPressMask);
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    XSync(dpy, False);

    std::mt19937 rnd(16);
    std::u32string printable;
    for (char32_t c = 0x21; c < 0x7f; c++) printable += c;
    std::u32string ascii, mixed, dense;
    for (int i = 0; i < 2000; i++) ascii += rnd() % 12 < 2 ? U' ' : printable[rnd() % 94];
    std::vector<char32_t> pool;
    for (char32_t c = 0x4e00; c < 0x4e00 + 20000; c++) pool.push_back(c);
    std::shuffle(pool.begin(), pool.end(), rnd);
    for (int i = 0; i < 1000; i++) {
        mixed += pool[(size_t)i];
        mixed += printable[rnd() % 94];
    }
    for (int i = 0; i < 500; i++) dense += pool[1000 + (size_t)i];

    struct text {
        const char* name;
        const std::u32string* s;
        bool reference;
    } texts[] = {{"2,000 ASCII", &ascii, true},
                 {"2,000 with 1,000 distinct CJK", &mixed, true},
                 {"500 distinct CJK in a row", &dense, false}};
    printf("| X11 typing into Xvfb (median of %d runs) | chars/s | of the reference | right | "
           "mapping notices | gaps min / median / p90 / max (us) |\n|---|---|---|---|---|---|\n",
           runs);
    for (const text& t : texts) {
        std::string u = utf8(*t.s);
        std::string line = "t " + base64(u) + "\n";
        struct who {
            std::string label;
            std::vector<std::string> argv;
            std::string input;
        };
        std::vector<who> who = {{"inputsynth", {bin}, line}};
        if (!before.empty()) who.push_back({"inputsynth before", {before}, line});
        if (t.reference) who.push_back({"reference loop", {ref}, u + "\n"});
        std::vector<std::vector<run>> got(who.size());
        for (int r = 0; r < runs; r++)
            for (size_t k = 0; k < who.size(); k++)
                got[k].push_back(watch(who[k].argv, who[k].input, *t.s));
        double refpace = 0;
        if (t.reference) {
            std::vector<double> p;
            for (const run& r : got.back()) p.push_back(pace(r));
            refpace = pct(p, 0.5);
        }
        for (size_t k = 0; k < who.size(); k++) {
            std::vector<std::pair<double, size_t>> p;
            for (size_t r = 0; r < got[k].size(); r++) p.push_back({pace(got[k][r]), r});
            std::sort(p.begin(), p.end());
            const run& mid = got[k][p[p.size() / 2].second];
            char of[32] = "";
            if (refpace > 0) snprintf(of, sizeof of, "%.4fx", p[p.size() / 2].first / refpace);
            printf("| %s: %s | %.1f | %s | %zu/%zu | %zu | %s |\n", t.name, who[k].label.c_str(),
                   p[p.size() / 2].first, of, mid.right, t.s->size(), mid.changes,
                   gaps(mid).c_str());
        }
    }
    XCloseDisplay(dpy);
    stopx(server);
    return 0;
}
