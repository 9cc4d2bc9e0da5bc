#include "synth/state.h"
#include "tests/fixture.h"
#include "tests/traceline.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

namespace {

const int keydown = 10, keyup = 11, changed = 12;

std::string kev(int type, int code, bool isdown, uint64_t f) {
    return keyline(type, code, isdown, "-", mask(f));
}

const uint64_t caps = 0x10000, shift = 0x20000, control = 0x40000, option = 0x80000,
               command = 0x100000;

struct keycase {
    const char* name;
    std::string lines;
    std::vector<std::string> want;
    uint64_t after; // flags once the lines are handled
};

const keycase cases[] = {
    {"shift around a plain key",
     "k 56 1\nk 0 1\nk 0 0\nk 56 0",
     {kev(changed, 56, true, shift), kev(keydown, 0, true, shift), kev(keyup, 0, false, shift),
      kev(changed, 56, false, 0)},
     0},
    {"left and right keys share one mask",
     "k 56 1\nk 60 1\nk 60 0\nk 1 1",
     {kev(changed, 56, true, shift), kev(changed, 60, true, shift), kev(changed, 60, false, 0),
      kev(keydown, 1, true, 0)},
     0},
    {"each pair has its own mask",
     "k 55 1\nk 54 1\nk 58 1\nk 61 1\nk 59 1\nk 62 1\nk 60 1",
     {kev(changed, 55, true, command), kev(changed, 54, true, command),
      kev(changed, 58, true, command | option), kev(changed, 61, true, command | option),
      kev(changed, 59, true, command | option | control),
      kev(changed, 62, true, command | option | control),
      kev(changed, 60, true, command | option | control | shift)},
     command | option | control | shift},
    {"releasing one modifier leaves the others",
     "k 55 1\nk 59 1\nk 54 0\nk 2 1",
     {kev(changed, 55, true, command), kev(changed, 59, true, command | control),
      kev(changed, 54, false, control), kev(keydown, 2, true, control)},
     control},
    {"releasing an unheld modifier still posts", "k 58 0", {kev(changed, 58, false, 0)}, 0},
    {"releasing an unheld modifier keeps the held ones",
     "k 56 1\nk 61 0",
     {kev(changed, 56, true, shift), kev(changed, 61, false, shift)},
     shift},
    {"caps lock toggles on key-down only",
     "k 57 1\nk 57 0\nk 0 1\nk 57 1\nk 57 0",
     {kev(changed, 57, true, caps), kev(changed, 57, false, caps), kev(keydown, 0, true, caps),
      kev(changed, 57, true, 0), kev(changed, 57, false, 0)},
     0},
    {"caps lock key-up without a key-down", "k 57 0", {kev(changed, 57, false, 0)}, 0},
    {"caps lock state 2 is a key-up and toggles nothing",
     "k 57 2",
     {kev(changed, 57, false, 0)},
     0},
    {"caps lock with shift",
     "k 56 1\nk 57 1\nk 56 0",
     {kev(changed, 56, true, shift), kev(changed, 57, true, shift | caps),
      kev(changed, 56, false, caps)},
     caps},
    {"only the value 1 is a key-down",
     "k 56 1\nk 56 0\nk 56 +1\nk 56 2\nk 56 01\nk 56 -1\nk 56 001\nk 56 -0",
     {kev(changed, 56, true, shift), kev(changed, 56, false, 0), kev(changed, 56, true, shift),
      kev(changed, 56, false, 0), kev(changed, 56, true, shift), kev(changed, 56, false, 0),
      kev(changed, 56, true, shift), kev(changed, 56, false, 0)},
     0},
    {"states on a plain key",
     "k 4 1\nk 4 0\nk 4 2\nk 4 -1\nk 4 +1\nk 4 01\nk 4 9223372036854775807\n"
     "k 4 -9223372036854775808",
     {kev(keydown, 4, true, 0), kev(keyup, 4, false, 0), kev(keyup, 4, false, 0),
      kev(keyup, 4, false, 0), kev(keydown, 4, true, 0), kev(keydown, 4, true, 0),
      kev(keyup, 4, false, 0), kev(keyup, 4, false, 0)},
     0},
    {"the function key is a plain key",
     "k 63 1\nk 63 0\nk 56 1\nk 63 1",
     {kev(keydown, 63, true, 0), kev(keyup, 63, false, 0), kev(changed, 56, true, shift),
      kev(keydown, 63, true, shift)},
     shift},
    {"unparsable arguments change nothing",
     "k 56 1\nk x 1\nk 56 x\nk 60 1.0\nk 60 0x0\nk 60 \nk 56\nk 60 0\t\nk 0x38 1\nk 56.0 0\n"
     "k 9223372036854775808 0\nk 56 9223372036854775808\nk 60 -\nK 56 0\nk 60 0,",
     {kev(changed, 56, true, shift)},
     shift},
    {"arguments past the first two are ignored",
     "k 56 1 extra\nk 0 0 1",
     {kev(changed, 56, true, shift), kev(keyup, 0, false, shift)},
     shift},
    {"codes out of range are skipped",
     "k 56 1\nk -1 1\nk 65536 1\nk -1 0\nk 65536 0\nk 9223372036854775807 1\n"
     "k -9223372036854775808 1\nk 65592 1\nk -65480 0",
     {kev(changed, 56, true, shift)},
     shift},
    {"both ends of the code range post",
     "k 0 1\nk 0 0\nk 65535 1\nk 65535 0\nk 000 1",
     {kev(keydown, 0, true, 0), kev(keyup, 0, false, 0), kev(keydown, 65535, true, 0),
      kev(keyup, 65535, false, 0), kev(keydown, 0, true, 0)},
     0},
    {"codes beside the modifiers are plain",
     "k 53 1\nk 64 1\nk 256 1\nk 312 1",
     {kev(keydown, 53, true, 0), kev(keydown, 64, true, 0), kev(keydown, 256, true, 0),
      kev(keydown, 312, true, 0)},
     0},
};

TEST(Keys, PostTheEventsOfEachSequence) {
    for (const keycase& c : cases) {
        fresh();
        feed(c.lines);
        EXPECT_EQ(events(), c.want) << c.name;
        EXPECT_EQ(flags, c.after) << c.name;
        EXPECT_EQ(liveobjects(), 0) << c.name;
    }
}

std::string mouse(int type, const char* x, const char* y, int button, uint64_t f) {
    return mouseline(type, x, y, button, mask(f));
}

TEST(Keys, PointerEventsCarryTheTrackedModifiers) {
    fresh();
    feed(
        "k 55 1\nk 58 1\nm 5 6\nd 0\nm 7 8\nu 0\nk 58 0\nd 2\nm 1 2\nu 2\nd 1\nu 1\nk 55 0\nm 0 0");
    uint64_t co = command | option;
    std::vector<std::string> want = {
        kev(changed, 55, true, command),  kev(changed, 58, true, co),
        mouse(5, "5", "6", 0, co),        mouse(1, "5", "6", 0, co),
        mouse(6, "7", "8", 0, co),        mouse(2, "7", "8", 0, co),
        kev(changed, 58, false, command), mouse(3, "7", "8", 1, command),
        mouse(7, "1", "2", 1, command),   mouse(4, "1", "2", 1, command),
        mouse(25, "1", "2", 2, command),  mouse(26, "1", "2", 2, command),
        kev(changed, 55, false, 0),       mouse(5, "0", "0", 0, 0),
    };
    EXPECT_EQ(events(), want);
}

// The change to flags comes before the event is made, so it stands when creation fails.
TEST(Keys, NullCreationLeavesTheFlagChange) {
    fresh();
    failnext(1);
    feed("k 56 1");
    EXPECT_EQ(events(), std::vector<std::string>{});
    EXPECT_EQ(flags, shift);
    feed("k 0 1");
    EXPECT_EQ(events(), std::vector<std::string>{kev(keydown, 0, true, shift)});

    fresh();
    feed("k 57 1");
    failnext(2);
    feed("k 57 0\nk 57 1\nk 0 0");
    EXPECT_EQ(events(),
              (std::vector<std::string>{kev(changed, 57, true, caps), kev(keyup, 0, false, 0)}));
    EXPECT_EQ(flags, 0u);

    fresh();
    feed("k 56 1");
    failnext(1);
    feed("k 60 0\nd 0");
    EXPECT_EQ(events(),
              (std::vector<std::string>{kev(changed, 56, true, shift), mouse(1, "0", "0", 0, 0)}));
    EXPECT_EQ(liveobjects(), 0);
}

// A plain key whose creation fails changes nothing and the next line goes on as usual.
TEST(Keys, NullCreationOfAPlainKeyPostsNothing) {
    fresh();
    feed("k 59 1");
    failnext(1);
    feed("k 8 1\nk 8 0");
    EXPECT_EQ(events(), (std::vector<std::string>{kev(changed, 59, true, control),
                                                  kev(keyup, 8, false, control)}));
    EXPECT_EQ(flags, control);
}

TEST(Keys, MixedSessionThroughTheProgram) {
    outcome o = launch("m 100 200\n"
                       "k 59 1\n"
                       "d 0\n"
                       "m 110.5 -20\n"
                       "w -3\n"
                       "h 2\n"
                       "u 0\n"
                       "k 59 0\n"
                       "k 57 1\r\n"
                       "k 57 0\n"
                       "k 12 1\n"
                       "k 12 0\n"
                       "k 70000 1\n"
                       "w 2147483648\n"
                       "k 57 1\n"
                       "d 2\n"
                       "u 2");
    quiet(o);
    std::vector<std::string> want = {
        "source state=1",
        "trust prompt=1",
        mouse(5, "100", "200", 0, 0),
        kev(changed, 59, true, control),
        mouse(1, "100", "200", 0, control),
        mouse(6, "110.5", "-20", 0, control),
        scrollline(1, "-3"),
        scrollline(2, "0", "2"),
        mouse(2, "110.5", "-20", 0, control),
        kev(changed, 59, false, 0),
        kev(changed, 57, true, caps),
        kev(changed, 57, false, caps),
        kev(keydown, 12, true, caps),
        kev(keyup, 12, false, caps),
        kev(changed, 57, true, 0),
        mouse(3, "110.5", "-20", 1, 0),
        mouse(4, "110.5", "-20", 1, 0),
    };
    EXPECT_EQ(lines(o.trace), want);
}

} // namespace
