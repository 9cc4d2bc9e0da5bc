#include "synth/state.h"
#include "tests/fixture.h"
#include "tests/traceline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> strings;

struct scenario {
    const char* name;
    const char* input;
    strings want;
};

// Trace lines of mouse events as the stand-in writes them, no modifiers held; presses and
// releases are single clicks unless clicks says otherwise.
std::string ev(int type, const char* x, const char* y, int button, const char* flags = "0x0",
               int64_t clicks = 0) {
    return mouseline(type, x, y, button, flags, clicks);
}

const std::vector<scenario> scenarios = {
    {"plain move", "m 100 200", {ev(5, "100", "200", 0)}},
    {"left drag",
     "d 0\nm 10 10\nu 0",
     {ev(1, "0", "0", 0), ev(6, "10", "10", 0), ev(2, "10", "10", 0)}},
    {"press before any move happens at the origin", "d 0", {ev(1, "0", "0", 0)}},
    {"press and release at the last position",
     "m 3 4\nd 0\nu 0",
     {ev(5, "3", "4", 0), ev(1, "3", "4", 0), ev(2, "3", "4", 0)}},
    {"right drag", "d 2\nm 5 5\nu 2", {ev(3, "0", "0", 1), ev(7, "5", "5", 1), ev(4, "5", "5", 1)}},
    {"center press does not drag",
     "d 1\nm 5 5\nu 1",
     {ev(25, "0", "0", 2), ev(5, "5", "5", 0), ev(26, "5", "5", 2)}},
    {"left outranks right",
     "d 2\nd 0\nm 1 1",
     {ev(3, "0", "0", 1), ev(1, "0", "0", 0), ev(6, "1", "1", 0)}},
    {"right drag once left is released",
     "d 0\nd 2\nu 0\nm 3 3",
     {ev(1, "0", "0", 0), ev(3, "0", "0", 1), ev(2, "0", "0", 0), ev(7, "3", "3", 1)}},
    {"left drag once right is released",
     "d 0\nd 2\nu 2\nm 3 3",
     {ev(1, "0", "0", 0), ev(3, "0", "0", 1), ev(4, "0", "0", 1), ev(6, "3", "3", 0)}},
    {"other numbers press the left button without dragging",
     "d 7\nm 1 1\nu 0\nm 2 2\nu 7",
     {ev(1, "0", "0", 0), ev(5, "1", "1", 0), ev(2, "1", "1", 0), ev(5, "2", "2", 0),
      ev(2, "2", "2", 0)}},
    {"negative numbers are other numbers",
     "d -2\nm 1 1\nd -1\nm 2 2",
     // Both press the left button, a point apart: a double click.
     {ev(1, "0", "0", 0), ev(5, "1", "1", 0), ev(1, "1", "1", 0, "0x0", 2), ev(5, "2", "2", 0)}},
    // Numbers that would read as 0 or 2 if cut to 8 or 32 bits.
    {"wide numbers are other numbers",
     "d 4294967298\nd 4294967296\nd 258\nm 1 1",
     {ev(1, "0", "0", 0), ev(1, "0", "0", 0, "0x0", 2), ev(1, "0", "0", 0, "0x0", 3),
      ev(5, "1", "1", 0)}},
    {"extreme numbers",
     "d 9223372036854775807\nd -9223372036854775808\nm 1 1",
     {ev(1, "0", "0", 0), ev(1, "0", "0", 0, "0x0", 2), ev(5, "1", "1", 0)}},
    {"+0 names the entry 0", "d +0\nm 1 1", {ev(1, "0", "0", 0), ev(6, "1", "1", 0)}},
    {"-0 and 00 name the entry 0",
     "d -0\nm 1 1\nu 00\nm 2 2",
     {ev(1, "0", "0", 0), ev(6, "1", "1", 0), ev(2, "1", "1", 0), ev(5, "2", "2", 0)}},
    {"+2 and 002 name the entry 2",
     "d +2\nm 1 1\nu 002\nm 2 2",
     {ev(3, "0", "0", 1), ev(7, "1", "1", 1), ev(4, "1", "1", 1), ev(5, "2", "2", 0)}},
    {"a second press posts again", "d 0\nd 0", {ev(1, "0", "0", 0), ev(1, "0", "0", 0, "0x0", 2)}},
    {"release without a press", "u 2\nm 1 1", {ev(4, "0", "0", 1), ev(5, "1", "1", 0)}},
    {"one release ends a double press",
     "d 0\nd 0\nu 0\nm 1 1",
     {ev(1, "0", "0", 0), ev(1, "0", "0", 0, "0x0", 2), ev(2, "0", "0", 0, "0x0", 2),
      ev(5, "1", "1", 0)}},
    {"coordinates pass exactly as parsed",
     "m -1.5 0.25\nm 0.1 -0\nm 1e22 -1e22\nm inf -inf\nm nan 0x1p-1074\nm 1e999 1e-999",
     {ev(5, "-1.5", "0.25", 0), ev(5, "0.10000000000000001", "-0", 0), ev(5, "1e+22", "-1e+22", 0),
      ev(5, "inf", "-inf", 0), ev(5, "nan", "4.9406564584124654e-324", 0), ev(5, "inf", "0", 0)}},
    {"extra tokens are ignored",
     "m 1 2 3\nd 0 junk\nu 0 1 2",
     {ev(5, "1", "2", 0), ev(1, "1", "2", 0), ev(2, "1", "2", 0)}},
    {"a bad x or y moves nothing",
     "m 1 2\nm x 5\nm 5 y\nm 5\nm 5 5,0\nd 0",
     {ev(5, "1", "2", 0), ev(1, "1", "2", 0)}},
    {"a bad button changes nothing",
     "d 0\nu\nu x\nu 0.0\nu 0x0\nu 9223372036854775808\nm 1 1",
     {ev(1, "0", "0", 0), ev(6, "1", "1", 0)}},
    {"a bad press changes nothing",
     "d\nd 2.\nd +\nd 2e0\nd 2\t\nd \xcc\x81\nm 1 1",
     {ev(5, "1", "1", 0)}},
};

TEST(Pointer, Scenarios) {
    for (const scenario& s : scenarios) {
        fresh();
        feed(s.input);
        EXPECT_EQ(events(), s.want) << s.name;
        EXPECT_EQ(liveobjects(), 0) << s.name;
    }
}

// The type and click count of each posted event, "type:clicks" joined by spaces.
std::string clicksof(const strings& evs) {
    std::string out;
    for (const std::string& e : evs) {
        size_t t = e.find(" type=") + 6, c = e.find(" clicks=") + 8;
        if (!out.empty()) out += " ";
        out += e.substr(t, e.find(' ', t) - t) + ":" + e.substr(c, e.find(' ', c) - c);
    }
    return out;
}

struct clickstep {
    int64_t after; // milliseconds since the step before
    const char* line;
};

struct clickcase {
    const char* name;
    std::vector<clickstep> steps;
    const char* want;
};

const clickcase clickcases[] = {
    {"same button quick", {{0, "d 0"}, {50, "u 0"}, {100, "d 0"}, {50, "u 0"}}, "1:1 2:1 1:2 2:2"},
    {"three quick presses",
     {{0, "d 0"}, {0, "u 0"}, {200, "d 0"}, {0, "u 0"}, {200, "d 0"}, {0, "u 0"}},
     "1:1 2:1 1:2 2:2 1:3 2:3"},
    {"four in a row count on",
     {{0, "d 0"}, {0, "u 0"}, {100, "d 0"}, {0, "u 0"}, {100, "d 0"}, {0, "u 0"}, {100, "d 0"}},
     "1:1 2:1 1:2 2:2 1:3 2:3 1:4"},
    {"right and center buttons count alike",
     {{0, "d 2"}, {0, "u 2"}, {100, "d 2"}, {0, "u 2"}, {0, "d 1"}, {0, "u 1"}, {0, "d 1"}},
     "3:1 4:1 3:2 4:2 25:1 26:1 25:2"},
    {"other button between",
     {{0, "d 0"}, {0, "u 0"}, {50, "d 2"}, {0, "u 2"}, {50, "d 0"}, {0, "u 0"}},
     "1:1 2:1 3:1 4:1 1:1 2:1"},
    {"center button between",
     {{0, "d 0"}, {0, "u 0"}, {50, "d 1"}, {0, "u 1"}, {50, "d 0"}},
     "1:1 2:1 25:1 26:1 1:1"},
    {"numbers that press the same button are one button",
     {{0, "d 7"}, {0, "u 7"}, {100, "d 0"}},
     "1:1 2:1 1:2"},
    {"quick but far", {{0, "d 0"}, {0, "u 0"}, {0, "m 10 0"}, {50, "d 0"}}, "1:1 2:1 5:- 1:1"},
    {"four points off along both axes is near",
     {{0, "d 0"}, {0, "u 0"}, {0, "m 4 -4"}, {50, "d 0"}},
     "1:1 2:1 5:- 1:2"},
    {"just past four points is far",
     {{0, "d 0"}, {0, "u 0"}, {0, "m 0 4.0000001"}, {50, "d 0"}},
     "1:1 2:1 5:- 1:1"},
    {"moving away and back between presses",
     {{0, "m 50 50"}, {0, "d 0"}, {0, "u 0"}, {0, "m 300 300"}, {0, "m 51 49"}, {50, "d 0"}},
     "5:- 1:1 2:1 5:- 5:- 1:2"},
    {"a small drag still counts",
     {{0, "d 0"}, {0, "m 2 1"}, {0, "u 0"}, {100, "d 0"}},
     "1:1 6:- 2:1 1:2"},
    {"slow", {{0, "d 0"}, {0, "u 0"}, {501, "d 0"}, {0, "u 0"}}, "1:1 2:1 1:1 2:1"},
    {"at the interval exactly", {{0, "d 0"}, {0, "u 0"}, {500, "d 0"}}, "1:1 2:1 1:2"},
    {"the interval runs from press to press",
     {{0, "d 0"}, {450, "u 0"}, {100, "d 0"}},
     "1:1 2:1 1:1"},
    {"a slow press starts again, then counts on",
     {{0, "d 0"}, {0, "u 0"}, {100, "d 0"}, {0, "u 0"}, {900, "d 0"}, {0, "u 0"}, {100, "d 0"}},
     "1:1 2:1 1:2 2:2 1:1 2:1 1:2"},
    {"release after a slow press",
     {{0, "d 0"}, {0, "u 0"}, {600, "d 0"}, {100, "u 0"}},
     "1:1 2:1 1:1 2:1"},
    {"a late release carries its press's count",
     {{0, "d 0"}, {0, "u 0"}, {100, "d 0"}, {3000, "u 0"}},
     "1:1 2:1 1:2 2:2"},
    {"a release carries its own button's count",
     {{0, "d 0"}, {0, "u 0"}, {100, "d 0"}, {0, "d 2"}, {0, "u 0"}, {0, "u 2"}},
     "1:1 2:1 1:2 3:1 2:2 4:1"},
    {"release without a press", {{0, "u 0"}, {0, "u 2"}}, "2:1 4:1"},
    {"presses at no place are never near",
     {{0, "m nan 0"}, {0, "d 0"}, {0, "u 0"}, {0, "d 0"}, {0, "m inf 0"}, {0, "d 0"}, {0, "d 0"}},
     "5:- 1:1 2:1 1:1 6:- 1:1 1:1"},
    {"a bad press leaves the count alone",
     {{0, "d 0"}, {0, "u 0"}, {100, "d x"}, {0, "d 0"}},
     "1:1 2:1 1:2"},
};

TEST(Pointer, ClickCounts) {
    for (const clickcase& c : clickcases) {
        fresh();
        int64_t now = clockstart;
        for (const clickstep& s : c.steps) {
            now += s.after * 1000000;
            freezeclicks(now);
            feed(s.line);
        }
        EXPECT_EQ(clicksof(events()), c.want) << c.name;
    }
}

// The count goes on the events whatever else fails: a refused press still counts.
TEST(Pointer, ARefusedPressStillCounts) {
    fresh();
    feed("d 0\nu 0");
    failnext(1);
    feed("d 0");
    feed("u 0\nd 0");
    EXPECT_EQ(clicksof(events()), "1:1 2:1 2:2 1:3");
}

TEST(Pointer, EventsCarryTheCurrentFlags) {
    fresh();
    flags = kCGEventFlagMaskShift;
    feed("d 0\nm 1 2");
    flags = kCGEventFlagMaskShift | kCGEventFlagMaskCommand;
    feed("u 0\nm 3 4");
    strings want = {ev(1, "0", "0", 0, "0x20000"), ev(6, "1", "2", 0, "0x20000"),
                    ev(2, "1", "2", 0, "0x120000"), ev(5, "3", "4", 0, "0x120000")};
    EXPECT_EQ(events(), want);
}

TEST(Pointer, ShiftHeldThroughTheKeyCommand) {
    fresh();
    feed("k 56 1\nd 0\nk 56 0\nu 0");
    ASSERT_EQ(watched().size(), 4u);
    EXPECT_EQ(events()[1], ev(1, "0", "0", 0, "0x20000"));
    EXPECT_EQ(events()[3], ev(2, "0", "0", 0, "0x0"));
}

TEST(Pointer, PositionIsStoredBitForBit) {
    fresh();
    feed("m -0 0x1.fffffffffffffp1023");
    EXPECT_EQ(bits(pos.x), bits(-0.0));
    EXPECT_EQ(bits(pos.y), bits(0x1.fffffffffffffp1023));
    ASSERT_EQ(watched().size(), 1u);
    EXPECT_EQ(bits(watched()[0].ev.loc.x), bits(-0.0));
    EXPECT_EQ(bits(watched()[0].ev.loc.y), bits(0x1.fffffffffffffp1023));
}

TEST(Pointer, BadSecondCoordinateLeavesTheFirstUntouched) {
    fresh();
    feed("m 1 2\nm 9 bad");
    EXPECT_EQ(pos.x, 1.0);
    EXPECT_EQ(pos.y, 2.0);
}

// A creation that returns null posts nothing, but the state change before it stands.
TEST(Pointer, FailedCreationKeepsTheStateChange) {
    fresh();
    failnext(1);
    feed("m 5 6");
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(pos.x, 5.0);
    EXPECT_EQ(pos.y, 6.0);

    failnext(1);
    feed("d 0");
    EXPECT_TRUE(events().empty());
    feed("m 7 8");
    EXPECT_EQ(events(), strings{ev(6, "7", "8", 0)});

    failnext(1);
    feed("u 0");
    feed("m 9 9");
    EXPECT_EQ(events(), (strings{ev(6, "7", "8", 0), ev(5, "9", "9", 0)}));

    failnext(1);
    feed("d 2");
    feed("m 1 1");
    EXPECT_EQ(events().back(), ev(7, "1", "1", 1));
    EXPECT_EQ(liveobjects(), 0);
}

TEST(Pointer, OnlyTheFailedCreationIsSkipped) {
    fresh();
    // The reading of the pointer before the first press, the press and the move.
    failnext(3);
    feed("d 0\nm 1 1\nu 0\nm 2 2");
    EXPECT_EQ(events(), (strings{ev(2, "1", "1", 0), ev(5, "2", "2", 0)}));
    EXPECT_EQ(liveobjects(), 0);
}

TEST(Pointer, ButtonTable) {
    // The platform's numbers, not its names: a wrong constant in the program must show here.
    struct {
        int64_t n;
        uint32_t button, press, release;
    } rows[] = {
        {0, 0, 1, 2},          {1, 2, 25, 26},       {2, 1, 3, 4},         {3, 0, 1, 2},
        {-1, 0, 1, 2},         {-2, 0, 1, 2},        {258, 0, 1, 2},       {4294967298, 0, 1, 2},
        {4294967297, 0, 1, 2}, {INT64_MAX, 0, 1, 2}, {INT64_MIN, 0, 1, 2}, {INT64_MIN + 2, 0, 1, 2},
    };
    for (const auto& r : rows) {
        fresh();
        std::string n = std::to_string(r.n);
        feed("d " + n + "\nu " + n);
        EXPECT_EQ(events(), (strings{ev((int)r.press, "0", "0", (int)r.button),
                                     ev((int)r.release, "0", "0", (int)r.button)}))
            << r.n;
    }
}

// A long run fed many distinct button numbers must not grow: only 0 and 2 decide anything.
TEST(Pointer, PressedButtonsStayBounded) {
    fresh();
    for (int64_t n = -5000; n < 5000; n++) {
        std::string line = (n % 2 ? "d " : "u ") + std::to_string(n * 7919);
        feed(line);
    }
    feed("d 9223372036854775807\nd -9223372036854775808\nu 9223372036854775807");
    EXPECT_LE(down.size(), 2u);
    for (const auto& entry : down) EXPECT_TRUE(entry.first == 0 || entry.first == 2);
    EXPECT_EQ(liveobjects(), 0);

    // And the entries that are kept still work as before.
    watchposts(true);
    feed("d 2\nm 1 1\nd 0\nm 2 2\nu 0\nu 2\nm 3 3");
    strings want = {ev(3, "0", "0", 1), ev(7, "1", "1", 1), ev(1, "1", "1", 0), ev(6, "2", "2", 0),
                    ev(2, "2", "2", 0), ev(4, "2", "2", 1), ev(5, "3", "3", 0)};
    EXPECT_EQ(events(), want);
}

} // namespace
