// The real program on a standard input or a trace reader that does not behave: input that is
// closed, a directory or non-blocking, and a trace reader that goes away. In every case it ends
// with status 0 and writes nothing to standard output or standard error.
#include "tests/fixture.h"
#include "tests/traceline.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<std::string> started = {"source state=1", "trust prompt=1"};

// Collects the whole trace.
drive collecting(std::string& trace) {
    drive d;
    d.traced = [&trace](const char* s, size_t n) {
        trace.append(s, n);
        return true;
    };
    return d;
}

TEST(Hostile, ClosedStandardInputIsTheEndOfInput) {
    std::string trace;
    drive d = collecting(trace);
    d.in = shut;
    quiet(spawn(d));
    EXPECT_EQ(lines(trace), started);
}

TEST(Hostile, DirectoryAsStandardInputIsTheEndOfInput) {
    int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    std::string trace;
    drive d = collecting(trace);
    d.in = dir;
    quiet(spawn(d));
    close(dir);
    EXPECT_EQ(lines(trace), started);
}

TEST(Hostile, WriteOnlyStandardInputIsTheEndOfInput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string trace;
    drive d = collecting(trace);
    d.in = fds[1];
    quiet(spawn(d));
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(lines(trace), started);
}

// A parent may hand over its pipe non-blocking; a read that would block is not the end.
TEST(Hostile, NonBlockingStandardInputIsWaitedOn) {
    std::string trace;
    drive d = collecting(trace);
    d.nonblocking = true;
    int pieces = 0;
    d.more = [&pieces](std::string& s) {
        if (pieces == 3) return false;
        // Slow enough that the program finds the pipe empty between pieces.
        if (pieces++) usleep(20000);
        s = "w " + std::to_string(pieces) + "\n";
        return true;
    };
    quiet(spawn(d));
    std::vector<std::string> want = started;
    for (int i = 1; i <= 3; i++) want.push_back(scrollline(1, std::to_string(i)));
    EXPECT_EQ(lines(trace), want);
}

// Many commands, so that the program is still writing its trace when the reader leaves.
bool commands(std::string& s, int& left) {
    if (left == 0) return false;
    for (int i = 0; i < 1000; i++) s += "m 1 2\nd 0\nu 0\nk 56 1\nk 56 0\nw 1\n";
    left--;
    return true;
}

TEST(Hostile, TraceReaderLeavingStopsOnlyTheTrace) {
    drive d;
    int left = 100;
    d.more = [&left](std::string& s) { return commands(s, left); };
    std::string trace;
    d.traced = [&trace](const char* s, size_t n) {
        trace.append(s, n);
        return trace.size() < 1000;
    };
    ended e = spawn(d);
    quiet(e);
    // All the input was read: nothing refused it on our side.
    EXPECT_EQ(left, 0);
}

TEST(Hostile, TraceReaderLeavingAtItsFirstRead) {
    drive d;
    int left = 20;
    d.more = [&left](std::string& s) { return commands(s, left); };
    d.traced = [](const char*, size_t) { return false; };
    quiet(spawn(d));
    EXPECT_EQ(left, 0);
}

} // namespace
