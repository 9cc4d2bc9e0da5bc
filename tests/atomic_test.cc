// A line changes state only once all its arguments have parsed, and an event that cannot be
// created takes with it only its own posting, never the state change made before it.
#include "tests/fixture.h"
#include "tests/traceline.h"

#include "synth/state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace {

// The state a later command can observe: where the pointer is, which of the buttons that decide
// drags are held, and the modifier flags.
struct snap {
    double x, y;
    bool left, right;
    CGEventFlags flags;
};

bool held(int64_t n) {
    auto it = down.find(n);
    return it != down.end() && it->second;
}

snap now() {
    return {pos.x, pos.y, held(0), held(2), flags};
}

bool operator==(const snap& a, const snap& b) {
    // Bit patterns, so that -0 and 0 differ.
    return memcmp(&a.x, &b.x, sizeof a.x) == 0 && memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
           a.left == b.left && a.right == b.right && a.flags == b.flags;
}

std::ostream& operator<<(std::ostream& o, const snap& s) {
    return o << "pos=(" << s.x << "," << s.y << ") left=" << s.left << " right=" << s.right
             << " flags=0x" << std::hex << s.flags << std::dec;
}

// Pointer at (3, 4), button 0 held, shift and caps lock on: every kind of state is away from its
// start-up value, so a change to any of it shows.
void busy() {
    fresh();
    feed("m 3 4\nd 0\nk 56 1\nk 57 1");
    watchposts(true);
}

struct refused {
    const char* line;
};

class Refused : public testing::TestWithParam<refused> {};

TEST_P(Refused, ChangesNothingAndPostsNothing) {
    busy();
    snap before = now();
    feed(GetParam().line);
    EXPECT_EQ(now(), before);
    EXPECT_EQ(events(), std::vector<std::string>{});
    EXPECT_EQ(liveobjects(), 0);
}

// For the two-number commands the first number is good and the second fails; the others have
// only one argument to fail.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, Refused,
    testing::Values(refused{"m 10 x"}, refused{"m -0 1.5abc"}, refused{"m 10 \t20"},
                    refused{"m inf 1e"}, refused{"m 1 2\xff"}, refused{"k 56 x"},
                    refused{"k 57 1.0"}, refused{"k 58 +"}, refused{"k 0 9223372036854775808"},
                    refused{"m x 10"}, refused{"k x 1"}, refused{"d 0x0"}, refused{"d 2.0"},
                    refused{"u 0,"}, refused{"u -"}, refused{"w 1.5"}, refused{"h 2147483648"},
                    refused{"t ***"}, refused{"t /w=="}, refused{"t aGk=\r"}));

struct refusal {
    const char* before; // lines handled first, with every creation allowed
    int fail;           // creations refused for the line
    const char* line;
    snap after;
    std::vector<std::string> posted; // what the line still posts
};

class Refusal : public testing::TestWithParam<refusal> {};

const CGEventFlags shift = kCGEventFlagMaskShift, caps = kCGEventFlagMaskAlphaShift;

std::string typed(int down, const char* unit) {
    return keyline(down ? 10 : 11, 0, down != 0, unit);
}

TEST_P(Refusal, KeepsTheStateChangeBeforeTheEvent) {
    const refusal& c = GetParam();
    fresh();
    feed(c.before);
    watchposts(true);
    failnext(c.fail);
    feed(c.line);
    EXPECT_EQ(now(), c.after);
    EXPECT_EQ(events(), c.posted);
    EXPECT_EQ(liveobjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, Refusal,
    testing::Values(
        // The move is stored before its event is made.
        refusal{"d 2", 1, "m 10 -0", {10, -0.0, false, true, 0}, {}},
        // The press and release are recorded before theirs.
        refusal{"m 5 6", 1, "d 0", {5, 6, true, false, 0}, {}},
        refusal{"m 5 6", 1, "d 2", {5, 6, false, true, 0}, {}},
        refusal{"m 5 6\nd 0", 1, "u 0", {5, 6, false, false, 0}, {}},
        refusal{"d 0", 1, "d 7", {0, 0, true, false, 0}, {}},
        // A modifier's flag changes before its event is made; a plain key changes nothing.
        refusal{"", 1, "k 56 1", {0, 0, false, false, shift}, {}},
        refusal{"k 60 1", 1, "k 56 0", {0, 0, false, false, 0}, {}},
        refusal{"", 1, "k 57 1", {0, 0, false, false, caps}, {}},
        refusal{"k 57 1", 1, "k 57 1", {0, 0, false, false, 0}, {}},
        refusal{"k 57 1", 1, "k 57 0", {0, 0, false, false, caps}, {}},
        refusal{"k 56 1", 1, "k 0 1", {0, 0, false, false, shift}, {}},
        refusal{"k 56 1", 1, "w 3", {0, 0, false, false, shift}, {}},
        refusal{"k 56 1", 1, "h -3", {0, 0, false, false, shift}, {}},
        // Typing goes on past a lost event: the key-up of a pair and the pause still follow.
        refusal{"k 56 1",
                1,
                "t aGk=",
                {0, 0, false, false, shift},
                {typed(0, "0068"), "pause 4000", typed(1, "0069"), typed(0, "0069"), "pause 4000"}},
        refusal{"", 4, "t aGk=", {0, 0, false, false, 0}, {"pause 4000", "pause 4000"}},
        refusal{"", 1, "t Cg==", {0, 0, false, false, 0}, {keyline(11, 36, false)}}));

// The state a refused creation left is the state later events see.
TEST(Refusal, LaterEventsSeeTheKeptState) {
    fresh();
    // The first press also creates the event that reads where the pointer is.
    failnext(2);
    feed("d 0");
    failnext(1);
    feed("k 56 1");
    feed("m 7 8");
    EXPECT_EQ(events(), std::vector<std::string>{mouseline(6, "7", "8", 0, "0x20000")});
}

} // namespace
