#include "platform/quartz/traceline.h"

#include "platform/quartz/digits.h"

#include <charconv>
#include <cstring>

// A traced run formats a line per call, so lines are built in place, without printf's format
// parsing or the allocations of building strings piecemeal.
void linebuf::put(const char* s, size_t len) {
    if (!big.empty() || n + len > sizeof b) {
        if (big.empty()) big.assign(b, n);
        big.append(s, len);
        return;
    }
    memcpy(b + n, s, len);
    n += len;
}

template <typename T> static void num(linebuf& l, T v, int base = 10) {
    char d[24];
    auto r = std::to_chars(d, d + sizeof d, v, base);
    l.put(d, (size_t)(r.ptr - d));
}

static void real(linebuf& l, double v) {
    char d[32];
    l.put(d, g17(v, d));
}

static void hex4(linebuf& l, unsigned u) {
    static const char digits[] = "0123456789abcdef";
    char d[4] = {digits[(u >> 12) & 15], digits[(u >> 8) & 15], digits[(u >> 4) & 15],
                 digits[u & 15]};
    l.put(d, 4);
}

static void flagsof(linebuf& l, const qevent& ev) {
    l.put(" flags=");
    if (!ev.hasflags) {
        l.put("unset");
        return;
    }
    l.put("0x");
    num(l, (uint64_t)ev.flags, 16);
}

static void textof(linebuf& l, const qevent& ev) {
    l.put(" text=");
    if (!ev.hastext) {
        l.put("-");
        return;
    }
    for (size_t i = 0; i < ev.text.size(); i++) {
        if (i) l.put(",");
        hex4(l, ev.text[i]);
    }
}

static void eventof(linebuf& l, const qevent& ev, CGEventTapLocation tap) {
    switch (ev.kind) {
    case qmouse:
        l.put("mouse type=");
        num(l, (uint32_t)ev.type);
        l.put(" x=");
        real(l, ev.loc.x);
        l.put(" y=");
        real(l, ev.loc.y);
        l.put(" button=");
        num(l, (uint32_t)ev.button);
        l.put(" clicks=");
        if (ev.hasclicks)
            num(l, ev.clicks);
        else
            l.put("-");
        break;
    case qscroll:
        l.put("scroll type=");
        num(l, (uint32_t)ev.type);
        l.put(" unit=");
        num(l, (uint32_t)ev.unit);
        l.put(" wheels=");
        num(l, ev.wheels);
        for (int i = 0; i < 3; i++) {
            char f[] = " d1=";
            f[2] = (char)('1' + i);
            l.put(f);
            num(l, ev.d[i]);
        }
        break;
    case qkey:
        l.put("key type=");
        num(l, (uint32_t)ev.type);
        l.put(" code=");
        num(l, (unsigned)ev.code);
        l.put(ev.down ? " down=1" : " down=0");
        textof(l, ev);
        break;
    case qnull:
        // Never posted (see CGEventPost); named so that a line of one cannot pass for another.
        l.put("null type=");
        num(l, (uint32_t)ev.type);
        break;
    }
    flagsof(l, ev);
    l.put(" tap=");
    num(l, (uint32_t)tap);
}

static void stamp(linebuf& l, int64_t t) {
    l.put(" t=");
    num(l, t);
}

void sourceline(linebuf& l, CGEventSourceStateID state, int64_t t) {
    l.put("source state=");
    num(l, (int32_t)state);
    stamp(l, t);
}

void trustline(linebuf& l, bool prompt, int64_t t) {
    l.put(prompt ? "trust prompt=1" : "trust prompt=0");
    stamp(l, t);
}

void postline(linebuf& l, const qevent& ev, CGEventTapLocation tap, int64_t t) {
    eventof(l, ev, tap);
    stamp(l, t);
}

std::string eventline(const qevent& ev, CGEventTapLocation tap, int64_t t) {
    linebuf l;
    postline(l, ev, tap, t);
    return std::string(l.data(), l.size());
}
