// The numeric parsers on any token. Integers are judged against their syntax and range worked out
// on the digits as text; doubles against a regular expression for each accepted form and the C
// library's strtod for the value.
#include "text/numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

static void expect(bool ok, const char* what, std::string_view t) {
    if (ok) return;
    fprintf(stderr, "numbers: %s for a token of %zu bytes\n", what, t.size());
    abort();
}

// The magnitude as written, without sign and leading zeros ("0" for zero); empty when t is not
// an optional sign followed by one or more digits.
static std::string magnitude(std::string_view t, bool& neg) {
    neg = !t.empty() && t[0] == '-';
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i == t.size()) return "";
    for (size_t j = i; j < t.size(); j++)
        if (t[j] < '0' || t[j] > '9') return "";
    while (i + 1 < t.size() && t[i] == '0') i++;
    return std::string(t.substr(i));
}

// True when the magnitude m is at most the decimal limit (both without leading zeros).
static bool within(const std::string& m, const std::string& limit) {
    return m.size() < limit.size() || (m.size() == limit.size() && m <= limit);
}

template <typename T>
static void integer(std::string_view t, std::optional<T> got, const char* max, const char* min) {
    bool neg;
    std::string m = magnitude(t, neg);
    bool fits = !m.empty() && within(m, neg ? min : max);
    expect(got.has_value() == fits, "integer accepted or refused wrongly", t);
    if (!got) return;
    std::string want = (neg && m != "0" ? "-" : "") + m;
    expect(std::to_string(*got) == want, "integer value", t);
}

static bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    uint64_t x, y;
    memcpy(&x, &a, sizeof x);
    memcpy(&y, &b, sizeof y);
    return x == y;
}

static bool form(const std::string& s) {
    static const std::regex forms[] = {
        std::regex(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)"),
        std::regex(R"([+-]?0[xX]([0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+)([pP][+-]?[0-9]+)?)"),
        std::regex(R"([+-]?[iI][nN][fF]([iI][nN][iI][tT][yY])?)"),
        std::regex(R"([+-]?[nN][aA][nN](\([0-9A-Za-z_]*\))?)"),
    };
    for (const std::regex& r : forms)
        if (std::regex_match(s, r)) return true;
    return false;
}

static void real(std::string_view t) {
    auto got = parseDouble(t);
    // Longer tokens would exhaust the recursive regular-expression matcher's stack.
    if (t.size() <= 200) {
        std::string s(t);
        expect(got.has_value() == form(s), "double accepted or refused wrongly", t);
        if (got) {
            char* end = nullptr;
            double want = strtod(s.c_str(), &end);
            expect(end == s.c_str() + s.size(), "strtod stopped early on an accepted token", t);
            expect(same(*got, want), "double value", t);
        }
    }
    std::string nul = std::string(t) + '\0';
    expect(!parseDouble(nul), "a NUL after a double was accepted", t);
    if (!got) return;
    // Letters may be of either case everywhere a double has them.
    std::string up(t);
    for (char& c : up)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    auto upper = parseDouble(up);
    expect(upper && same(*upper, *got), "upper case changed the double", t);
    if (t[0] != '+' && t[0] != '-') {
        auto minus = parseDouble("-" + std::string(t));
        expect(minus && same(*minus, -*got), "a minus sign did not negate", t);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view t((const char*)data, size);
    auto i64 = parseInt64(t);
    integer(t, i64, "9223372036854775807", "9223372036854775808");
    integer(t, parseInt32(t), "2147483647", "2147483648");
    real(t);
    // Every integer is a decimal number too, of the nearest double's value.
    if (i64) {
        auto d = parseDouble(t);
        expect(d && *d == (double)*i64, "integer as double", t);
        if (*i64 == 0) expect(std::signbit(*d) == (t[0] == '-'), "sign of zero", t);
    }
    return 0;
}
