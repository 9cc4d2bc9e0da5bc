#include "tests/fixture.h"
#include "tests/traceline.h"

#include <gtest/gtest.h>

TEST(Smoke, TraceExampleRunsEndToEnd) {
    outcome o = launch("m 100 200\nk 56 1\nd 0\n");
    quiet(o);
    std::vector<std::string> want = {
        "source state=1",
        "trust prompt=1",
        mouseline(5, "100", "200"),
        keyline(12, 56, true, "-", "0x20000"),
        mouseline(1, "100", "200", 0, "0x20000"),
    };
    EXPECT_EQ(lines(o.trace), want);
}

TEST(Smoke, InProcessRecordsTypedText) {
    fresh();
    feed("t aGk=");
    std::vector<std::string> want = {
        keyline(10, 0, true, "0068"), keyline(11, 0, false, "0068"), "pause 4000",
        keyline(10, 0, true, "0069"), keyline(11, 0, false, "0069"), "pause 4000",
    };
    EXPECT_EQ(events(), want);
    EXPECT_EQ(liveobjects(), 0);
}

// The clock of the trace starts at the first call, and that call is stamped with its time.
TEST(Smoke, FirstCallIsAtTimeZero) {
    outcome o = launch("");
    EXPECT_EQ(o.trace.substr(0, o.trace.find('\n')), "source state=1 t=0");
}
