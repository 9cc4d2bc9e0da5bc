// The trace writes most coordinates with digits of its own making rather than the library's;
// they must be exactly what printf's "%.17g" prints, above all where that rounding is hardest:
// exact ties, carries into a new digit, and the edges of the range it covers.
#include "platform/standin/standin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::string printed(double x, double y) {
    char buf[128];
    snprintf(buf, sizeof buf, "mouse type=5 x=%.17g y=%.17g button=0 flags=unset tap=0 t=0", x, y);
    return buf;
}

std::string traced(double x, double y) {
    standin_event ev = {};
    ev.kind = standin_mouse;
    ev.type = kCGEventMouseMoved;
    ev.loc = {x, y};
    return standin_line(ev, kCGHIDEventTap, 0);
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

std::vector<double> cases() {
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

TEST(Coordinates, TracedAsPrintfWritesThem) {
    std::vector<double> v = cases();
    int wrong = 0;
    for (size_t i = 0; i + 1 < v.size() && wrong < 10; i += 2) {
        for (int sign = 0; sign < 2; sign++) {
            double x = sign ? -v[i] : v[i], y = sign ? v[i + 1] : -v[i + 1];
            std::string want = printed(x, y), got = traced(x, y);
            if (got != want) wrong++;
            EXPECT_EQ(got, want) << "x=" << std::hexfloat << x << " y=" << y;
        }
    }
}

} // namespace
