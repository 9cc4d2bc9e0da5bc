#include "platform/quartz/digits.h"

#include <charconv>
#include <cmath>
#include <cstring>

__extension__ typedef unsigned __int128 u128;

struct tens128 {
    u128 p[22];
    constexpr tens128() : p() {
        p[0] = 1;
        for (int i = 1; i < 22; i++) p[i] = p[i - 1] * 10;
    }
};
static constexpr tens128 pow10s;

static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233"
                            "34353637383940414243444546474849505152535455565758596061626364656667"
                            "6869707172737475767778798081828384858687888990919293949596979899";

// Writes the eight decimal digits of u < 10^8, leading zeros included.
static void eight(uint32_t u, char* out) {
    uint32_t hi = u / 10000, lo = u % 10000;
    memcpy(out, pairs + 2 * (hi / 100), 2);
    memcpy(out + 2, pairs + 2 * (hi % 100), 2);
    memcpy(out + 4, pairs + 2 * (lo / 100), 2);
    memcpy(out + 6, pairs + 2 * (lo % 100), 2);
}

static int width(uint64_t v) {
    for (int n = 1;; n += 4, v /= 10000) {
        if (v < 10) return n;
        if (v < 100) return n + 1;
        if (v < 1000) return n + 2;
        if (v < 10000) return n + 3;
    }
}

// The digits of v, last first, ending at o; 32-bit division where it will do, which is
// cheaper.
template <typename T> static void pairsdown(T v, char* o) {
    for (; v >= 100; v /= 100) {
        o -= 2;
        memcpy(o, pairs + 2 * (v % 100), 2);
    }
    if (v >= 10)
        memcpy(o - 2, pairs + 2 * v, 2);
    else
        o[-1] = (char)('0' + v);
}

size_t decimal(uint64_t v, char* out) {
    int n = width(v);
    if (v <= UINT32_MAX)
        pairsdown((uint32_t)v, out + n);
    else
        pairsdown(v, out + n);
    return (size_t)n;
}

// Writes the sixteen decimal digits of u < 10^16, leading zeros included.
static void sixteen(uint64_t u, char* out) {
    eight((uint32_t)(u / 100000000), out);
    eight((uint32_t)(u % 100000000), out + 8);
}

// floor(log10 a) for a double a = m * 2^e2, m in [1, 2), or one less: log10 2 is 1233 / 4096
// to within 1e-5, and floor(e2 * log10 2) <= log10 a < that + 1.
static int tenguess(int e2) {
    return e2 >= 0 ? (e2 * 1233) >> 12 : -((-e2 * 1233 + 4095) >> 12);
}

// 10^-4 .. 10^15, the lowest not exact, which only the check after the guess need know.
static const double tens[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,
                              1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The 17 leading digits of v (1e-4 <= |v| < 1e16, its bits and magnitude a given) rounded to
// nearest, ties to even, as printf does, and through k the power of ten of the first: v is m * 2^-s
// exactly, so v * 10^(16 - k) is a 128-bit integer shifted right by s.
static uint64_t lead17(uint64_t bits, double a, int& k) {
    uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    int e = (int)((bits >> 52) & 0x7ff);
    int s = 1075 - e;                                               // from -1 up in this range
    const uint64_t lo = 10000000000000000, hi = 100000000000000000; // 10^16, 10^17
    k = tenguess(e - 1023);
    // One comparison settles the guess almost always; the loop below makes sure.
    if (k < 15 && a >= tens[k + 5]) k++;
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
    return q;
}

// %.17g of a v with 1e-4 <= |v| < 1e16, which it always writes without an exponent. Digits
// are moved in fixed-size blocks, past the length returned, rather than one at a time.
static size_t fixed17(double v, char* out) {
    uint64_t bits;
    memcpy(&bits, &v, sizeof bits);
    int k;
    uint64_t q = lead17(bits, std::fabs(v), k);
    char d[32];
    d[0] = (char)('0' + q / 10000000000000000);
    sixteen(q % 10000000000000000, d + 1);
    memset(d + 17, '0', sizeof d - 17);
    // The last digit kept: %g drops trailing zeros of the fraction, of which short decimals
    // have many.
    int last = memcmp(d + 9, "00000000", 8) == 0 ? 8 : 16;
    while (last > 0 && d[last] == '0') last--;
    char* o = out;
    if (bits >> 63) *o++ = '-';
    if (k < 0) {
        memcpy(o, "0.000", 5);
        o += 1 - k;
        memcpy(o, d, 17);
        return (size_t)(o - out) + (size_t)last + 1;
    }
    memcpy(o, d, 16);
    o += k + 1;
    if (last <= k) return (size_t)(o - out);
    *o++ = '.';
    memcpy(o, d + k + 1, 16);
    return (size_t)(o - out) + (size_t)(last - k);
}

size_t g17(double v, char* out) {
    double a = std::fabs(v);
    // Coordinates are mostly of a size that fixed17 writes, at a fraction of the general cost.
    if (a >= 1e-4 && a < 1e16) return fixed17(v, out);
    auto r = std::to_chars(out, out + 32, v, std::chars_format::general, 17);
    return (size_t)(r.ptr - out);
}
