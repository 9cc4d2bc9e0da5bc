// The real program on input far beyond what other tests give it: one line of 200 MB, a million
// lines of mostly hostile bytes, and a million distinct buttons. Each must end with status 0 and
// nothing on standard output or standard error, and post exactly what its valid lines ask for.
#include "tests/fixture.h"
#include "tests/traceline.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

namespace {

// A line's click count, with the line's other text; -1 for a line without one.
int64_t clicksin(std::string_view line, std::string& others) {
    size_t at = line.find(" clicks=");
    if (at == std::string_view::npos || line.compare(0, 6, "mouse ") != 0) return -1;
    size_t end = line.find(' ', at + 1);
    std::string_view n = line.substr(at + 8, end - at - 8);
    others = std::string(line.substr(0, at)) + std::string(line.substr(end));
    int64_t v = 0;
    for (char c : n) {
        if (c < '0' || c > '9' || v > 1000000000) return -1;
        v = v * 10 + (c - '0');
    }
    return n.empty() ? -1 : v;
}

// The model keeps no clock, so it counts every press as quick: a machine that delays the
// program past the double-click interval starts a count again at 1. A count may come out
// lower than the model's, then, but never above it, and a single click is always exact.
bool sameclicks(std::string_view got, const std::string& want) {
    std::string a, b;
    int64_t g = clicksin(got, a), w = clicksin(want, b);
    return g >= 1 && w >= 1 && g <= w && a == b;
}

// Checks the trace against the lines expected of it, one by one as it arrives.
struct matcher {
    std::deque<std::string> want;
    size_t seen = 0, wrong = 0;
    linesplit split;

    bool take(const char* s, size_t n) {
        split.feed(s, n, [this](std::string_view line) {
            std::string_view got = untimed(line);
            std::string w = want.empty() ? "(nothing more)" : want.front();
            if (!want.empty()) want.pop_front();
            if (got != w && !sameclicks(got, w) && ++wrong <= 10)
                ADD_FAILURE() << "trace line " << seen << ": " << got << "\n  expected: " << w;
            seen++;
        });
        return true;
    }
    void finish() {
        EXPECT_EQ(split.part, "") << "the trace ends inside a line";
        EXPECT_EQ(wrong, 0u);
        EXPECT_TRUE(want.empty()) << want.size() << " expected lines missing, the first: "
                                  << (want.empty() ? "" : want.front());
    }
};

std::string mouseat(int type, double x, double y, int button, uint64_t flags, int64_t clicks = 0) {
    return mouseline(type, coord(x), coord(y), button, mask(flags), clicks);
}

const size_t size = 200u << 20;

TEST(Stress, LineOf200MB) {
    matcher m;
    m.want = {"source state=1", "trust prompt=1", mouseat(5, 1, 2, 0, 0),
              // A number of 200 million digits is beyond the double range: infinity.
              mouseat(5, 5, INFINITY, 0, 0), mouseat(5, 3, 4, 0, 0)};
    drive d;
    size_t sent = 0;
    d.more = [&sent](std::string& s) {
        if (sent == 0) s = "m 1 2\nm 5 ";
        if (sent >= size) {
            if (sent > size) return false;
            // Bytes that are no text, after the last token a move takes.
            s = " \xff";
            s += '\0';
            s += "\r tokens past the last are never read\nm 3 4\n";
            sent++;
            return true;
        }
        s.append(1 << 20, '7');
        sent += 1 << 20;
        return true;
    };
    d.traced = [&m](const char* s, size_t n) { return m.take(s, n); };
    quiet(spawn(d));
    m.finish();
}

// The program's behaviour, kept apart from its code: what each accepted command posts.
struct model {
    double x = 0, y = 0;
    bool left = false, right = false;
    uint64_t flags = 0;
    // The last press, by the button the platform sees, and each button's last count.
    int lastb = -1;
    double lastx = 0, lasty = 0;
    int64_t count = 0, counts[3] = {1, 1, 1};
    std::deque<std::string>* out;

    void move(double nx, double ny) {
        x = nx;
        y = ny;
        if (left)
            out->push_back(mouseat(6, x, y, 0, flags));
        else if (right)
            out->push_back(mouseat(7, x, y, 1, flags));
        else
            out->push_back(mouseat(5, x, y, 0, flags));
    }
    void button(int64_t n, bool press) {
        if (n == 0) left = press;
        if (n == 2) right = press;
        int type = n == 2 ? (press ? 3 : 4) : n == 1 ? (press ? 25 : 26) : (press ? 1 : 2);
        int b = n == 2 ? 1 : n == 1 ? 2 : 0;
        if (press) {
            bool next = lastb == b && std::fabs(x - lastx) <= 4 && std::fabs(y - lasty) <= 4;
            count = next ? count + 1 : 1;
            lastb = b;
            lastx = x;
            lasty = y;
            counts[b] = count;
        }
        out->push_back(mouseat(type, x, y, b, flags, counts[b]));
    }
    void scroll(int wheels, int32_t n) {
        out->push_back(scrollline(wheels, std::to_string(wheels == 1 ? n : 0),
                                  std::to_string(wheels == 2 ? n : 0)));
    }
    void key(int64_t code, bool isdown) {
        static const std::pair<int64_t, uint64_t> masks[] = {
            {55, 0x100000}, {54, 0x100000}, {56, 0x20000}, {60, 0x20000}, {58, 0x80000},
            {61, 0x80000},  {59, 0x40000},  {62, 0x40000}, {57, 0x10000}};
        unsigned type = isdown ? 10 : 11;
        bool known = false;
        for (const auto& [c, bit] : masks) {
            if (c != code) continue;
            known = true;
            type = 12;
            if (c == 57)
                flags ^= isdown ? bit : 0;
            else
                flags = isdown ? flags | bit : flags & ~bit;
        }
        if (!known && (code < 0 || code > 65535)) return;
        out->push_back(keyline((int)type, (int)code, isdown, "-", mask(flags)));
    }
    void typed(char c) {
        char unit[8];
        snprintf(unit, sizeof unit, "%04x", (unsigned)(unsigned char)c);
        out->push_back(keyline(10, 0, true, unit));
        out->push_back(keyline(11, 0, false, unit));
    }
};

// Writes each command a new way every time, and each hostile line so that it cannot be a command.
struct writer {
    std::mt19937_64 rng{1};
    model m;

    size_t below(size_t n) { return (size_t)(rng() % n); }
    bool chance(int percent) { return (int)below(100) < percent; }

    std::string real(double& v) {
        char buf[64];
        switch (below(4)) {
        case 0: {
            uint64_t bits = rng();
            memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v)) v = -0.0;
            snprintf(buf, sizeof buf, "%.17g", v);
            return buf;
        }
        case 1:
            v = (double)(int)below(4000) - 1000 + (double)below(100) / 4;
            snprintf(buf, sizeof buf, "%.2f", v);
            return buf;
        case 2:
            v = ldexp((double)below(1 << 20), (int)below(200) - 100);
            snprintf(buf, sizeof buf, "%a", v);
            return buf;
        default:
            v = chance(50) ? INFINITY : -INFINITY;
            return v > 0 ? "inf" : "-Infinity";
        }
    }

    std::string integer(int64_t v) {
        std::string s = std::to_string(v);
        if (v >= 0 && chance(20)) s = "+" + s;
        if (chance(10)) s.insert(s[0] == '+' || s[0] == '-' ? 1 : 0, "00");
        return s;
    }

    int64_t button() {
        size_t r = below(10);
        return r < 6 ? (int64_t)r % 3 : r < 8 ? 7 : (int64_t)rng();
    }

    int64_t keycode() {
        size_t r = below(10);
        return r < 5 ? 54 + (int64_t)below(10) : r < 9 ? (int64_t)below(128) : (int64_t)rng();
    }

    // A valid command and what it posts (into m when apply is set).
    std::string command(bool apply) {
        std::string s;
        switch (below(20)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            double x, y;
            s = "m " + real(x) + " " + real(y);
            if (apply) m.move(x, y);
            break;
        }
        case 5:
        case 6:
        case 7:
        case 8: {
            int64_t n = button();
            bool press = chance(50);
            s = std::string(press ? "d " : "u ") + integer(n);
            if (apply) m.button(n, press);
            break;
        }
        case 9:
        case 10:
        case 11: {
            int32_t n = (int32_t)rng();
            bool vertical = chance(50);
            s = std::string(vertical ? "w " : "h ") + integer(n);
            if (apply) m.scroll(vertical ? 1 : 2, n);
            break;
        }
        default: {
            int64_t code = keycode();
            size_t st = below(6);
            const char* states[] = {"1", "0", "2", "-1", "+1", "01"};
            s = "k " + integer(code) + " " + states[st];
            if (apply) m.key(code, st == 0 || st >= 4);
        }
        }
        if (chance(10)) s = "   " + s + "  ";
        if (chance(10)) {
            // Tokens past those a command takes are never looked at, whatever bytes they hold.
            s += " \x80\xff";
            s += '\0';
            s += "\r x";
        }
        return s;
    }

    std::string typing(bool apply) {
        static const char* texts[] = {"YQ==", "Yg==", "YWI="}; // a, b, ab
        size_t i = below(3);
        if (apply) {
            if (i != 1) m.typed('a');
            if (i != 0) m.typed('b');
        }
        return std::string("t ") + texts[i];
    }

    // A byte no number or Base64 text holds.
    char poison() {
        static const char set[] = {'\0', '\xff', ',', '\t', '#', '\xc3', '\r'};
        return set[below(sizeof set)];
    }

    std::string hostile() {
        switch (below(4)) {
        case 0: {
            // Random bytes, opening with one that no command letter is.
            static const char opening[] = "\x01\r\t\x80\xff\xcc\xe2xyzMDU#0";
            std::string s(1, opening[below(sizeof opening - 1)]);
            if (chance(10)) s[0] = '\0';
            size_t n = below(60);
            for (size_t i = 0; i < n; i++) {
                char c = chance(30) ? ' ' : (char)rng();
                s += c == '\n' ? ' ' : c;
            }
            return s;
        }
        case 1: {
            // A valid command with a poisoned argument.
            std::string s = command(false);
            size_t first = s.find_first_not_of(' ');
            size_t arg = s.find(' ', first);
            size_t end = s.find(' ', arg + 1);
            if (end == std::string::npos) end = s.size();
            size_t at = arg + 1 + below(end - arg);
            char p = poison();
            // A carriage return that ends the line would be dropped with the line feed.
            if (p == '\r' && at >= s.size()) p = '\0';
            s.insert(s.begin() + (long)at, p);
            return s;
        }
        case 2: {
            static const char* few[] = {"m 5",     "k 56", "d",      "u",     "w",      "h",
                                        "t",       "m",    "k",      "M 1 2", "mm 1 2", "d\t0",
                                        "m 1 2\r", "t YQ", "t /w==", "t YQ=="};
            std::string s = few[below(sizeof few / sizeof few[0])];
            if (s == "m 1 2\r") s += '\r';
            if (s == "t YQ==") s.insert(2, 1, '\0');
            return s;
        }
        default: {
            // A command letter joined to what follows by a NUL or bytes that are no text.
            std::string s = command(false);
            size_t first = s.find_first_not_of(' ');
            s.insert(first + 1, chance(50) ? std::string(1, '\0') : std::string("\xcc\x81"));
            return s;
        }
        }
    }

    std::string line() {
        size_t r = below(10000);
        std::string s = r < 1 ? typing(true) : r < 5000 ? command(true) : hostile();
        return s + (chance(10) ? "\r\n" : "\n");
    }
};

TEST(Stress, MillionHostileLines) {
    const int total = 1000000;
    matcher m;
    writer w;
    w.m.out = &m.want;
    m.want = {"source state=1", "trust prompt=1"};
    int made = 0;
    drive d;
    d.more = [&](std::string& s) {
        if (made == total) return false;
        for (int i = 0; i < 1000 && made < total - 1; i++, made++) s += w.line();
        if (made == total - 1) {
            // The last line has no line feed and is still handled.
            s += w.command(true);
            made++;
        }
        return true;
    };
    d.traced = [&m](const char* s, size_t n) { return m.take(s, n); };
    quiet(spawn(d));
    m.finish();
    EXPECT_GT(m.seen, 400000u);
}

// The peak memory of the program after pressing count distinct buttons, measured while it waits
// for more input, once the trace shows every press handled.
long presses(int count) {
    drive d;
    int next = 0;
    d.more = [&next, count](std::string& s) {
        for (int i = 0; i < 10000 && next < count; i++) s += "d " + std::to_string(++next) + "\n";
        return next < count;
    };
    size_t seen = 0;
    linesplit split;
    d.traced = [&](const char* s, size_t n) {
        split.feed(s, n, [&seen](std::string_view) { seen++; });
        return true;
    };
    d.handled = [&seen, count] { return seen == (size_t)count + 2; };
    long kb = -1;
    d.held = [&kb](pid_t pid) { kb = peakkb(pid); };
    d.noquarantine = true;
    quiet(spawn(d));
    return kb;
}

// ThreadSanitizer's shadow of the memory a run touches counts in its peak, and stays after
// the memory is freed: a long run touches more of it once, without growing.
#if defined(__SANITIZE_THREAD__)
const long slackkb = 4096;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
const long slackkb = 4096;
#else
const long slackkb = 1024;
#endif
#else
const long slackkb = 1024;
#endif

TEST(Stress, MillionDistinctButtonsTakeNoMoreMemoryThanTen) {
    long few = presses(10), many = presses(1000000);
    ASSERT_GT(few, 0);
    ASSERT_GT(many, 0);
    // The slack covers allocator and stdio pages touched once by a long run, not growth: a
    // million entries kept would take tens of megabytes.
    EXPECT_LE(many, few + slackkb)
        << "peak kB after 10 presses " << few << ", after 1000000 " << many;
}

} // namespace
