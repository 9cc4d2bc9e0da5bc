#include "tests/plain.h"
#include "text/graphemes.h"
#include "text/tokens.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::vector<std::string> split(const std::string& line, size_t max = (size_t)-1) {
    toks t;
    tokenize(line.data(), line.size(), t, max);
    std::vector<std::string> out;
    for (std::string_view v : t) {
        // Every token must view the line's own bytes.
        EXPECT_GE(v.data(), line.data());
        EXPECT_LE(v.data() + v.size(), line.data() + line.size());
        out.emplace_back(v);
    }
    return out;
}

struct tokcase {
    std::string line;
    std::vector<std::string> want;
};

const char* const acute = "\xcc\x81";       // U+0301 COMBINING ACUTE ACCENT (Extend)
const char* const zwj = "\xe2\x80\x8d";     // U+200D ZERO WIDTH JOINER
const char* const visarga = "\xe0\xa4\x83"; // U+0903 DEVANAGARI SIGN VISARGA (SpacingMark)
const char* const numsign = "\xd8\x80";     // U+0600 ARABIC NUMBER SIGN (Prepend)

std::string cat(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& p : parts) s += p;
    return s;
}

const std::vector<tokcase> asciicases = {
    {"m 1 2", {"m", "1", "2"}},
    {"m   1     2", {"m", "1", "2"}},
    {"   m 1 2", {"m", "1", "2"}},
    {"m 1 2   ", {"m", "1", "2"}},
    {"  m  1  2  ", {"m", "1", "2"}},
    {"", {}},
    {" ", {}},
    {"     ", {}},
    {"x", {"x"}},
    {" x ", {"x"}},
    {"m\t1\t2", {"m\t1\t2"}},
    {"m \t1 2", {"m", "\t1", "2"}},
    {"m 1 2\r", {"m", "1", "2\r"}},
    {"\r", {"\r"}},
    {"\r \r", {"\r", "\r"}},
    {"m\r1 2", {"m\r1", "2"}},
    {"\v\f", {"\v\f"}},
    {"a\0b c"s, {"a\0b"s, "c"}},
    {"\0 \0"s, {"\0"s, "\0"s}},
    {"\0\0"s, {"\0\0"s}},
    {" \0 "s, {"\0"s}},
    {"m 1 2 3 4", {"m", "1", "2", "3", "4"}},
};

const std::vector<tokcase> unicodecases = {
    {"m 1 \xc3\xa9", {"m", "1", "\xc3\xa9"}},
    {"\xc3\xa9  \xc3\xa9 ", {"\xc3\xa9", "\xc3\xa9"}},
    {"a \xf0\x9f\x98\x80 b", {"a", "\xf0\x9f\x98\x80", "b"}},
    // A space with a combining mark, ZWJ or spacing mark after it is one character, no separator.
    {cat({"a ", acute, "b"}), {cat({"a ", acute, "b"})}},
    {cat({"a ", zwj, "b"}), {cat({"a ", zwj, "b"})}},
    {cat({"a ", visarga, "b"}), {cat({"a ", visarga, "b"})}},
    {cat({"m ", acute, " 1 2"}), {cat({"m ", acute}), "1", "2"}},
    {cat({"m 1 ", acute, "2"}), {"m", cat({"1 ", acute, "2"})}},
    {cat({" ", acute}), {cat({" ", acute})}},
    {cat({"  ", acute}), {cat({" ", acute})}},
    {cat({acute, " x"}), {acute, "x"}},
    {cat({"a", acute, " b"}), {cat({"a", acute}), "b"}},
    {cat({"a ", acute, acute, " b"}), {cat({"a ", acute, acute}), "b"}},
    // A Prepend character takes the space after it into its own character.
    {cat({"a", numsign, " b"}), {cat({"a", numsign, " b"})}},
    {cat({"a", numsign, "  b"}), {cat({"a", numsign, " "}), "b"}},
    {cat({numsign, " "}), {cat({numsign, " "})}},
    {cat({"a ", numsign, "b"}), {"a", cat({numsign, "b"})}},
    // Invalid UTF-8 stays in its token byte for byte and never takes a space with it.
    {"\xff \xfe", {"\xff", "\xfe"}},
    {"m \xff 1", {"m", "\xff", "1"}},
    {"a\xc3 b", {"a\xc3", "b"}},
    {"a\xe2\x80 b", {"a\xe2\x80", "b"}},
    {"a\xf0\x9f\x98 b", {"a\xf0\x9f\x98", "b"}},
    {"\x80 \x80", {"\x80", "\x80"}},
    {"\xcc \x81", {"\xcc", "\x81"}},
    {" \x81", {"\x81"}},
    {"a\xc0\xa0"
     "b",
     {"a\xc0\xa0"
      "b"}},                                     // an overlong space is no space
    {"a\xed\xa0\x80 b", {"a\xed\xa0\x80", "b"}}, // an encoded surrogate
    {"\xff\xff  \xfe", {"\xff\xff", "\xfe"}},
    {"\xc3\xa9\xff \xff\xc3\xa9", {"\xc3\xa9\xff", "\xff\xc3\xa9"}},
    {"\xc3\xa9\0 \0"s, {"\xc3\xa9\0"s, "\0"s}},
    {"\xc3\xa9 a\0b"s, {"\xc3\xa9", "a\0b"s}},
    {"\xc3\xa9\t\xc3\xa9", {"\xc3\xa9\t\xc3\xa9"}},
    {"\xc3\xa9 2\r", {"\xc3\xa9", "2\r"}},
};

void check(const std::vector<tokcase>& cases) {
    for (const tokcase& c : cases) EXPECT_EQ(split(c.line), c.want) << shown(c.line);
}

TEST(Tokenize, AsciiLines) {
    check(asciicases);
}
TEST(Tokenize, UnicodeAndInvalidBytes) {
    check(unicodecases);
}

TEST(Tokenize, StopsAfterMaxTokens) {
    EXPECT_EQ(split("a b c d", 3), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(split("a  b", 1), (std::vector<std::string>{"a"}));
    EXPECT_EQ(split("\xc3\xa9 b c d", 2), (std::vector<std::string>{"\xc3\xa9", "b"}));
    EXPECT_EQ(split("\xc3\xa9 b", 5), (std::vector<std::string>{"\xc3\xa9", "b"}));
    // The space after the last token wanted may still belong to it.
    EXPECT_EQ(split("m 1 2 \xcc\x81", 3), (std::vector<std::string>{"m", "1", "2 \xcc\x81"}));
    EXPECT_EQ(split("m 1 2 \xcc\x81 3", 3), (std::vector<std::string>{"m", "1", "2 \xcc\x81"}));
    EXPECT_EQ(split("m 1 2  \xcc\x81", 3), (std::vector<std::string>{"m", "1", "2"}));
}

TEST(Tokenize, ClearsWhatTheLastLineLeft) {
    toks t;
    std::string a = "a b c", b = "   ";
    tokenize(a.data(), a.size(), t);
    tokenize(b.data(), b.size(), t);
    EXPECT_TRUE(t.empty());
}

// ASCII lines take a shortcut; the full walk must split the same bytes the same way. A
// trailing non-ASCII token forces the walk over everything before it.
TEST(Tokenize, AsciiShortcutAgreesWithTheFullWalk) {
    const char alphabet[] = {' ', ' ', ' ', 'a', 'b', '\t', '\r', '\0', '\x7f', '\x01'};
    std::mt19937 rng(7);
    for (int n = 0; n < 20000; n++) {
        std::string line;
        size_t len = rng() % 16;
        for (size_t i = 0; i < len; i++) line += alphabet[rng() % sizeof alphabet];
        std::vector<std::string> want = split(line);
        want.push_back("\xc3\xa9");
        ASSERT_EQ(split(line + " \xc3\xa9"), want) << shown(line);
    }
}

// GraphemeBreakTest.txt lines read "÷ 0020 × 0308 ÷	# comment": code points in hex, with a
// break (÷) or no break (×) between and around them.
struct breakcase {
    int lineno;
    std::string text;
    std::vector<size_t> ends; // byte offsets where clusters end
    std::string source;
};

bool parsebreak(const std::string& line, breakcase& c) {
    std::string body = line.substr(0, line.find('#'));
    std::istringstream in(body);
    std::string word;
    bool any = false;
    while (in >> word) {
        if (word == "\xc3\xb7") { // ÷
            if (any) c.ends.push_back(c.text.size());
        } else if (word == "\xc3\x97") { // ×
        } else {
            c.text += encode8(std::u32string(1, (char32_t)std::stoul(word, nullptr, 16)));
            any = true;
        }
    }
    return any;
}

// Unicode's own test file, of the Unicode version utf8proc implements (the build says where).
const char* const breaktests = GRAPHEME_BREAK_TEST;

TEST(Graphemes, EveryCaseOfUnicodesBreakTest) {
    std::ifstream in(breaktests);
    ASSERT_TRUE(in) << "cannot read " << breaktests
                    << ": on Debian install unicode-data (listed in .ci/packages)";
    std::vector<breakcase> cases;
    std::string line;
    for (int lineno = 1; std::getline(in, line); lineno++) {
        breakcase c{lineno, "", {}, line};
        if (parsebreak(line, c)) cases.push_back(c);
    }
    ASSERT_FALSE(cases.empty()) << breaktests << " holds no test cases";
    int wrong = 0;
    for (const breakcase& c : cases) {
        std::vector<size_t> got;
        for (size_t i = 0; i < c.text.size();) {
            size_t end = cluster(c.text.data(), c.text.size(), i);
            ASSERT_GT(end, i) << "line " << c.lineno;
            ASSERT_LE(end, c.text.size()) << "line " << c.lineno;
            got.push_back(end);
            i = end;
        }
        if (got != c.ends) {
            wrong++;
            ADD_FAILURE() << breaktests << " line " << c.lineno << ": " << c.source;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << cases.size() << " cases";
}

TEST(Graphemes, InvalidBytesAreCharactersOfTheirOwn) {
    struct {
        std::string text;
        std::vector<size_t> ends;
    } cases[] = {
        {"\xff", {1}},
        {"\xff\xfe", {1, 2}},
        {"a\x80", {1, 2}},
        {"\xc3", {1}},
        {"\xc3 ", {1, 2}},
        {"\xe2\x82", {1, 2}},
        {"\xc0\xa0", {1, 2}},
        {"\xed\xa0\x80", {1, 2, 3}},
        {"\xf4\x90\x80\x80", {1, 2, 3, 4}},
        {"\xc3\xa9\xff", {2, 3}},
        // Taken as U+FFFD, an invalid byte still takes a following combining mark.
        {"\xff\xcc\x81", {3}},
        {"\0\0"s, {1, 2}},
    };
    for (const auto& c : cases) {
        std::vector<size_t> got;
        for (size_t i = 0; i < c.text.size(); i = got.back())
            got.push_back(cluster(c.text.data(), c.text.size(), i));
        EXPECT_EQ(got, c.ends) << shown(c.text);
    }
}

} // namespace
