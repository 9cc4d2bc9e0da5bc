// Waiting for input, on every kind of descriptor standard input can be. Needs no stand-in, so
// it runs on macOS too, where poll() cannot wait on a terminal.
#include "intake/reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<std::string> strings;

// A descriptor to read from and the end that writes into it, of each kind stdin can be.
struct source {
    const char* kind;
    int rd = -1, wr = -1;
};

source opensource(const char* kind) {
    source s{kind};
    int p[2];
    if (!strcmp(kind, "pipe") && pipe(p) == 0) {
        s.rd = p[0];
        s.wr = p[1];
    } else if (!strcmp(kind, "socket") && socketpair(AF_UNIX, SOCK_STREAM, 0, p) == 0) {
        s.rd = p[0];
        s.wr = p[1];
    } else if (!strcmp(kind, "terminal")) {
        s.wr = posix_openpt(O_RDWR | O_NOCTTY);
        if (s.wr < 0 || grantpt(s.wr) || unlockpt(s.wr)) return s;
        s.rd = open(ptsname(s.wr), O_RDWR | O_NOCTTY);
        // Raw, so that the terminal neither echoes nor turns CR into LF.
        termios t;
        if (s.rd >= 0 && tcgetattr(s.rd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(s.rd, TCSANOW, &t);
        }
    }
    return s;
}

double cpuseconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// Waiting for input costs no CPU time, whatever stdin is and whether or not it blocks: the
// reader's thread sits idle for most of a second here, and a wait that returned at once
// (poll() on a terminal, on macOS) would keep it busy all that time.
TEST(Reader, WaitsWithoutSpinningOnEveryKindOfInput) {
    for (const char* kind : {"pipe", "socket", "terminal"}) {
        for (bool nonblocking : {false, true}) {
            source s = opensource(kind);
            ASSERT_GE(s.rd, 0) << kind;
            if (nonblocking) fcntl(s.rd, F_SETFL, fcntl(s.rd, F_GETFL) | O_NONBLOCK);
            std::thread writer([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ssize_t w = write(s.wr, "a\nb", 3);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                w = write(s.wr, "c\n", 2);
                (void)w;
            });
            reader r;
            r.fd = s.rd;
            strings got;
            const char* line;
            size_t n;
            double cpu = cpuseconds();
            while (got.size() < 2 && nextline(r, line, n)) got.emplace_back(line, n);
            cpu = cpuseconds() - cpu;
            writer.join();
            close(s.wr);
            close(s.rd);
            EXPECT_EQ(got, (strings{"a", "bc"})) << kind << " nonblocking=" << nonblocking;
            EXPECT_LT(cpu, 0.3) << kind << " nonblocking=" << nonblocking;
        }
    }
}

} // namespace
