// The trace writer formats numbers itself; what it prints must be what printf prints for the
// same values, which is how the trace's format is written down.
#include "platform/quartz/traceline.h"
#include "tests/fixture.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

double frombits(uint64_t b) {
    double d;
    memcpy(&d, &b, sizeof d);
    return d;
}

// The value of field name= in a trace line.
std::string field(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "(no " + name + "=)";
    at += name.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

std::string printed(const char* fmt, double v) {
    char buf[64];
    snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

qevent mouseat(double x, double y) {
    qevent ev = {};
    ev.kind = qmouse;
    ev.type = kCGEventMouseMoved;
    ev.loc = {x, y};
    return ev;
}

std::vector<double> doubles() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v = {0.0,
                             -0.0,
                             inf,
                             -inf,
                             std::nan(""),
                             -std::nan(""),
                             frombits(0x7ff0000000000001), // signalling-NaN bits
                             frombits(0xfff8000000000000),
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(),
                             frombits(0x000fffffffffffff), // largest subnormal
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             1e300,
                             -1e300,
                             1e-300,
                             1e16,
                             1e17,
                             123456789012345678.0,
                             9007199254740993.0,
                             0.1,
                             0.5,
                             -3.5,
                             100,
                             1e-5,
                             1e-4,
                             0.30000000000000004};
    std::mt19937_64 rng(17);
    for (int i = 0; i < 100000; i++) v.push_back(frombits(rng()));
    for (int i = 0; i < 50000; i++) v.push_back((double)(int64_t)(rng() >> (rng() % 64)));
    // Short decimals as commands carry them, and the same over powers of ten.
    for (int i = 0; i < 50000; i++) {
        double d = (double)(int64_t)(rng() % 2000001 - 1000000) / std::pow(10.0, rng() % 8);
        v.push_back(d * std::pow(10.0, (double)(int)(rng() % 41) - 20));
    }
    return v;
}

TEST(TraceFormat, CoordinatesArePrintedAsPrintfPrintsThem) {
    std::vector<double> v = doubles();
    size_t wrong = 0;
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        std::string line = eventline(mouseat(v[i], v[i + 1]), kCGHIDEventTap, 0);
        std::string wx = printed("%.17g", v[i]), wy = printed("%.17g", v[i + 1]);
        if (field(line, "x") == wx && field(line, "y") == wy) continue;
        if (++wrong <= 10) ADD_FAILURE() << line << "\n  printf: x=" << wx << " y=" << wy;
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(TraceFormat, FlagsAreHexAsPrintfWritesThem) {
    std::mt19937_64 rng(5);
    std::vector<uint64_t> masks = {0, 1, 0x20000, 0x120000, 0xffffffffffffffff, 0x8000000000000000};
    for (int i = 0; i < 10000; i++) masks.push_back(rng() >> (rng() % 64));
    for (uint64_t f : masks) {
        qevent ev = mouseat(1, 2);
        ev.hasflags = true;
        ev.flags = f;
        char want[32];
        snprintf(want, sizeof want, "0x%" PRIx64, f);
        ASSERT_EQ(field(eventline(ev, kCGHIDEventTap, 0), "flags"), want);
    }
}

TEST(TraceFormat, TextUnitsAreFourHexDigitsAsPrintfWritesThem) {
    qevent ev = {};
    ev.kind = qkey;
    ev.type = kCGEventKeyDown;
    ev.hastext = true;
    std::string want;
    for (unsigned u = 0; u <= 0xffff; u++) {
        ev.text.push_back((UniChar)u);
        char unit[8];
        snprintf(unit, sizeof unit, u ? ",%04x" : "%04x", u);
        want += unit;
    }
    EXPECT_EQ(field(eventline(ev, kCGHIDEventTap, 0), "text"), want);
    ev.text.clear();
    EXPECT_EQ(field(eventline(ev, kCGHIDEventTap, 0), "text"), "");
}

// Each value with its neighbours one and two steps either way.
void around(std::vector<double>& v, double x) {
    double lo = x, hi = x;
    v.push_back(x);
    for (int i = 0; i < 2; i++) {
        lo = std::nextafter(lo, -INFINITY);
        hi = std::nextafter(hi, INFINITY);
        v.push_back(lo);
        v.push_back(hi);
    }
}

// The digits the trace makes itself are hardest at exact ties, at carries into a new digit
// and at the edges of the range they cover.
std::vector<double> hardcases() {
    std::vector<double> v;
    // The range's edges, every power of ten inside it, and the carries of 9s into a new digit.
    for (int p = -6; p <= 18; p++) {
        around(v, std::pow(10.0, p));
        around(v, std::pow(10.0, p) * 0.99999999999999999);
        around(v, std::pow(10.0, p) * 9.9999999999999995);
    }
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 20000; i++) {
        // Exact ties at the 17th digit: a 16-digit integer plus a quarter has 18 digits ending
        // in 5, and scaled by a power of two it stays exact.
        double whole = std::floor(1e15 + unit(rng) * 1.25e15);
        double tie = whole + (i % 2 ? 0.25 : 0.75);
        v.push_back(std::ldexp(tie, -(int)(rng() % 60)));
        // Values spread evenly over the orders of magnitude, and decimals as commands give them.
        v.push_back(std::pow(10.0, -6 + 23 * unit(rng)));
        v.push_back(std::round(unit(rng) * 5e6) / 100);
        v.push_back(std::round(unit(rng) * 5e7) / 1000);
    }
    return v;
}

TEST(TraceFormat, HardCoordinatesArePrintedAsPrintfPrintsThem) {
    std::vector<double> v = hardcases();
    size_t wrong = 0;
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        for (int sign = 0; sign < 2; sign++) {
            double x = sign ? -v[i] : v[i], y = sign ? v[i + 1] : -v[i + 1];
            std::string line = eventline(mouseat(x, y), kCGHIDEventTap, 0);
            std::string wx = printed("%.17g", x), wy = printed("%.17g", y);
            if (field(line, "x") == wx && field(line, "y") == wy) continue;
            if (++wrong <= 10)
                ADD_FAILURE() << line << "\n  printf: x=" << wx << " y=" << wy << " ("
                              << std::hexfloat << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace
