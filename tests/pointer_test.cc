#include "synth/pointer.h"
#include "synth/state.h"
#include "tests/fixture.h"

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

// Trace lines of mouse events as the stand-in writes them, flags empty.
std::string ev(int type, const char* x, const char* y, int button, const char* flags = "0x0") {
    return "mouse type=" + std::to_string(type) + " x=" + x + " y=" + y +
           " button=" + std::to_string(button) + " flags=" + flags + " tap=0";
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
     {ev(1, "0", "0", 0), ev(5, "1", "1", 0), ev(1, "1", "1", 0), ev(5, "2", "2", 0)}},
    // Numbers that would read as 0 or 2 if cut to 8 or 32 bits.
    {"wide numbers are other numbers",
     "d 4294967298\nd 4294967296\nd 258\nm 1 1",
     {ev(1, "0", "0", 0), ev(1, "0", "0", 0), ev(1, "0", "0", 0), ev(5, "1", "1", 0)}},
    {"extreme numbers",
     "d 9223372036854775807\nd -9223372036854775808\nm 1 1",
     {ev(1, "0", "0", 0), ev(1, "0", "0", 0), ev(5, "1", "1", 0)}},
    {"+0 names the entry 0", "d +0\nm 1 1", {ev(1, "0", "0", 0), ev(6, "1", "1", 0)}},
    {"-0 and 00 name the entry 0",
     "d -0\nm 1 1\nu 00\nm 2 2",
     {ev(1, "0", "0", 0), ev(6, "1", "1", 0), ev(2, "1", "1", 0), ev(5, "2", "2", 0)}},
    {"+2 and 002 name the entry 2",
     "d +2\nm 1 1\nu 002\nm 2 2",
     {ev(3, "0", "0", 1), ev(7, "1", "1", 1), ev(4, "1", "1", 1), ev(5, "2", "2", 0)}},
    {"a second press posts again", "d 0\nd 0", {ev(1, "0", "0", 0), ev(1, "0", "0", 0)}},
    {"release without a press", "u 2\nm 1 1", {ev(4, "0", "0", 1), ev(5, "1", "1", 0)}},
    {"one release ends a double press",
     "d 0\nd 0\nu 0\nm 1 1",
     {ev(1, "0", "0", 0), ev(1, "0", "0", 0), ev(2, "0", "0", 0), ev(5, "1", "1", 0)}},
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
        EXPECT_EQ(standin_live(), 0) << s.name;
    }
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
    ASSERT_EQ(standin_posts().size(), 4u);
    EXPECT_EQ(events()[1], ev(1, "0", "0", 0, "0x20000"));
    EXPECT_EQ(events()[3], ev(2, "0", "0", 0, "0x0"));
}

uint64_t bits(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

TEST(Pointer, PositionIsStoredBitForBit) {
    fresh();
    feed("m -0 0x1.fffffffffffffp1023");
    EXPECT_EQ(bits(pos.x), bits(-0.0));
    EXPECT_EQ(bits(pos.y), bits(0x1.fffffffffffffp1023));
    ASSERT_EQ(standin_posts().size(), 1u);
    EXPECT_EQ(bits(standin_posts()[0].ev.loc.x), bits(-0.0));
    EXPECT_EQ(bits(standin_posts()[0].ev.loc.y), bits(0x1.fffffffffffffp1023));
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
    standin_fail(1);
    feed("m 5 6");
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(pos.x, 5.0);
    EXPECT_EQ(pos.y, 6.0);

    standin_fail(1);
    feed("d 0");
    EXPECT_TRUE(events().empty());
    feed("m 7 8");
    EXPECT_EQ(events(), strings{ev(6, "7", "8", 0)});

    standin_fail(1);
    feed("u 0");
    feed("m 9 9");
    EXPECT_EQ(events(), (strings{ev(6, "7", "8", 0), ev(5, "9", "9", 0)}));

    standin_fail(1);
    feed("d 2");
    feed("m 1 1");
    EXPECT_EQ(events().back(), ev(7, "1", "1", 1));
    EXPECT_EQ(standin_live(), 0);
}

TEST(Pointer, OnlyTheFailedCreationIsSkipped) {
    fresh();
    standin_fail(2);
    feed("d 0\nm 1 1\nu 0\nm 2 2");
    EXPECT_EQ(events(), (strings{ev(2, "1", "1", 0), ev(5, "2", "2", 0)}));
    EXPECT_EQ(standin_live(), 0);
}

TEST(Pointer, MouseHelperDirectly) {
    fresh();
    pos = CGPoint{2.5, -4};
    flags = kCGEventFlagMaskControl;
    mouse(kCGEventOtherMouseDown, kCGMouseButtonCenter);
    standin_fail(1);
    mouse(kCGEventLeftMouseDown, kCGMouseButtonLeft);
    EXPECT_EQ(events(), strings{ev(25, "2.5", "-4", 2, "0x40000")});
    EXPECT_EQ(standin_live(), 0);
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
        btnrow b = btn(r.n);
        EXPECT_EQ(b.button, r.button) << r.n;
        EXPECT_EQ(b.press, r.press) << r.n;
        EXPECT_EQ(b.release, r.release) << r.n;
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
    EXPECT_EQ(standin_live(), 0);

    // And the entries that are kept still work as before.
    standin_record(true);
    feed("d 2\nm 1 1\nd 0\nm 2 2\nu 0\nu 2\nm 3 3");
    strings want = {ev(3, "0", "0", 1), ev(7, "1", "1", 1), ev(1, "1", "1", 0), ev(6, "2", "2", 0),
                    ev(2, "2", "2", 0), ev(4, "2", "2", 1), ev(5, "3", "3", 0)};
    EXPECT_EQ(events(), want);
}

} // namespace
