// Short decimals are converted without strtod (see parse.cc); they must still come out as the
// very double strtod gives, bit for bit, on both sides of where that shortcut stops applying.
#include "tests/plain.h"
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void same(const std::string& t) {
    std::optional<double> got = parseDouble(t);
    char* end;
    double want = strtod(t.c_str(), &end);
    ASSERT_EQ(end, t.c_str() + t.size()) << t;
    ASSERT_TRUE(got) << t;
    ASSERT_EQ(bits(*got), bits(want)) << t;
}

TEST(Decimals, EdgesOfTheShortcut) {
    const char* const tokens[] = {
        "0", "-0", "+0", "-0.000", ".5", "5.", "-.5", "007.250",
        // The integer of the digits at 2^53 and just past it.
        "9007199254740992", "9007199254740993", "900719925474099.3", "-9.007199254740993",
        "0.9007199254740992", "0.9007199254740993", "18014398509481985",
        // Up to 22 digits after the point, and past that.
        "1.0000000000000000000001", "0.0000000000000000000001", "0.00000000000000000000001",
        "1.5000000000000000000000", "1.50000000000000000000000", "123456.0000000000000000789",
        // Quotients that are not exact and have to round.
        "0.1", "0.2", "0.3", "2.675", "1501.40", "1390.346", "-0.000001", "4503599627370495.5",
        "4503599627370496.5", "8.0000000000000011", "0.30000000000000004"};
    for (const char* t : tokens) same(t);
}

TEST(Decimals, MalformedShortTokensStillFail) {
    const char* const tokens[] = {"",    "-",  "+",   ".",  "-.", "1.2.3", "..1",
                                  "1..", "1-", "12a", " 1", "1 ", "0x"};
    for (const char* t : tokens) EXPECT_FALSE(parseDouble(t)) << t;
}

} // namespace
