#include "text/numbers.h"

#include <cfloat>
#include <cstdlib>
#include <string>

// Accumulates toward the sign of the result so that the most negative value needs no
// positive counterpart. The bounds are template arguments so that dividing them, below, is
// done by the compiler rather than for every token or every digit.
template <int64_t lo, int64_t hi> static std::optional<int64_t> integer(std::string_view t) {
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    // A digit may follow only a value up to lim in magnitude, and one equal to lim only a digit
    // up to last.
    int64_t lim = neg ? lo / 10 : hi / 10;
    int last = (int)(neg ? -(lo % 10) : hi % 10);
    int64_t v = 0;
    for (; i < t.size(); i++) {
        char c = t[i];
        if (c < '0' || c > '9') return std::nullopt;
        int d = c - '0';
        if ((neg ? v < lim : v > lim) || (v == lim && d > last)) return std::nullopt;
        v = neg ? v * 10 - d : v * 10 + d;
    }
    return v;
}

std::optional<int64_t> parseInt64(std::string_view t) {
    return integer<INT64_MIN, INT64_MAX>(t);
}

std::optional<int32_t> parseInt32(std::string_view t) {
    auto v = integer<INT32_MIN, INT32_MAX>(t);
    if (!v) return std::nullopt;
    return (int32_t)*v;
}

static bool isdigit10(char c) {
    return c >= '0' && c <= '9';
}
static bool isxdigit16(char c) {
    return isdigit10(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
static char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// True when t continues at i with word, in either case.
static bool prefix(std::string_view t, size_t i, std::string_view word) {
    if (t.size() - i < word.size()) return false;
    for (size_t j = 0; j < word.size(); j++)
        if (lower(t[i + j]) != word[j]) return false;
    return true;
}

static bool same(std::string_view t, size_t i, std::string_view word) {
    return t.size() - i == word.size() && prefix(t, i, word);
}

// Digits with at most one ".", at least one digit; returns the index past them or 0.
static size_t mantissa(std::string_view t, size_t i, bool hex) {
    size_t digits = 0;
    bool dot = false;
    for (; i < t.size(); i++) {
        if (t[i] == '.' && !dot) {
            dot = true;
        } else if (hex ? isxdigit16(t[i]) : isdigit10(t[i])) {
            digits++;
        } else {
            break;
        }
    }
    return digits ? i : 0;
}

// An exponent marker, an optional sign and decimal digits, ending the token.
static bool exponent(std::string_view t, size_t i, char mark) {
    if (i == t.size()) return true;
    if (lower(t[i]) != mark) return false;
    i++;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) i++;
    if (i == t.size()) return false;
    for (; i < t.size(); i++)
        if (!isdigit10(t[i])) return false;
    return true;
}

static bool nanchars(std::string_view t, size_t i) {
    if (i == t.size()) return true;
    if (t[i] != '(' || t.back() != ')') return false;
    for (i++; i + 1 < t.size(); i++) {
        char c = t[i];
        if (!(isdigit10(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_')) return false;
    }
    return true;
}

// The token's syntax is checked here in full, so that strtod is only ever asked for a value
// and cannot accept more than the command syntax (leading white space, say) on its own terms.
static bool wellformed(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) i++;
    if (i == t.size()) return false;
    if (same(t, i, "inf") || same(t, i, "infinity")) return true;
    if (prefix(t, i, "nan")) return nanchars(t, i + 3);
    if (prefix(t, i, "0x")) {
        size_t end = mantissa(t, i + 2, true);
        return end && exponent(t, end, 'p');
    }
    size_t end = mantissa(t, i, false);
    return end && exponent(t, end, 'e');
}

// The powers of ten that a double holds exactly.
static const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digits from p on, added to w; returns where they end.
static const char* digitsto(const char* p, const char* end, uint64_t& w) {
    for (; p < end && isdigit10(*p); p++) w = w * 10 + (uint64_t)(*p - '0');
    return p;
}

// Coordinates are mostly short decimals such as "1501.40": digits with at most one "." and no
// exponent. With at most 15 digits such a value is an integer below 2^53 over an exact power
// of ten, and one IEEE division rounds that quotient to the nearest double, which is strtod's
// answer at a fraction of its cost. Returns false for every other token, well-formed or not,
// to be judged by the full syntax and left to strtod.
static bool quick(std::string_view t, double& v) {
    // Arithmetic in a wider format would round twice.
    if (FLT_EVAL_METHOD != 0) return false;
    const size_t most = 15;
    // A sign, the digits and a point.
    if (t.size() > most + 2) return false;
    const char *p = t.data(), *end = p + t.size();
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    uint64_t w = 0;
    const char* point = digitsto(p, end, w);
    size_t digits = (size_t)(point - p), frac = 0;
    if (point < end && *point == '.') {
        const char* after = digitsto(point + 1, end, w);
        frac = (size_t)(after - point - 1);
        p = after;
    } else {
        p = point;
    }
    digits += frac;
    if (p != end || !digits || digits > most) return false;
    v = (double)w / tens[frac];
    if (neg) v = -v;
    return true;
}

std::optional<double> parseDouble(std::string_view t) {
    double quickly;
    if (quick(t, quickly)) return quickly;
    if (!wellformed(t)) return std::nullopt;
    // strtod needs a terminated string; most tokens fit the stack.
    char small[64];
    std::string big;
    const char* s = small;
    if (t.size() < sizeof small) {
        t.copy(small, t.size());
        small[t.size()] = '\0';
    } else {
        big.assign(t);
        s = big.c_str();
    }
    char* end = nullptr;
    double v = strtod(s, &end);
    if (end != s + t.size()) return std::nullopt;
    return v;
}
