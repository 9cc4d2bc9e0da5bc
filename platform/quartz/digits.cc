#include "platform/quartz/digits.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

size_t g17(double v, char* out) {
    double a = std::fabs(v);
    // Coordinates are mostly of a size that fixed17 writes, at a fraction of the general cost.
    if (a >= 1e-4 && a < 1e16) return fixed17(v, out);
    auto r = std::to_chars(out, out + 32, v, std::chars_format::general, 17);
    return (size_t)(r.ptr - out);
}
