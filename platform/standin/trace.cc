#include "platform/standin/trace.h"

#include "platform/clock.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// -2 until the first call looks at descriptor 3; -1 once the trace is off for good.
static int tracefd = -2;
static int64_t t0;

void traceopen() {
    if (tracefd != -2) return;
    t0 = nsnow() / 1000;
    int fl = fcntl(3, F_GETFL);
    bool writable = fl != -1 && ((fl & O_ACCMODE) == O_WRONLY || (fl & O_ACCMODE) == O_RDWR);
    tracefd = writable ? 3 : -1;
    // A reader that goes away must not take the program with it; a failed write ends the trace.
    if (writable) signal(SIGPIPE, SIG_IGN);
}

bool tracing() {
    return tracefd >= 0;
}

int64_t traceclock() {
    return nsnow() / 1000 - t0;
}

void standin_trace(int fd) {
    traceopen();
    tracefd = fd;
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
        for (size_t i = 0; i < len; i++) b[n + i] = s[i];
        n += len;
    }
    template <size_t N> void put(const char (&s)[N]) { put(s, N - 1); }
    template <typename T> void num(T v, int base = 10) {
        char d[24];
        auto r = std::to_chars(d, d + sizeof d, v, base);
        put(d, (size_t)(r.ptr - d));
    }
    // As printf's "%.17g" writes v; infinities and NaN as "inf", "-inf", "nan", "-nan".
    void real(double v) {
        char d[32];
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
