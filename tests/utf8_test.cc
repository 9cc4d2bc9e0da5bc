#include "tests/plain.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct wellformed {
    std::string in;
    std::vector<char32_t> cps;
    std::vector<uint16_t> units;
};

// The first and last code point of each sequence length, and those around the surrogates.
const wellformed good[] = {
    {"", {}, {}},
    {std::string(1, '\0'), {0}, {0}},
    {"A", {0x41}, {0x41}},
    {"\x7f", {0x7f}, {0x7f}},
    {"\xc2\x80", {0x80}, {0x80}},
    {"\xdf\xbf", {0x7ff}, {0x7ff}},
    {"\xe0\xa0\x80", {0x800}, {0x800}},
    {"\xed\x9f\xbf", {0xd7ff}, {0xd7ff}},
    {"\xee\x80\x80", {0xe000}, {0xe000}},
    {"\xef\xbb\xbf", {0xfeff}, {0xfeff}},
    {"\xef\xbf\xbf", {0xffff}, {0xffff}},
    {"\xf0\x90\x80\x80", {0x10000}, {0xd800, 0xdc00}},
    {"\xf0\x9f\x98\x80", {0x1f600}, {0xd83d, 0xde00}},
    {"\xf4\x8f\xbf\xbf", {0x10ffff}, {0xdbff, 0xdfff}},
    {"h\xc3\xa9llo", {0x68, 0xe9, 0x6c, 0x6c, 0x6f}, {0x68, 0xe9, 0x6c, 0x6c, 0x6f}},
};

std::vector<char32_t> walk(const std::string& s, bool& ok) {
    std::vector<char32_t> cps;
    const unsigned char* p = (const unsigned char*)s.data();
    ok = true;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        size_t len = decode(p + i, s.size() - i, cp);
        if (!len) {
            ok = false;
            break;
        }
        cps.push_back(cp);
        i += len;
    }
    return cps;
}

TEST(Utf8, DecodesWellFormedText) {
    for (const wellformed& c : good) {
        bool ok;
        EXPECT_EQ(walk(c.in, ok), c.cps) << c.in;
        EXPECT_TRUE(ok) << c.in;
        EXPECT_TRUE(utf8ok(c.in)) << c.in;
        std::vector<uint16_t> units = {0x2a};
        utf16(c.in, units);
        units.erase(units.begin());
        EXPECT_EQ(units, c.units) << c.in;
    }
}

const std::string bad[] = {
    // Overlong forms.
    "\xc0\x80",
    "\xc1\xbf",
    "\xe0\x80\x80",
    "\xe0\x9f\xbf",
    "\xf0\x80\x80\x80",
    "\xf0\x8f\xbf\xbf",
    "\xc0\xaf",
    // Surrogates, alone and paired as a 16-bit encoder would write them.
    "\xed\xa0\x80",
    "\xed\xaf\xbf",
    "\xed\xb0\x80",
    "\xed\xbf\xbf",
    "\xed\xa0\xbd\xed\xb8\x80",
    // Past U+10FFFF, and the lead bytes of forms longer than four bytes.
    "\xf4\x90\x80\x80",
    "\xf4\xbf\xbf\xbf",
    "\xf5\x80\x80\x80",
    "\xf7\xbf\xbf\xbf",
    "\xf8\x88\x80\x80\x80",
    "\xfc\x84\x80\x80\x80\x80",
    "\xfe",
    "\xff",
    // Stray continuation bytes.
    "\x80",
    "\xbf",
    "a\x80",
    "\x80"
    "a",
    "\xc2\x80\x80",
    "\xe0\xa0\x80\xbf",
    // Truncated sequences, at the end and before a following character.
    "\xc2",
    "\xe0\xa0",
    "\xe2\x82",
    "\xf0\x90\x80",
    "\xf4\x8f\xbf",
    "\xc2"
    "a",
    "\xe2\x82"
    "a",
    "\xf0\x9f\x98"
    "a",
    "abc\xf0\x9f\x98",
    // A lead byte followed by another lead byte.
    "\xc2\xc2\x80",
    "\xe2\xe2\x82\xac",
};

TEST(Utf8, RefusesIllFormedText) {
    for (const std::string& s : bad) {
        bool ok;
        walk(s, ok);
        EXPECT_FALSE(ok) << s;
        EXPECT_FALSE(utf8ok(s)) << s;
        EXPECT_FALSE(utf8ok("ok " + s + " ok")) << s;
    }
}

// The decoder reads only the n bytes it is given: a sequence cut short by n is truncated even
// when the bytes after it would complete it.
TEST(Utf8, DecodeStopsAtTheGivenLength) {
    const unsigned char euro[] = {0xe2, 0x82, 0xac};
    char32_t cp = 0;
    EXPECT_EQ(decode(euro, 3, cp), 3u);
    EXPECT_EQ(cp, 0x20acu);
    EXPECT_EQ(decode(euro, 2, cp), 0u);
    EXPECT_EQ(decode(euro, 1, cp), 0u);
}

// The encoder writes what the decoder reads back, at each boundary between lengths.
TEST(Utf8, EncodesWhatItDecodes) {
    const char32_t edges[] = {0,      0x7f,   0x80,   0x7ff,   0x800,
                              0xd7ff, 0xe000, 0xffff, 0x10000, 0x10ffff};
    const size_t lengths[] = {1, 1, 2, 2, 3, 3, 3, 3, 4, 4};
    for (size_t i = 0; i < sizeof edges / sizeof edges[0]; i++) {
        std::string s;
        pututf8(edges[i], s);
        char32_t cp = 0xfffd;
        EXPECT_EQ(s.size(), lengths[i]) << std::hex << edges[i];
        EXPECT_EQ(decode((const unsigned char*)s.data(), s.size(), cp), lengths[i]);
        EXPECT_EQ(cp, edges[i]);
    }
}

std::vector<std::string> reference(int count) {
    std::string cmd = std::string("python3 '") + TESTS_DIR + "/reference_codecs.py' utf8 " +
                      std::to_string(count) + " 3629";
    return script(cmd);
}

template <class T> std::string hexlist(const std::vector<T>& v) {
    std::string s;
    char buf[16];
    for (size_t i = 0; i < v.size(); i++) {
        snprintf(buf, sizeof buf, i ? ",%x" : "%x", (unsigned)v[i]);
        s += buf;
    }
    return s.empty() ? "x" : s;
}

TEST(Utf8, AgreesWithReferenceDecoder) {
    const int count = 20000;
    std::vector<std::string> cases = reference(count);
    ASSERT_EQ(cases.size(), (size_t)count);
    int accepted = 0, refused = 0, faults = 0;
    for (const std::string& line : cases) {
        size_t sp = line.find(' ');
        ASSERT_NE(sp, std::string::npos) << line;
        std::string in = unhex(line.substr(1, sp - 1));
        std::string want = line.substr(sp + 1);
        bool ok;
        std::vector<char32_t> cps = walk(in, ok);
        std::string got = "bad";
        if (ok) {
            std::vector<uint16_t> units;
            utf16(in, units);
            got = "ok " + hexlist(cps) + " " + hexlist(units);
        }
        (want == "bad" ? refused : accepted)++;
        if (utf8ok(in) != ok || got != want) {
            if (faults++ < 20) ADD_FAILURE() << line.substr(0, sp) << ": ours " << got;
        }
    }
    EXPECT_EQ(faults, 0);
    EXPECT_GT(accepted, count / 10);
    EXPECT_GT(refused, count / 10);
}

} // namespace
