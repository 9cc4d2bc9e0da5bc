#include "record/lines.h"
#include "record/names.h"
#include "record/shape.h"
#include "text/base64.h"
#include "text/utf8.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

// What the runner reckons the program takes to type text: the pause after each character but a
// line feed and half a millisecond of posting for each (code points stand for characters here,
// so a combining mark counts as one too: the sleep after it comes out a few ms short at most).
static double typingms(const std::u32string& text) {
    double ms = 0;
    for (char32_t c : text) ms += c == '\n' ? 0.5 : 4.5;
    return ms;
}

static void sleepline(int64_t ms, std::string& out) {
    bool first = !sofar.started;
    int64_t gap = ms - sofar.lastms;
    sofar.started = true;
    sofar.lastms = ms;
    double busy = sofar.busyms;
    sofar.busyms = 0;
    if (first || shape.protocol || shape.scale <= 0) return;
    double idle = (double)gap - busy;
    double s = std::floor((idle > 0 ? idle : 0) * shape.scale + 0.5) / 1000;
    if (s < 0.001) return;
    char buf[48];
    snprintf(buf, sizeof buf, "sleep %.3f\n", s);
    out += buf;
}

static const char* buttonword(int b) {
    return b == 3 ? "right" : b == 2 ? "center" : "left";
}

// X's button number as the program's: 0 left, 1 center, 2 right.
static int protocolbutton(int b) {
    return b == 3 ? 2 : b == 2 ? 1 : 0;
}

static std::string combo(const std::vector<int>& keys) {
    std::string s;
    for (int k : keys) {
        if (!s.empty()) s += '+';
        const char* n = keyname(k);
        s += n ? n : std::to_string(k);
    }
    return s;
}

static void scriptline(const action& a, std::string& out) {
    static const char* clicks[] = {"click", "double-click", "triple-click"};
    std::string text;
    switch (a.kind) {
    case amove:
        out += "move " + std::to_string(a.x) + " " + std::to_string(a.y) + "\n";
        return;
    case adown:
    case aup:
        out += std::string(a.kind == adown ? "mouse-down " : "mouse-up ") + buttonword(a.button) +
               "\n";
        return;
    case aclick:
        out += clicks[a.count - 1];
        out += a.button == 1 ? "\n" : std::string(" ") + buttonword(a.button) + "\n";
        return;
    case awheel: {
        // Up and right are positive, as the runner has them.
        int n = a.button == 5 || a.button == 6 ? -a.count : a.count;
        out += (a.button <= 5 ? "scroll " : "hscroll ") + std::to_string(n) + "\n";
        return;
    }
    case akey:
    case akeydown:
    case akeyup:
        out += a.kind == akey ? "key " : a.kind == akeydown ? "key-down " : "key-up ";
        out += combo(a.keys) + "\n";
        return;
    case atype:
    case anote:
        for (char32_t c : a.text) pututf8(c, text);
        out += (a.kind == atype ? "type " : "# ") + text + "\n";
        if (a.kind == atype) sofar.busyms = typingms(a.text);
        return;
    }
}

static void keyedge(int key, bool down, std::string& out) {
    out += "k " + std::to_string(key) + (down ? " 1\n" : " 0\n");
}

static void protocolline(const action& a, std::string& out) {
    std::string b = std::to_string(protocolbutton(a.button));
    std::string text;
    switch (a.kind) {
    case amove:
        out += "m " + std::to_string(a.x) + " " + std::to_string(a.y) + "\n";
        return;
    case adown:
    case aup:
        out += (a.kind == adown ? "d " : "u ") + b + "\n";
        return;
    case aclick:
        for (int i = 0; i < a.count; i++) out += "d " + b + "\nu " + b + "\n";
        return;
    case awheel: {
        int n = a.button == 5 || a.button == 7 ? -a.count : a.count;
        out += (a.button <= 5 ? "w " : "h ") + std::to_string(n) + "\n";
        return;
    }
    case akey:
        for (int k : a.keys) keyedge(k, true, out);
        for (size_t i = a.keys.size(); i-- > 0;) keyedge(a.keys[i], false, out);
        return;
    case akeydown:
    case akeyup:
        keyedge(a.keys[0], a.kind == akeydown, out);
        return;
    case atype:
        for (char32_t c : a.text) pututf8(c, text);
        out += "t " + tobase64(text) + "\n";
        return;
    case anote:
        return;
    }
}

void writeline(const action& a, std::string& out) {
    sleepline(a.ms, out);
    if (shape.protocol)
        protocolline(a, out);
    else
        scriptline(a, out);
}
