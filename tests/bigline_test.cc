// A line bigger than the memory the program may have: it is skipped to its line feed without a
// word, and the commands after it are handled.
#include "tests/fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>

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
// vast address space of its own, with its allocations limited) on input made of pieces, the
// second of them repeated. Standard error comes in out, among standard output.
ended limited(const std::vector<std::string>& pieces, size_t repeat, std::string& trace) {
    drive d;
    d.err = asout;
    if (sanitized)
        d.asan = "allocator_may_return_null=1:max_allocation_size_mb=64";
    else
        d.aslimit = 256u << 20;
    size_t piece = 0, times = 0;
    d.more = [&](std::string& p) {
        if (piece >= pieces.size()) return false;
        p = pieces[piece];
        if (++times >= (piece == 1 ? repeat : 1)) {
            piece++;
            times = 0;
        }
        return piece < pieces.size();
    };
    d.traced = [&](const char* s, size_t n) {
        trace.append(s, n);
        return true;
    };
    ended e = spawn(d);
    // Told to return null, the sanitizer's allocator still says so on standard error.
    std::string& said = e.out;
    for (size_t at; (at = said.find("==")) != std::string::npos;) {
        size_t nl = said.find('\n', at);
        if (said.find("WARNING: AddressSanitizer failed to allocate", at) > nl) break;
        said.erase(at, nl == std::string::npos ? std::string::npos : nl - at + 1);
    }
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
