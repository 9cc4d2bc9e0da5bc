#include "tests/plain.h"
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

struct intcase {
    std::string token;
    bool ok;
    int64_t value;
};

const std::vector<intcase> int64cases = {
    {"0", true, 0},
    {"5", true, 5},
    {"+5", true, 5},
    {"-5", true, -5},
    {"-0", true, 0},
    {"+0", true, 0},
    {"007", true, 7},
    {"-007", true, -7},
    {"0000000000000000000000000000001", true, 1},
    {"9223372036854775807", true, INT64_MAX},
    {"+9223372036854775807", true, INT64_MAX},
    {"-9223372036854775807", true, -INT64_MAX},
    {"-9223372036854775808", true, INT64_MIN},
    {"00009223372036854775807", true, INT64_MAX},
    {"-00009223372036854775808", true, INT64_MIN},
    {"922337203685477580", true, 922337203685477580},
    {"9223372036854775808", false, 0},
    {"-9223372036854775809", false, 0},
    {"9223372036854775810", false, 0},
    {"92233720368547758070", false, 0},
    {"18446744073709551616", false, 0},
    {"99999999999999999999999999", false, 0},
    {"-99999999999999999999999999", false, 0},
    {"", false, 0},
    {"+", false, 0},
    {"-", false, 0},
    {"++1", false, 0},
    {"--1", false, 0},
    {"+-1", false, 0},
    {"-+1", false, 0},
    {"1+", false, 0},
    {"1-", false, 0},
    {"1.0", false, 0},
    {"1.", false, 0},
    {".1", false, 0},
    {"0x10", false, 0},
    {"0X10", false, 0},
    {"1e3", false, 0},
    {"1E3", false, 0},
    {"1,000", false, 0},
    {"1_000", false, 0},
    {"1'000", false, 0},
    {" 1", false, 0},
    {"1 ", false, 0},
    {"\t1", false, 0},
    {"1\r", false, 0},
    {"\n1", false, 0},
    {"a", false, 0},
    {"1a", false, 0},
    {"inf", false, 0},
    {"\xd9\xa3", false, 0},     // ARABIC-INDIC DIGIT THREE
    {"\xef\xbc\x91", false, 0}, // FULLWIDTH DIGIT ONE
    {"1\xff", false, 0},
    {"1\0"s, false, 0},
    {"\0"
     "1"s,
     false, 0},
    {"1\0"
     "2"s,
     false, 0},
    {"\0"s, false, 0},
};

TEST(ParseInt64, Table) {
    for (const intcase& c : int64cases) {
        std::optional<int64_t> v = parseInt64(c.token);
        ASSERT_EQ(v.has_value(), c.ok) << shown(c.token);
        if (c.ok) {
            EXPECT_EQ(*v, c.value) << shown(c.token);
        }
    }
}

TEST(ParseInt64, EveryValueNearTheEdgesOfTheRange) {
    // Values just inside the range parse back exactly; a digit more pushes them out.
    for (int64_t k = 0; k < 200; k++) {
        for (int64_t v : {INT64_MAX - k, INT64_MIN + k}) {
            std::string s = std::to_string(v);
            ASSERT_EQ(parseInt64(s), std::optional<int64_t>(v)) << s;
            ASSERT_FALSE(parseInt64(s + "0")) << s;
        }
    }
}

const std::vector<intcase> int32cases = {
    {"0", true, 0},
    {"+5", true, 5},
    {"-0", true, 0},
    {"007", true, 7},
    {"2147483647", true, INT32_MAX},
    {"+2147483647", true, INT32_MAX},
    {"-2147483648", true, INT32_MIN},
    {"-2147483647", true, -INT32_MAX},
    {"0002147483647", true, INT32_MAX},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"4294967295", false, 0},
    {"4294967296", false, 0},
    {"4294967298", false, 0}, // 2 once the high bits are dropped
    {"-4294967296", false, 0},
    {"9223372036854775807", false, 0},
    {"9223372036854775808", false, 0},
    {"", false, 0},
    {"+", false, 0},
    {"-", false, 0},
    {"1.5", false, 0},
    {"0x1", false, 0},
    {"1e3", false, 0},
    {" 3", false, 0},
    {"3\r", false, 0},
    {"3\0"s, false, 0},
};

TEST(ParseInt32, Table) {
    for (const intcase& c : int32cases) {
        std::optional<int32_t> v = parseInt32(c.token);
        ASSERT_EQ(v.has_value(), c.ok) << shown(c.token);
        if (c.ok) {
            EXPECT_EQ(*v, c.value) << shown(c.token);
        }
    }
}

struct dblcase {
    std::string token;
    double value;
};

// Expected values are the compiler's own conversions of the same literals, which are correctly
// rounded, and are compared bit for bit: the sign of zero and the last bit both count.
const std::vector<dblcase> decimals = {
    {"10", 10.0},
    {"-3.5", -3.5},
    {"+3.5", 3.5},
    {".5", 0.5},
    {"-.5", -0.5},
    {"5.", 5.0},
    {"0", 0.0},
    {"00", 0.0},
    {"007.50", 7.5},
    {"0.1", 0.1},
    {"0.2", 0.2},
    {"0.3", 0.3},
    {"1501.40", 1501.40},
    {"-1501.40", -1501.40},
    {"123456.789", 123456.789},
    {"3.14159265358979323846", 3.14159265358979323846},
    {"1e3", 1e3},
    {"1E3", 1e3},
    {"1e+3", 1e3},
    {"1e-3", 1e-3},
    {"1E-3", 1e-3},
    {"2.5e10", 2.5e10},
    {".5e1", 5.0},
    {"5.e-1", 0.5},
    {"1e0", 1.0},
    {"1e-0", 1.0},
    {"1e0000000000000000000003", 1e3},
    {"-1e300", -1e300},
    {"1e300", 1e300},
    // 2^53 is exact; 2^53 + 1 lies halfway and rounds to even; just above halfway rounds up.
    {"9007199254740992", 9007199254740992.0},
    {"9007199254740993", 9007199254740992.0},
    {"9007199254740995", 9007199254740996.0},
    {"9007199254740993.0000000001", 9007199254740994.0},
    {"900719925474099.3", 900719925474099.3},
    {"0.9007199254740993", 0.9007199254740993},
    {"1.0000000000000000000001", 1.0000000000000000000001},
    {"1.00000000000000000000001", 1.00000000000000000000001},
    {"0.0000000000000000000001", 1e-22},
    {"0.00000000000000000000001", 1e-23},
    {"1234567890123456789012345678901234567890", 1234567890123456789012345678901234567890.0},
    {"1.7976931348623157e308", 1.7976931348623157e308},
    {"2.2250738585072014e-308", 2.2250738585072014e-308},
    {"4.9406564584124654e-324", 4.9406564584124654e-324},
    {"2.4703282292062328e-324", 4.9406564584124654e-324},
    // Out of range: overflow gives infinity, underflow zero, each with the token's sign.
    {"1e309", HUGE_VAL},
    {"-1e309", -HUGE_VAL},
    {"1.7976931348623159e308", HUGE_VAL},
    {"1e99999999999999999999", HUGE_VAL},
    {"1e-400", 0.0},
    {"-1e-400", -0.0},
    {"2.4703282292062327e-324", 0.0},
    {"1e-99999999999999999999", 0.0},
    {"0e99999999", 0.0},
    {"-0", -0.0},
    {"+0", 0.0},
    {"-0.0", -0.0},
    {"-.0", -0.0},
    {"-0e5", -0.0},
    {"-0.000", -0.0},
};

const std::vector<dblcase> hexes = {
    {"0x1p4", 16.0},
    {"0X1P4", 16.0},
    {"0x1P+4", 16.0},
    {"0x1p-1", 0.5},
    {"-0x1p4", -16.0},
    {"+0x1p4", 16.0},
    {"0x10", 16.0},
    {"0xA", 10.0},
    {"0xa", 10.0},
    {"0xfF", 255.0},
    {"0x1e", 30.0},
    {"0x1.8", 1.5},
    {"0x.8", 0.5},
    {"0x1.", 1.0},
    {"0xa.8p1", 21.0},
    {"0x1.fffffffffffffp1023", 0x1.fffffffffffffp1023},
    {"0x1p-1022", 0x1p-1022},
    {"0x1p-1074", 0x1p-1074},
    {"0x0p0", 0.0},
    {"-0x0p0", -0.0},
    {"-0x0", -0.0},
    {"0x1p0000000000000000000000004", 16.0},
    // Exactly halfway between 1 and the next double rounds to even; a bit more rounds up.
    {"0x1.00000000000008p0", 1.0},
    {"0x1.000000000000080000001p0", 0x1.0000000000001p0},
    {"0x1.00000000000018p0", 0x1.0000000000002p0},
    {"0x1p1024", HUGE_VAL},
    {"-0x1p99999999999", -HUGE_VAL},
    {"0x1p-1075", 0.0},
    {"-0x1p-1076", -0.0},
};

const std::vector<dblcase> infinities = {
    {"inf", HUGE_VAL},      {"INF", HUGE_VAL},        {"Inf", HUGE_VAL},
    {"iNf", HUGE_VAL},      {"+inf", HUGE_VAL},       {"-inf", -HUGE_VAL},
    {"infinity", HUGE_VAL}, {"INFINITY", HUGE_VAL},   {"Infinity", HUGE_VAL},
    {"iNfInItY", HUGE_VAL}, {"-infinity", -HUGE_VAL}, {"+Infinity", HUGE_VAL},
};

void expectexact(const std::vector<dblcase>& cases) {
    for (const dblcase& c : cases) {
        std::optional<double> v = parseDouble(c.token);
        ASSERT_TRUE(v.has_value()) << shown(c.token);
        EXPECT_EQ(bits(*v), bits(c.value)) << shown(c.token) << " gave " << *v;
    }
}

TEST(ParseDouble, Decimal) {
    expectexact(decimals);
}
TEST(ParseDouble, Hexadecimal) {
    expectexact(hexes);
}
TEST(ParseDouble, Infinity) {
    expectexact(infinities);
}

TEST(ParseDouble, Nan) {
    for (const char* t : {"nan", "NaN", "NAN", "nAn", "+nan", "-nan", "nan()", "nan(0)", "nan(123)",
                          "nan(abc)", "NaN(_)", "nan(0x1f)", "nan(Abc_DEF_09)", "-NAN(x)"}) {
        std::optional<double> v = parseDouble(t);
        ASSERT_TRUE(v.has_value()) << t;
        EXPECT_TRUE(std::isnan(*v)) << t;
    }
}

TEST(ParseDouble, TokensLongerThanAnyStackCopy) {
    std::string zeros(300, '0');
    expectexact({
        {zeros + "1", 1.0},
        {"-" + zeros + "1.5", -1.5},
        {"0." + zeros + "1", 1e-301},
        {"1" + std::string(70, '0'), 1e70},
        {"0x" + zeros + "1p4", 16.0},
        {zeros + "1e" + zeros + "3", 1e3},
    });
    EXPECT_TRUE(std::isnan(*parseDouble("nan(" + std::string(200, 'a') + ")")));
    EXPECT_FALSE(parseDouble(zeros + "1x"));
    EXPECT_FALSE(parseDouble(zeros + "1\0"s));
    EXPECT_FALSE(parseDouble(zeros + " 1"));
}

const std::vector<std::string> baddoubles = {
    // The characters that fail at once when they start a token.
    "\t1",
    "\n1",
    "\v1",
    "\f1",
    "\r1",
    " 1",
    "\0"
    "1"s,
    " inf",
    "\tnan",
    // Further characters after a valid number.
    "1.5abc",
    "1,5",
    "1 ",
    "1\t",
    "1\r",
    "1\0"s,
    "1\0"
    "5"s,
    "1.5\0"
    "abc"s,
    "0x1p4\0"s,
    "inf\0"s,
    "nan\0"s,
    "1f",
    "1.0f",
    "1d",
    "1L",
    "1_000",
    "1'000",
    "١",
    "1\xd9\xab"
    "5",            // ARABIC DECIMAL SEPARATOR
    "\xef\xbc\x91", // FULLWIDTH DIGIT ONE
    "1\xff",
    "\xff",
    // Incomplete or malformed numbers.
    "",
    "+",
    "-",
    ".",
    "+.",
    "-.",
    "..5",
    "1..5",
    "1.5.",
    "1.2.3",
    "++1",
    "--1",
    "+-1",
    "-+1",
    "e3",
    "E3",
    ".e3",
    "1e",
    "1E",
    "1e+",
    "1e-",
    "1e+-3",
    "1e3.5",
    "1e3e3",
    "1ee3",
    "1e 3",
    "1p3",
    "1e0x3",
    "0x",
    "0X",
    "-0x",
    "0x.",
    "0x.p1",
    "0xp3",
    "0xg",
    "0x1p",
    "0x1p+",
    "0x1p-",
    "0x1pA",
    "0x1p1.5",
    "0x1p0x1",
    "0x1e+3",
    "0x1.8.8",
    "0x1P",
    "0xx1",
    "0b101",
    "x1",
    // Near misses of the named values.
    "in",
    "infin",
    "infinit",
    "infinityy",
    "inff",
    "infnity",
    "inf()",
    "infinity()",
    "i",
    "na",
    "nanx",
    "nann",
    "nan(",
    "nan)",
    "nan(a",
    "nan(a b)",
    "nan(-)",
    "nan(.)",
    "nan(+1)",
    "nan(()",
    "nan())",
    "nan()x",
    "nan(a)b",
    "nan(\xc3\xa9)",
    "nan(\0)"s,
    "++inf",
    "+-nan",
    "-+inf",
    "∞",
};

TEST(ParseDouble, Failures) {
    for (const std::string& t : baddoubles) EXPECT_FALSE(parseDouble(t)) << shown(t);
}

// Short decimals can be converted without strtod; compare that against strtod, which is
// correctly rounded, over many random tokens of the shapes commands carry and beyond them:
// up to 42 digits, far past the 22 after the point where the shortcut stops.
TEST(ParseDouble, AgreesWithCorrectRoundingOnManyDecimals) {
    std::mt19937_64 rng(12345);
    for (int n = 0; n < 200000; n++) {
        std::string t;
        if (rng() % 4 == 0) t += rng() % 2 ? '-' : '+';
        int digits = 1 + (int)(rng() % 42);
        int dot = (int)(rng() % (digits + 2)) - 1; // -1: no point
        for (int i = 0; i < digits; i++) {
            if (i == dot) t += '.';
            t += (char)('0' + rng() % 10);
        }
        if (dot == digits) t += '.';
        double want = strtod(t.c_str(), nullptr);
        std::optional<double> v = parseDouble(t);
        ASSERT_TRUE(v.has_value()) << t;
        ASSERT_EQ(bits(*v), bits(want)) << t;
    }
}

} // namespace
