#include "tests/plain.h"
#include "text/base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct decoded {
    std::string in;
    std::string out;
};

// RFC 4648's own vectors, then the edges of each data length and every byte value.
const decoded good[] = {
    {"", ""},
    {"Zg==", "f"},
    {"Zm8=", "fo"},
    {"Zm9v", "foo"},
    {"Zm9vYg==", "foob"},
    {"Zm9vYmE=", "fooba"},
    {"Zm9vYmFy", "foobar"},
    {"AAAA", std::string(3, '\0')},
    {"AA==", std::string(1, '\0')},
    {"////", "\xff\xff\xff"},
    {"+/+/", "\xfb\xff\xbf"},
    {"aGk=", "hi"},
    // Bits below the last whole byte are dropped, whatever they hold.
    {"Zh==", "f"},
    {"Zm9=", "fo"},
};

TEST(Base64, DecodesCanonicalText) {
    for (const decoded& c : good) {
        std::string out = "stale";
        EXPECT_TRUE(unbase64(c.in, out)) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

// RFC 4648's vectors, and every byte value, through the encoder and back.
TEST(Base64, EncodesAsTheStandardDoes) {
    const decoded vectors[] = {{"", ""},
                               {"Zg==", "f"},
                               {"Zm8=", "fo"},
                               {"Zm9v", "foo"},
                               {"Zm9vYg==", "foob"},
                               {"Zm9vYmE=", "fooba"},
                               {"Zm9vYmFy", "foobar"}};
    for (const decoded& c : vectors) EXPECT_EQ(tobase64(c.out), c.in) << c.out;
    std::string all;
    for (int i = 0; i < 256; i++) all += (char)i;
    for (size_t n = 0; n <= 3; n++) {
        std::string out;
        ASSERT_TRUE(unbase64(tobase64(all.substr(n)), out)) << n;
        EXPECT_EQ(out, all.substr(n)) << n;
    }
}

TEST(Base64, DecodesAllByteValues) {
    std::string all;
    for (int i = 0; i < 256; i++) all += (char)i;
    // Encoded apart from the decoder, so the test does not lean on it for its expectation.
    std::string enc = encode64(all);
    std::string out;
    ASSERT_TRUE(unbase64(enc, out));
    EXPECT_EQ(out, all);
}

const std::string bad[] = {
    // Bytes outside the alphabet, wherever they stand.
    "Zm9v!A==",
    "Zm9v.A==",
    "*m9v",
    "Zm9\x80",
    "Zm9\xff",
    std::string("Zm\0v", 4),
    // White space and line breaks, also where a lax decoder would skip them.
    "Zm 9v",
    " Zm9v",
    "Zm9v ",
    "Zm9\tv",
    "Zm9v\n",
    "Zm9v\r",
    "Zm9v\r\n",
    "Zg==\n",
    "Zm9v\nZm9v",
    // The URL-safe alphabet.
    "-_-_",
    "Zm9-",
    "Zm9_",
    // Missing padding.
    "Zg",
    "Zg=",
    "Zm8",
    "Zm9vYg",
    "Zm9vYmE",
    "Z",
    // Surplus padding.
    "Zg===",
    "Zm8==",
    "Zm9v=",
    "Zm9v==",
    "Zm9v===",
    "Zm9v====",
    "Zg======",
    "=",
    "==",
    "===",
    "====",
    // Padding that does not end the text, or stands where data must be.
    "Zg==Zg==",
    "Zm=9",
    "Z=g=",
    "=Zm9",
    "Zm9v=Zg=",
    "Z===",
    "Zm9vZ===",
    "====Zm9v",
};

TEST(Base64, RefusesMalformedText) {
    for (const std::string& s : bad) {
        std::string out;
        EXPECT_FALSE(unbase64(s, out)) << "'" << s << "'";
    }
}

// Output of the reference script, one line a case.
std::vector<std::string> reference(const char* which, int count) {
    std::string cmd = std::string("python3 '") + TESTS_DIR + "/reference_codecs.py' " + which +
                      " " + std::to_string(count) + " 4648";
    return script(cmd);
}

bool inalphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Data characters and then one or more "=", but not the canonical form we take: the cases
// where the reference decoder is laxer than ours on purpose.
bool padrefusal(const std::string& s) {
    size_t data = s.find_last_not_of('=') + 1;
    if (s.find('=') == std::string::npos) return false;
    for (size_t i = 0; i < data; i++)
        if (!inalphabet(s[i])) return false;
    return !(s.size() % 4 == 0 && s.size() - data <= 2);
}

TEST(Base64, AgreesWithReferenceDecoder) {
    const int count = 20000;
    std::vector<std::string> cases = reference("base64", count);
    ASSERT_EQ(cases.size(), (size_t)count);
    int agreed = 0, refusedboth = 0, padding = 0, faults = 0;
    for (const std::string& line : cases) {
        size_t sp = line.find(' ');
        ASSERT_NE(sp, std::string::npos) << line;
        std::string in = unhex(line.substr(1, sp - 1));
        std::string want = line.substr(sp + 1);
        std::string out;
        bool ok = unbase64(in, out);
        if (want != "-" && ok) {
            EXPECT_EQ(out, unhex(want.substr(1))) << "'" << in << "'";
            agreed++;
        } else if (want == "-" && !ok) {
            refusedboth++;
        } else if (!ok && padrefusal(in)) {
            padding++;
        } else if (faults++ < 20) {
            ADD_FAILURE() << "'" << in << "' ours " << ok << ", reference " << want;
        }
    }
    EXPECT_EQ(faults, 0);
    // The generated set must reach each outcome, or the comparison shows little.
    EXPECT_GT(agreed, count / 10);
    EXPECT_GT(refusedboth, count / 10);
    EXPECT_GT(padding, 0);
}

} // namespace
