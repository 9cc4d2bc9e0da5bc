#include "synth/state.h"
#include "tests/fixture.h"
#include "tests/traceline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/time.h>

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// "RET" stands for a line feed typed as Return; anything else is the text of one key-0 pair.
std::vector<std::string> expect(const std::vector<std::string>& pieces) {
    std::vector<std::string> out;
    for (const std::string& p : pieces) {
        if (p == "RET") {
            out.push_back(keyline(10, 36, true));
            out.push_back(keyline(11, 36, false));
            continue;
        }
        out.push_back(keyline(10, 0, true, p));
        out.push_back(keyline(11, 0, false, p));
        out.push_back("pause 4000");
    }
    return out;
}

std::string units(const std::string& u, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += (out.empty() ? "" : ",") + u;
    return out;
}

struct typecase {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
};

const std::string acute = "\xcc\x81";            // U+0301, two bytes, one unit
const std::string selector = "\xf3\xa0\x84\x80"; // U+E0100, an extending mark of two units

const typecase cases[] = {
    {"ascii", "hi", {"0068", "0069"}},
    {"space", "a b", {"0061", "0020", "0062"}},
    {"line feed between letters", "a\nb", {"0061", "RET", "0062"}},
    {"CR LF is one character", "a\r\nb", {"0061", "000d,000a", "0062"}},
    {"bare CR", "a\rb", {"0061", "000d", "0062"}},
    {"CR before CR LF", "\r\r\n", {"000d", "000d,000a"}},
    {"line feed then CR", "\n\r", {"RET", "000d"}},
    {"two line feeds", "\n\n", {"RET", "RET"}},
    {"a mark after a line feed is its own character", "\n" + acute, {"RET", "0301"}},
    {"outside the BMP", "\xf0\x9f\x98\x80", {"d83d,de00"}},
    {"letter with combining marks", "e" + acute + "\xcc\xa3x", {"0065,0301,0323", "0078"}},
    {"emoji ZWJ sequence",
     "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
     {"d83d,dc68,200d,d83d,dc69,200d,d83d,dc67"}},
    {"ZWJ sequence of 19 units goes whole",
     "\xf0\x9f\x91\xa8\xf0\x9f\x8f\xbb\xe2\x80\x8d\xf0\x9f\x91\xa9\xf0\x9f\x8f\xbb\xe2\x80\x8d"
     "\xf0\x9f\x91\xa7\xf0\x9f\x8f\xbb\xe2\x80\x8d\xf0\x9f\x91\xa6\xf0\x9f\x8f\xbb",
     {"d83d,dc68,d83c,dffb,200d,d83d,dc69,d83c,dffb,200d,d83d,dc67,d83c,dffb,200d,d83d,dc66,"
      "d83c,dffb"}},
    {"regional-indicator flags",
     "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa",
     {"d83c,ddeb,d83c,ddf7", "d83c,dde9,d83c,ddea"}},
    {"odd regional indicator stands alone",
     "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7\xf0\x9f\x87\xa9",
     {"d83c,ddeb,d83c,ddf7", "d83c,dde9"}},
    {"20 units go as one pair", "a" + repeat(acute, 19), {"0061," + units("0301", 19)}},
    {"21 units go as 20 and 1", "a" + repeat(acute, 20), {"0061," + units("0301", 19), "0301"}},
    {"41 units go as 20, 20 and 1",
     "a" + repeat(acute, 40),
     {"0061," + units("0301", 19), units("0301", 20), "0301"}},
    {"a piece never ends inside a surrogate pair",
     "a" + repeat(selector, 10),
     {"0061," + units("db40,dd00", 9), "db40,dd00"}},
    {"surrogate pairs over several pieces",
     "a" + repeat(selector, 20),
     {"0061," + units("db40,dd00", 9), units("db40,dd00", 10), "db40,dd00"}},
    {"a split cluster is followed by the next one",
     "a" + repeat(acute, 20) + "b\n",
     {"0061," + units("0301", 19), "0301", "0062", "RET"}},
    {"leading byte-order mark dropped", "\xef\xbb\xbfhi", {"0068", "0069"}},
    {"later byte-order mark typed",
     "a\xef\xbb\xbf"
     "b",
     {"0061", "feff", "0062"}},
    {"only the first of two marks dropped", "\xef\xbb\xbf\xef\xbb\xbf", {"feff"}},
    {"a lone byte-order mark types nothing", "\xef\xbb\xbf", {}},
    {"mark before a line feed", "\xef\xbb\xbf\n", {"RET"}},
    {"NUL is typed", std::string("a\0b", 3), {"0061", "0000", "0062"}},
    {"ill-formed UTF-8 types nothing at all", "ab\xc0\x80", {}},
    {"surrogate types nothing", "a\xed\xa0\x80", {}},
    {"truncated sequence types nothing", "abc\xe2\x82", {}},
};

TEST(Type, PostsThePairsOfEachText) {
    for (const typecase& c : cases) {
        fresh();
        feed("t " + encode64(c.text));
        EXPECT_EQ(events(), expect(c.pieces)) << c.name;
        EXPECT_EQ(liveobjects(), 0) << c.name;
    }
}

TEST(Type, RefusedTokensTypeNothing) {
    const char* tokens[] = {"aGk",    "aGk==", "aG=k", "aGk=aGk=", "aGk=\t",
                            "aGk=\r", "a-k=",  "a_k=", "!!!!",     "aGk=====",
                            "/w==",   "gA==",  "wIA=", "7aCA",     "9JCAgA=="};
    for (const char* tok : tokens) {
        fresh();
        feed(std::string("t ") + tok);
        EXPECT_EQ(events(), std::vector<std::string>{}) << tok;
    }
}

TEST(Type, TakesOnlyTheSecondToken) {
    fresh();
    feed("t aGk= YQ==");
    EXPECT_EQ(events(), expect({"0068", "0069"}));
    fresh();
    feed("t");
    EXPECT_EQ(events(), std::vector<std::string>{});
}

TEST(Type, SetsNoFlagsAndLeavesThemWhileShiftIsHeld) {
    fresh();
    feed("k 56 1\nt " + encode64("a\nb") + "\nk 0 1");
    std::vector<std::string> want = {keyline(12, 56, true, "-", "0x20000")};
    for (const std::string& line : expect({"0061", "RET", "0062"})) want.push_back(line);
    want.push_back(keyline(10, 0, true, "-", "0x20000"));
    EXPECT_EQ(events(), want);
    EXPECT_EQ(flags, (CGEventFlags)0x20000);
}

TEST(Type, NullCreationStillPostsTheKeyUpAndPauses) {
    fresh();
    failnext(1);
    feed("t aGk=");
    std::vector<std::string> want = {keyline(11, 0, false, "0068"), "pause 4000",
                                     keyline(10, 0, true, "0069"), keyline(11, 0, false, "0069"),
                                     "pause 4000"};
    EXPECT_EQ(events(), want);

    fresh();
    failnext(2);
    feed("t aGk=");
    want = {"pause 4000", keyline(10, 0, true, "0069"), keyline(11, 0, false, "0069"),
            "pause 4000"};
    EXPECT_EQ(events(), want);

    fresh();
    failnext(1);
    feed("t " + encode64("\na"));
    want = {keyline(11, 36, false), keyline(10, 0, true, "0061"), keyline(11, 0, false, "0061"),
            "pause 4000"};
    EXPECT_EQ(events(), want);
    EXPECT_EQ(liveobjects(), 0);
}

// Walks the record of a typed text: every key-up of key 0 is followed by a pause, and nothing
// comes sooner than 4000 microseconds after it; a key-up of Return is followed by no pause.
void checkpace(const std::string& text) {
    const std::vector<watchentry>& p = watched();
    size_t chars = 0, returns = 0;
    for (size_t i = 0; i < p.size(); i++) {
        if (p[i].pause || p[i].ev.down) continue;
        bool last = i + 1 == p.size();
        if (p[i].ev.code == 36) {
            returns++;
            EXPECT_TRUE(last || !p[i + 1].pause) << text << " at " << i;
            continue;
        }
        chars++;
        ASSERT_FALSE(last) << text;
        EXPECT_TRUE(p[i + 1].pause) << text << " at " << i;
        EXPECT_GE(p[i + 1].t - p[i].t, 4000) << text << " at " << i;
        if (i + 2 < p.size()) {
            EXPECT_GE(p[i + 2].t - p[i].t, 4000) << text << " at " << i;
        }
    }
    EXPECT_GT(chars, 0u);
    EXPECT_EQ(returns, (size_t)std::count(text.begin(), text.end(), '\n'));
}

TEST(Type, PausesAreNeverShorterThanAsked) {
    fresh();
    std::string text = "ab\ncd\n\ne\xf0\x9f\x98\x80"
                       "f" +
                       repeat(acute, 25);
    feed("t " + encode64(text));
    checkpace(text);
}

int alarms;
void onalarm(int) {
    alarms++;
}

// A signal cuts the sleep short; the pause must sleep on for the time that is left.
TEST(Type, PausesOutlastInterruptingSignals) {
    struct sigaction sa = {}, old = {};
    sa.sa_handler = onalarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: each signal interrupts the sleep
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    itimerval every = {{0, 700}, {0, 700}}, off = {};
    alarms = 0;
    fresh();
    setitimer(ITIMER_REAL, &every, nullptr);
    std::string text = "abcdef";
    feed("t " + encode64(text));
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_GT(alarms, 6);
    checkpace(text);
}

struct traced {
    std::string line; // without its time field
    long long t;
};

std::vector<traced> timed(const std::string& trace) {
    std::vector<traced> out;
    for (size_t i = 0; i < trace.size();) {
        size_t nl = trace.find('\n', i);
        if (nl == std::string::npos) nl = trace.size();
        std::string line = trace.substr(i, nl - i);
        size_t at = line.rfind(" t=");
        out.push_back({std::string(untimed(line)),
                       at == std::string::npos ? -1 : std::stoll(line.substr(at + 3))});
        i = nl + 1;
    }
    return out;
}

TEST(Type, NextCommandComesAfterTheLastPause) {
    outcome o = launch("t " + encode64("ab\n") + "\nw 1\nt " + encode64("\xff") + "\nt " +
                       encode64("c") + "\r\nh -1\n");
    quiet(o);
    std::vector<std::string> want = {"source state=1", "trust prompt=1"};
    for (const std::string& line : expect({"0061", "0062", "RET"}))
        if (line.rfind("pause", 0) != 0) want.push_back(line);
    want.push_back(scrollline(1, "1"));
    want.push_back(keyline(10, 0, true, "0063"));
    want.push_back(keyline(11, 0, false, "0063"));
    want.push_back(scrollline(2, "0", "-1"));
    std::vector<traced> got = timed(o.trace);
    std::vector<std::string> plain;
    for (const traced& g : got) plain.push_back(g.line);
    ASSERT_EQ(plain, want);
    // a's key-up, then b's down after the pause; b's key-up, then Return and the scroll after it.
    EXPECT_GE(got[4].t - got[3].t, 4000);
    EXPECT_GE(got[6].t - got[5].t, 4000);
    EXPECT_GE(got[8].t - got[5].t, 4000);
    EXPECT_GE(got[11].t - got[10].t, 4000);
}

} // namespace
