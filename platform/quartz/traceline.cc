#include "platform/quartz/traceline.h"

#include "platform/quartz/digits.h"

#include <cstring>

// A traced run formats a line per call. Each line is written through a plain pointer into
// room reserved for its longest form, so that no field checks for space or calls out to copy
// a few bytes, and no printf parses a format.

// The most any field of a line takes beyond a text's units: every word and number of the
// longest line there is without a text, with room to spare.
static const size_t widest = 200;

// Room in l for most bytes and a line feed; returns where the line starts.
static char* room(linebuf& l, size_t most) {
    if (most + 1 > sizeof l.b) {
        l.big.resize(most + 1);
        l.at = &l.big[0];
    }
    return l.at;
}

static void done(linebuf& l, char* end) {
    l.n = (size_t)(end - l.at);
}

template <size_t N> static char* lit(char* o, const char (&s)[N]) {
    memcpy(o, s, N - 1);
    return o + N - 1;
}

static char* whole(char* o, uint64_t v) {
    // Most fields are a single digit, written here rather than through a call.
    if (v < 10) {
        *o = (char)('0' + v);
        return o + 1;
    }
    return o + decimal(v, o);
}

static char* whole(char* o, int64_t v) {
    if (v >= 0) return whole(o, (uint64_t)v);
    *o++ = '-';
    return whole(o, 0 - (uint64_t)v);
}

// A coordinate as last written on one axis: a press or a release where the pointer stands
// repeats the coordinates of the move before it.
struct written {
    bool any;
    uint64_t bits;
    size_t n;
    char s[48];
};
static written lastx, lasty;

static char* real(char* o, double v, written& last) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    if (!last.any || last.bits != bits) {
        last = {true, bits, 0, {}};
        last.n = g17(v, last.s);
    }
    // No coordinate is longer than 32 bytes; copied whole, the rest lands past the line.
    memcpy(o, last.s, 32);
    return o + last.n;
}

// Lower-case hex digits of v, with no leading zeros.
static char* hex(char* o, uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    if (v < 16) {
        *o = digits[v];
        return o + 1;
    }
    int n = (64 - __builtin_clzll(v) + 3) / 4;
    for (int i = n - 1; i >= 0; i--, v >>= 4) o[i] = digits[v & 15];
    return o + n;
}

static char* hex4(char* o, unsigned u) {
    static const char digits[] = "0123456789abcdef";
    o[0] = digits[(u >> 12) & 15];
    o[1] = digits[(u >> 8) & 15];
    o[2] = digits[(u >> 4) & 15];
    o[3] = digits[u & 15];
    return o + 4;
}

static char* flagsof(char* o, const qevent& ev) {
    if (!ev.hasflags) return lit(o, " flags=unset");
    o = lit(o, " flags=0x");
    return hex(o, (uint64_t)ev.flags);
}

static char* textof(char* o, const qevent& ev) {
    o = lit(o, " text=");
    if (!ev.hastext) return lit(o, "-");
    for (size_t i = 0; i < ev.text.size(); i++) {
        if (i) *o++ = ',';
        o = hex4(o, ev.text[i]);
    }
    return o;
}

static char* mouseof(char* o, const qevent& ev) {
    o = lit(o, "mouse type=");
    o = whole(o, (uint64_t)ev.type);
    o = lit(o, " x=");
    o = real(o, ev.loc.x, lastx);
    o = lit(o, " y=");
    o = real(o, ev.loc.y, lasty);
    o = lit(o, " button=");
    o = whole(o, (uint64_t)ev.button);
    o = lit(o, " clicks=");
    return ev.hasclicks ? whole(o, ev.clicks) : lit(o, "-");
}

static char* scrollof(char* o, const qevent& ev) {
    o = lit(o, "scroll type=");
    o = whole(o, (uint64_t)ev.type);
    o = lit(o, " unit=");
    o = whole(o, (uint64_t)ev.unit);
    o = lit(o, " wheels=");
    o = whole(o, (uint64_t)ev.wheels);
    for (int i = 0; i < 3; i++) {
        char f[] = " d1=";
        f[2] = (char)('1' + i);
        o = lit(o, f);
        o = whole(o, (int64_t)ev.d[i]);
    }
    return o;
}

static char* keyof(char* o, const qevent& ev) {
    o = lit(o, "key type=");
    o = whole(o, (uint64_t)ev.type);
    o = lit(o, " code=");
    o = whole(o, (uint64_t)ev.code);
    o = ev.down ? lit(o, " down=1") : lit(o, " down=0");
    return textof(o, ev);
}

static char* eventof(char* o, const qevent& ev, CGEventTapLocation tap) {
    switch (ev.kind) {
    case qmouse:
        o = mouseof(o, ev);
        break;
    case qscroll:
        o = scrollof(o, ev);
        break;
    case qkey:
        o = keyof(o, ev);
        break;
    case qnull:
        // Never posted (see CGEventPost); named so that a line of one cannot pass for another.
        o = lit(o, "null type=");
        o = whole(o, (uint64_t)ev.type);
        break;
    }
    o = flagsof(o, ev);
    o = lit(o, " tap=");
    return whole(o, (uint64_t)tap);
}

static char* stamp(char* o, int64_t t) {
    o = lit(o, " t=");
    return whole(o, t);
}

void sourceline(linebuf& l, CGEventSourceStateID state, int64_t t) {
    char* o = lit(room(l, widest), "source state=");
    o = whole(o, (int64_t)state);
    done(l, stamp(o, t));
}

void trustline(linebuf& l, bool prompt, int64_t t) {
    char* o = room(l, widest);
    o = prompt ? lit(o, "trust prompt=1") : lit(o, "trust prompt=0");
    done(l, stamp(o, t));
}

void postline(linebuf& l, const qevent& ev, CGEventTapLocation tap, int64_t t) {
    // Each unit of a text is four digits and a comma.
    char* o = room(l, widest + 5 * ev.text.size());
    done(l, stamp(eventof(o, ev, tap), t));
}

std::string eventline(const qevent& ev, CGEventTapLocation tap, int64_t t) {
    linebuf l;
    postline(l, ev, tap, t);
    return std::string(l.data(), l.size());
}
