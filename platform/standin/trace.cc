#include "platform/standin/trace.h"

#include "platform/clock.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// -2 until the first call looks at descriptor 3; -1 once the trace is off for good.
static int tracefd = -2;
static int64_t t0; // nanoseconds

void traceopen() {
    if (tracefd != -2) return;
    int fl = fcntl(3, F_GETFL);
    bool writable = fl != -1 && ((fl & O_ACCMODE) == O_WRONLY || (fl & O_ACCMODE) == O_RDWR);
    tracefd = writable ? 3 : -1;
    // A reader that goes away must not take the program with it; a failed write ends the trace.
    if (writable) signal(SIGPIPE, SIG_IGN);
    // Started last, so that the first call, stamped as soon as this returns, is at time 0
    // rather than after the set-up above.
    t0 = nsnow();
}

bool tracing() {
    return tracefd >= 0;
}

int64_t traceclock() {
    return (nsnow() - t0) / 1000;
}

void standin_trace(int fd) {
    traceopen();
    tracefd = fd;
}

__extension__ typedef unsigned __int128 u128;

struct tens128 {
    u128 p[22];
    constexpr tens128() : p() {
        p[0] = 1;
        for (int i = 1; i < 22; i++) p[i] = p[i - 1] * 10;
    }
};
static constexpr tens128 pow10s;

// Writes the n decimal digits of u, leading zeros included, two at a time.
static void padded(uint32_t u, int n, char* out) {
    static const char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233"
        "34353637383940414243444546474849505152535455565758596061626364656667"
        "6869707172737475767778798081828384858687888990919293949596979899";
    for (; n >= 2; n -= 2, u /= 100) {
        out[n - 2] = pairs[2 * (u % 100)];
        out[n - 1] = pairs[2 * (u % 100) + 1];
    }
    if (n) out[0] = (char)('0' + u % 10);
}

// %.17g of a v with 1e-4 <= |v| < 1e16, always written without an exponent: v is m * 2^e
// exactly, so v * 10^(16 - k) is a 128-bit integer shifted right by -e, and its 17 leading
// digits are rounded to nearest, ties to even, as printf does. Returns the length written.
static size_t fixed17(double v, char* out) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    int s = 1075 - (int)((bits >> 52) & 0x7ff); // v = m / 2^s; from -1 up in this range
    const uint64_t lo = 10000000000000000, hi = 100000000000000000; // 10^16, 10^17
    static const double tens[] = {1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5, 1e6,
                                  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    double a = std::fabs(v);
    int k = -4; // floor(log10 a), first guessed: the tens below 1 are not exact, so checked
    while (k < 15 && tens[k + 4] <= a) k++;
    u128 n;
    uint64_t q;
    for (;;) {
        n = m * pow10s.p[16 - k];
        u128 w = s > 0 ? n >> s : n << -s;
        if (w >= lo && w < hi) {
            q = (uint64_t)w;
            break;
        }
        k += w < lo ? -1 : 1;
    }
    if (s > 0) {
        u128 rest = n & ((u128(1) << s) - 1), half = u128(1) << (s - 1);
        if (rest > half || (rest == half && (q & 1))) q++;
    }
    if (q == hi) {
        q = lo;
        k++;
    }
    char d[17];
    padded((uint32_t)(q / 100000000), 9, d);
    padded((uint32_t)(q % 100000000), 8, d + 9);
    int last = 16; // the last digit kept: %g drops trailing zeros of the fraction
    while (last > 0 && d[last] == '0') last--;
    size_t len = 0;
    if (bits >> 63) out[len++] = '-';
    if (k < 0) {
        out[len++] = '0';
        out[len++] = '.';
        for (int i = 0; i < -k - 1; i++) out[len++] = '0';
        for (int i = 0; i <= last; i++) out[len++] = d[i];
        return len;
    }
    for (int i = 0; i <= k; i++) out[len++] = d[i];
    if (last > k) out[len++] = '.';
    for (int i = k + 1; i <= last; i++) out[len++] = d[i];
    return len;
}

// One line is built here and written whole. A traced run formats a line per command, so
// this avoids printf's format parsing and the allocations of building strings piecemeal.
namespace {
struct line {
    char b[512];
    size_t n = 0;
    std::string big; // only for a text too long for b
    void put(const char* s, size_t len) {
        if (!big.empty() || n + len > sizeof b) {
            if (big.empty()) big.assign(b, n);
            big.append(s, len);
            return;
        }
        memcpy(b + n, s, len);
        n += len;
    }
    template <size_t N> void put(const char (&s)[N]) { put(s, N - 1); }
    template <typename T> void num(T v, int base = 10) {
        char d[24];
        auto r = std::to_chars(d, d + sizeof d, v, base);
        put(d, (size_t)(r.ptr - d));
    }
    // As printf's "%.17g" writes v; infinities and NaN as "inf", "-inf", "nan", "-nan".
    // Coordinates are mostly of a size that fixed17 writes, at a fraction of the general cost.
    void real(double v) {
        char d[32];
        double a = std::fabs(v);
        if (a >= 1e-4 && a < 1e16) {
            put(d, fixed17(v, d));
            return;
        }
        auto r = std::to_chars(d, d + sizeof d, v, std::chars_format::general, 17);
        put(d, (size_t)(r.ptr - d));
    }
    void hex4(unsigned u) {
        static const char digits[] = "0123456789abcdef";
        char d[4] = {digits[(u >> 12) & 15], digits[(u >> 8) & 15], digits[(u >> 4) & 15],
                     digits[u & 15]};
        put(d, 4);
    }
    const char* data() const { return big.empty() ? b : big.data(); }
    size_t size() const { return big.empty() ? n : big.size(); }
};
} // namespace

static void flagsof(line& l, const standin_event& ev) {
    l.put(" flags=");
    if (!ev.hasflags) {
        l.put("unset");
        return;
    }
    l.put("0x");
    l.num((uint64_t)ev.flags, 16);
}

static void textof(line& l, const standin_event& ev) {
    l.put(" text=");
    if (!ev.hastext) {
        l.put("-");
        return;
    }
    for (size_t i = 0; i < ev.text.size(); i++) {
        if (i) l.put(",");
        l.hex4(ev.text[i]);
    }
}

static void eventof(line& l, const standin_event& ev, CGEventTapLocation tap) {
    switch (ev.kind) {
    case standin_mouse:
        l.put("mouse type=");
        l.num((uint32_t)ev.type);
        l.put(" x=");
        l.real(ev.loc.x);
        l.put(" y=");
        l.real(ev.loc.y);
        l.put(" button=");
        l.num((uint32_t)ev.button);
        l.put(" clicks=");
        if (ev.hasclicks)
            l.num(ev.clicks);
        else
            l.put("-");
        break;
    case standin_scroll:
        l.put("scroll type=");
        l.num((uint32_t)ev.type);
        l.put(" unit=");
        l.num((uint32_t)ev.unit);
        l.put(" wheels=");
        l.num(ev.wheels);
        for (int i = 0; i < 3; i++) {
            char f[] = " d1=";
            f[2] = (char)('1' + i);
            l.put(f);
            l.num(ev.d[i]);
        }
        break;
    case standin_key:
        l.put("key type=");
        l.num((uint32_t)ev.type);
        l.put(" code=");
        l.num((unsigned)ev.code);
        l.put(ev.down ? " down=1" : " down=0");
        textof(l, ev);
        break;
    case standin_null:
        // Never posted (see CGEventPost); named so that a line of one cannot pass for another.
        l.put("null type=");
        l.num((uint32_t)ev.type);
        break;
    }
    flagsof(l, ev);
    l.put(" tap=");
    l.num((uint32_t)tap);
}

static void stamp(line& l, int64_t t) {
    l.put(" t=");
    l.num(t);
}

// Writes the line and its line feed with one write, so that a reader sees each line whole.
static void emit(line& l) {
    l.put("\n");
    const char* s = l.data();
    size_t len = l.size(), done = 0;
    while (tracefd >= 0 && done < len) {
        ssize_t n = write(tracefd, s + done, len - done);
        if (n > 0) {
            done += (size_t)n;
        } else if (n < 0 && errno == EAGAIN) {
            // A reader that set the pipe non-blocking is slow, not gone.
            pollfd p = {tracefd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else if (!(n < 0 && errno == EINTR)) {
            tracefd = -1;
        }
    }
}

void tracesource(CGEventSourceStateID state, int64_t t) {
    if (!tracing()) return;
    line l;
    l.put("source state=");
    l.num((int32_t)state);
    stamp(l, t);
    emit(l);
}

void tracetrust(bool prompt, int64_t t) {
    if (!tracing()) return;
    line l;
    l.put(prompt ? "trust prompt=1" : "trust prompt=0");
    stamp(l, t);
    emit(l);
}

void tracepost(const standin_event& ev, CGEventTapLocation tap, int64_t t) {
    if (!tracing()) return;
    line l;
    eventof(l, ev, tap);
    stamp(l, t);
    emit(l);
}

std::string standin_line(const standin_event& ev, CGEventTapLocation tap, int64_t t) {
    line l;
    eventof(l, ev, tap);
    stamp(l, t);
    return std::string(l.data(), l.size());
}
