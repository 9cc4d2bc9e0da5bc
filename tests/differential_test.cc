// The numeric parsers against tests/reference_numbers.py, which decides the syntax from a regular
// expression for each accepted form and the value from Python's own conversions, over many
// generated tokens: well-formed ones of every form, values at the edges of each range, and those
// same tokens broken by a byte inserted, dropped or changed.
#include "tests/plain.h"
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::mt19937_64 rng(20261218);

size_t below(size_t n) {
    return (size_t)(rng() % n);
}
bool chance(int percent) {
    return (int)below(100) < percent;
}

std::string digits(size_t n, const char* set = "0123456789") {
    std::string s;
    size_t k = strlen(set);
    for (size_t i = 0; i < n; i++) s += set[below(k)];
    return s;
}

std::string sign() {
    size_t r = below(4);
    return r == 0 ? "-" : r == 1 ? "+" : "";
}

// Either case for each letter.
std::string anycase(std::string s) {
    for (char& c : s)
        if (chance(50) && c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

size_t length() {
    size_t r = below(100);
    return r < 70 ? below(6) : r < 95 ? below(25) : below(400);
}

std::string exponent(char mark) {
    std::string e(1, chance(50) ? mark : (char)(mark - 'a' + 'A'));
    e += sign();
    size_t r = below(10);
    if (r < 6)
        e += std::to_string(below(mark == 'e' ? 330 : 1080));
    else if (r < 8)
        e += std::string(below(4), '0') + std::to_string(below(20));
    else
        e += digits(1 + below(25));
    return e;
}

std::string decimal() {
    std::string s = sign();
    std::string a = digits(length()), b = digits(length());
    if (chance(10)) a = std::string(below(30), '0') + a;
    if (a.empty() && b.empty()) a = "0";
    s += a;
    if (!b.empty() || chance(30)) s += "." + b;
    if (chance(40)) s += exponent('e');
    return s;
}

std::string hexadecimal() {
    std::string s = sign() + anycase("0x");
    const char* hex = "0123456789abcdefABCDEF";
    std::string a = digits(length(), hex), b = digits(length(), hex);
    if (a.empty() && b.empty()) a = "1";
    s += a;
    if (!b.empty() || chance(30)) s += "." + b;
    if (chance(60)) s += exponent('p');
    return s;
}

std::string word() {
    if (chance(50)) return sign() + anycase(chance(50) ? "inf" : "infinity");
    std::string s = sign() + anycase("nan");
    if (chance(60)) s += "(" + digits(below(8), "az09AZ_x") + ")";
    return s;
}

// A double's value written by printf, so that the token lies at or near a representable value
// (or the midpoint between two of them, written out exactly), at every scale.
std::string printed() {
    uint64_t bits = rng();
    if (chance(20)) bits &= 0x800fffffffffffffULL; // subnormal
    double v;
    memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) v = 1.5;
    char buf[1200];
    switch (below(5)) {
    case 0:
        snprintf(buf, sizeof buf, "%.17g", v);
        break;
    case 1:
        snprintf(buf, sizeof buf, "%.*g", (int)(1 + below(16)), v);
        break;
    case 2:
        snprintf(buf, sizeof buf, "%a", v);
        break;
    case 3:
        snprintf(buf, sizeof buf, "%.*e", (int)(15 + below(30)), v);
        break;
    default: {
        // The exact midpoint to the next double up: a tie that must round to even.
        long double mid = ((long double)v + (long double)std::nextafter(v, INFINITY)) / 2;
        snprintf(buf, sizeof buf, "%.1100Lg", mid);
    }
    }
    return buf;
}

std::string integer() {
    static const char* edges[] = {"9223372036854775807", "9223372036854775808", "2147483647",
                                  "2147483648", "0"};
    std::string s = sign();
    if (chance(50)) {
        // Near a range limit: the limit's own digits with the last few changed.
        std::string e = edges[below(5)];
        size_t keep = e.size() > 2 ? e.size() - below(3) : e.size();
        s += e.substr(0, keep) + digits(e.size() - keep);
    } else {
        s += digits(1 + length());
    }
    if (chance(10)) s.insert(s[0] == '+' || s[0] == '-' ? 1 : 0, std::string(below(25), '0'));
    return s;
}

// The token broken or bent: a byte inserted, dropped or replaced, or the token cut short.
std::string mutate(std::string s) {
    static const char set[] = "0123456789+-.eEpPxXiInNaAfFtTyY()_ ,\t\n\v\f\r\x01\x7f\x80\xff";
    size_t n = 1 + below(3);
    for (size_t k = 0; k < n; k++) {
        size_t at = s.empty() ? 0 : below(s.size() + 1);
        char c = chance(90) ? set[below(sizeof set - 1)] : (char)rng();
        if (chance(5)) c = '\0';
        switch (below(4)) {
        case 0:
            s.insert(s.begin() + at, c);
            break;
        case 1:
            if (at < s.size()) s.erase(at, 1);
            break;
        case 2:
            if (at < s.size()) s[at] = c;
            break;
        default:
            s.resize(at);
        }
    }
    return s;
}

std::string hexed(const std::string& s) {
    static const char* x = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += x[c >> 4];
        h += x[c & 15];
    }
    return h;
}

// Runs the reference over the tokens and returns its answers, one for each.
std::vector<std::string> reference(const std::vector<std::pair<char, std::string>>& tokens) {
    // Each test has a file of its own: ctest may run them side by side.
    std::string path = testing::TempDir() + "differential-XXXXXX";
    int fd = mkstemp(&path[0]);
    EXPECT_GE(fd, 0) << path;
    std::string text;
    for (const auto& [kind, tok] : tokens) text += kind + (" " + hexed(tok)) + "\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
    std::vector<std::string> out =
        script("python3 '" TESTS_DIR "/reference_numbers.py' '" + path + "'");
    remove(path.c_str());
    return out;
}

std::string answer(std::optional<double> v) {
    if (!v) return "fail";
    if (std::isnan(*v)) return "nan";
    uint64_t bits;
    memcpy(&bits, &*v, sizeof bits);
    char buf[24];
    snprintf(buf, sizeof buf, "%016" PRIx64, bits);
    return buf;
}

template <typename T> std::string answer(std::optional<T> v) {
    return v ? std::to_string(*v) : "fail";
}

void compare(const std::vector<std::pair<char, std::string>>& tokens) {
    std::vector<std::string> want = reference(tokens);
    ASSERT_EQ(want.size(), tokens.size()) << "the reference gave no answer for some tokens";
    size_t wrong = 0;
    for (size_t i = 0; i < tokens.size(); i++) {
        const std::string& t = tokens[i].second;
        std::string got = tokens[i].first == 'd'
                              ? answer(parseDouble(t))
                              : answer(parseInt64(t)) + " " + answer(parseInt32(t));
        if (got == want[i]) continue;
        if (++wrong <= 20)
            ADD_FAILURE() << "token " << shown(t).substr(0, 120) << ": parser " << got
                          << ", reference " << want[i];
    }
    EXPECT_EQ(wrong, 0u) << "of " << tokens.size() << " tokens";
}

TEST(Differential, DoublesMatchTheReference) {
    std::vector<std::pair<char, std::string>> tokens;
    for (int i = 0; i < 150000; i++) {
        size_t r = below(10);
        std::string t = r < 4 ? decimal() : r < 6 ? hexadecimal() : r < 7 ? word() : printed();
        if (chance(35)) t = mutate(t);
        tokens.push_back({'d', t});
    }
    // Every sign and spelling of zero, and the edges of the range, written out.
    for (const char* t : {"0",
                          "-0",
                          "+0",
                          "-0.0",
                          "-.0e5",
                          "-0x0p0",
                          "-0x.0p-99999999999999999999",
                          "0e999999",
                          "4.9406564584124654e-324",
                          "2.4703282292062327e-324",
                          "2.4703282292062328e-324",
                          "1.7976931348623157e308",
                          "1.7976931348623158e308",
                          "1.7976931348623159e308",
                          "0x1.fffffffffffff7p1023",
                          "0x1.fffffffffffff8p1023",
                          "0x1p-1075",
                          "0x1.0000000000001p-1075",
                          "0x1p99999999999999999999",
                          "-0x1p1024",
                          "9007199254740993",
                          "9007199254740993.0",
                          "-9007199254740995",
                          "1e23",
                          "8.589973e9",
                          "123456789012345678901234567890"})
        tokens.push_back({'d', t});
    compare(tokens);
}

TEST(Differential, IntegersMatchTheReference) {
    std::vector<std::pair<char, std::string>> tokens;
    for (int i = 0; i < 100000; i++) {
        std::string t = integer();
        if (chance(30)) t = mutate(t);
        tokens.push_back({'i', t});
    }
    for (const char* t :
         {"1_000", "\xd9\xa1", " 1", "1 ", "+-1", "--1", "0x10", "1e3", "1.0", "+", "-", "",
          "-9223372036854775809", "-2147483649", "00000000000000000000001"})
        tokens.push_back({'i', t});
    compare(tokens);
}

} // namespace
