// The typing pause on the system's own clock, with no stand-in to record it: this runs on
// macOS as well, where the pause sleeps on a kernel timer of its own.
#include "platform/clock.h"
#include "platform/nap.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/time.h>

namespace {

int interruptions;
void interrupted(int) {
    interruptions++;
}

// Every pause lasts at least what it was asked for, also while a signal keeps cutting the
// sleep inside it short.
TEST(Pause, NeverEndsEarly) {
    struct sigaction sa = {}, old = {};
    sa.sa_handler = interrupted;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: each signal interrupts the sleep
    for (bool signals : {false, true}) {
        ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
        itimerval every = {{0, 700}, {0, 700}}, off = {};
        interruptions = 0;
        if (signals) setitimer(ITIMER_REAL, &every, nullptr);
        for (long us : {4000L, 4000L, 4000L, 1L, 0L, 12345L}) {
            for (int i = 0; i < 20; i++) {
                int64_t t = nsnow();
                nap(us);
                int64_t took = nsnow() - t;
                ASSERT_GE(took, us * 1000) << us << " us, signals=" << signals;
            }
        }
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &old, nullptr);
        if (signals) {
            EXPECT_GT(interruptions, 20);
        }
    }
}

} // namespace
