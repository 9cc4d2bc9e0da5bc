// A line bigger than the memory the program may have: it is skipped to its line feed without a
// word, and the commands after it are handled.
#include "tests/fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

#if defined(__SANITIZE_ADDRESS__)
const bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool sanitized = true;
#else
const bool sanitized = false;
#endif
#else
const bool sanitized = false;
#endif

// Runs the program with its address space limited (or, under AddressSanitizer, which needs a
// vast address space of its own, with its allocations limited) on input made of pieces.
ended limited(const std::vector<std::string>& pieces, size_t repeat, std::string& trace) {
    int in[2], out[2], tr[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(tr, O_CLOEXEC)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        if (sanitized) {
            const char* old = getenv("ASAN_OPTIONS");
            std::string o = old ? std::string(old) + ":" : "";
            setenv("ASAN_OPTIONS",
                   (o + "allocator_may_return_null=1:max_allocation_size_mb=64").c_str(), 1);
        } else {
            rlimit r = {256u << 20, 256u << 20};
            setrlimit(RLIMIT_AS, &r);
        }
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        dup2(tr[1], 3);
        execl(INPUTSYNTH_BIN, INPUTSYNTH_BIN, (char*)nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(tr[1]);
    // The trace and the output are read on a thread of their own, so that neither fills up.
    std::string said;
    std::thread reader([&] {
        pollfd p[2] = {{out[0], POLLIN, 0}, {tr[0], POLLIN, 0}};
        char buf[65536];
        for (int open = 2; open > 0;) {
            if (poll(p, 2, -1) < 0) continue;
            for (pollfd& q : p) {
                if (!q.revents) continue;
                ssize_t n = read(q.fd, buf, sizeof buf);
                if (n <= 0) {
                    q.fd = -1;
                    open--;
                } else {
                    (q.fd == tr[0] ? trace : said).append(buf, (size_t)n);
                }
            }
        }
    });
    for (const std::string& piece : pieces) {
        size_t times = &piece == &pieces[1] ? repeat : 1;
        for (size_t i = 0; i < times; i++) {
            size_t done = 0;
            while (done < piece.size()) {
                ssize_t n = write(in[1], piece.data() + done, piece.size() - done);
                if (n <= 0) break;
                done += (size_t)n;
            }
        }
    }
    close(in[1]);
    reader.join();
    close(out[0]);
    close(tr[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    ended e;
    // Told to return null, the sanitizer's allocator still says so on standard error.
    for (size_t at; (at = said.find("==")) != std::string::npos;) {
        size_t nl = said.find('\n', at);
        if (said.find("WARNING: AddressSanitizer failed to allocate", at) > nl) break;
        said.erase(at, nl == std::string::npos ? std::string::npos : nl - at + 1);
    }
    e.out = said;
    e.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return e;
}

TEST(BigLine, ALineTooBigToHoldIsSkippedAndReadingGoesOn) {
    // 384 MiB of one line, between two commands, under a limit of 256 MiB (64 MiB a block when
    // sanitized): it cannot be held however the buffer grows.
    std::string chunk(1 << 20, 'x');
    std::string trace;
    ended e = limited({"m 1 2\n", chunk, "\nm 5 6\nd 0\nu 0\n"}, 384, trace);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, "");
    std::vector<std::string> got = lines(trace);
    std::vector<std::string> moves;
    for (const std::string& l : got)
        if (l.compare(0, 6, "mouse ") == 0) moves.push_back(l.substr(0, l.find(" button=")));
    EXPECT_EQ(moves, (std::vector<std::string>{"mouse type=5 x=1 y=2", "mouse type=5 x=5 y=6",
                                               "mouse type=1 x=5 y=6", "mouse type=2 x=5 y=6"}));
}

// A long line that does fit is still handled whole: 96 MiB of spaces around a command.
TEST(BigLine, ALongLineThatFitsIsHandled) {
    std::string chunk(1 << 20, ' ');
    std::string trace;
    ended e = limited({"m", chunk, "7 8\n"}, 40, trace);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, "");
    bool moved = false;
    for (const std::string& l : lines(trace))
        moved = moved || l.rfind("mouse type=5 x=7 y=8", 0) == 0;
    EXPECT_TRUE(moved);
}

} // namespace
