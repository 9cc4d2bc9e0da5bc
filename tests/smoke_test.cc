#include "tests/fixture.h"

#include <gtest/gtest.h>

TEST(Smoke, TraceExampleRunsEndToEnd) {
    outcome o = launch("m 100 200\nk 56 1\nd 0\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    std::vector<std::string> want = {
        "source state=1",
        "trust prompt=1",
        "mouse type=5 x=100 y=200 button=0 flags=0x0 tap=0",
        "key type=12 code=56 down=1 text=- flags=0x20000 tap=0",
        "mouse type=1 x=100 y=200 button=0 flags=0x20000 tap=0",
    };
    EXPECT_EQ(lines(o.trace), want);
}

TEST(Smoke, InProcessRecordsTypedText) {
    fresh();
    feed("t aGk=");
    std::vector<std::string> want = {
        "key type=10 code=0 down=1 text=0068 flags=unset tap=0",
        "key type=11 code=0 down=0 text=0068 flags=unset tap=0",
        "pause 4000",
        "key type=10 code=0 down=1 text=0069 flags=unset tap=0",
        "key type=11 code=0 down=0 text=0069 flags=unset tap=0",
        "pause 4000",
    };
    EXPECT_EQ(events(), want);
    EXPECT_EQ(standin_live(), 0);
}

// The clock of the trace starts at the first call, and that call is stamped with its time.
TEST(Smoke, FirstCallIsAtTimeZero) {
    outcome o = launch("");
    EXPECT_EQ(o.trace.substr(0, o.trace.find('\n')), "source state=1 t=0");
}
