#include "synth/state.h"
#include "tests/fixture.h"
#include "tests/traceline.h"

#include <gtest/gtest.h>

namespace {

std::string wheel(int wheels, const std::string& d1, const std::string& d2) {
    return scrollline(wheels, d1, d2);
}

struct scrollcase {
    std::string line;
    std::vector<std::string> want;
};

const scrollcase cases[] = {
    {"w 3", {wheel(1, "3", "0")}},
    {"w -3", {wheel(1, "-3", "0")}},
    {"h -2", {wheel(2, "0", "-2")}},
    {"h 2", {wheel(2, "0", "2")}},
    {"w 0", {wheel(1, "0", "0")}},
    {"h 0", {wheel(2, "0", "0")}},
    {"w -0", {wheel(1, "0", "0")}},
    {"w +7", {wheel(1, "7", "0")}},
    {"w 0012", {wheel(1, "12", "0")}},
    {"w 2147483647", {wheel(1, "2147483647", "0")}},
    {"w -2147483648", {wheel(1, "-2147483648", "0")}},
    {"h 2147483647", {wheel(2, "0", "2147483647")}},
    {"h -2147483648", {wheel(2, "0", "-2147483648")}},
    {"w 5 extra", {wheel(1, "5", "0")}},
    {"w 2147483648", {}},
    {"w -2147483649", {}},
    {"h 2147483648", {}},
    {"h -2147483649", {}},
    {"w 4294967296", {}},
    {"w 1.5", {}},
    {"h 1.0", {}},
    {"w 1e3", {}},
    {"w 0x10", {}},
    {"w +", {}},
    {"w three", {}},
    {"w", {}},
    {"W 3", {}},
};

TEST(Scroll, PostsOneLineUnitEventWithTheDeltaUnchanged) {
    for (const scrollcase& c : cases) {
        fresh();
        feed(c.line);
        EXPECT_EQ(events(), c.want) << c.line;
        EXPECT_EQ(liveobjects(), 0) << c.line;
    }
}

// Held modifiers reach pointer and key events, but a scroll event keeps the flags the platform
// gives it, and scrolling leaves the tracked flags alone.
TEST(Scroll, SetsNoFlagsWhileShiftIsHeld) {
    fresh();
    feed("k 56 1\nw 4\nh -1");
    std::vector<std::string> want = {
        keyline(12, 56, true, "-", "0x20000"),
        wheel(1, "4", "0"),
        wheel(2, "0", "-1"),
    };
    EXPECT_EQ(events(), want);
    EXPECT_EQ(flags, (CGEventFlags)0x20000);
}

TEST(Scroll, NullCreationPostsNothingAndLaterScrollsStillGo) {
    fresh();
    failnext(1);
    feed("w 1\nw 2");
    EXPECT_EQ(events(), std::vector<std::string>{wheel(1, "2", "0")});
    EXPECT_EQ(liveobjects(), 0);
}

} // namespace
