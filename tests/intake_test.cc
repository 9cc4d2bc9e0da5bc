#include "intake/commands.h"
#include "intake/reader.h"
#include "synth/state.h"
#include "tests/fixture.h"
#include "tests/spawn.h"
#include "tests/traceline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

typedef std::vector<std::string> strings;

const strings startlines = {"source state=1", "trust prompt=1"};

strings plus(strings a, const strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string move(const char* x, const char* y, int type = 5, int button = 0) {
    return mouseline(type, x, y, button);
}

// ---- The line reader, in-process ----

strings readall(int fd) {
    reader r;
    r.fd = fd;
    strings out;
    const char* s;
    size_t n;
    while (nextline(r, s, n)) out.emplace_back(s, n);
    // Once ended, it stays ended.
    EXPECT_FALSE(nextline(r, s, n));
    return out;
}

strings readfile(const std::string& bytes) {
    FILE* f = tmpfile();
    if (!f) return {"tmpfile failed"};
    fwrite(bytes.data(), 1, bytes.size(), f);
    fflush(f);
    rewind(f);
    strings out = readall(fileno(f));
    fclose(f);
    return out;
}

struct readcase {
    std::string input;
    strings want;
};

const std::vector<readcase> readcases = {
    {"", {}},
    {"\n", {""}},
    {"\n\n", {"", ""}},
    {"a", {"a"}},
    {"a\n", {"a"}},
    {"a\nb", {"a", "b"}},
    {"a\nb\n", {"a", "b"}},
    {"a\r\n", {"a"}},
    {"a\r\nb\r\n", {"a", "b"}},
    {"\r\n", {""}},
    {"a\r\r\n", {"a\r"}},
    {"a\rb\n", {"a\rb"}},
    {"a\r", {"a\r"}},
    {"\r", {"\r"}},
    {"a\n\r", {"a", "\r"}},
    {"a\n\rb", {"a", "\rb"}},
    {"a\0b\nc"s, {"a\0b"s, "c"}},
    {"\0\n\0"s, {"\0"s, "\0"s}},
    {"\0\r\n"s, {"\0"s}},
    {"\xff\xfe\n\xc3"s, {"\xff\xfe", "\xc3"}},
};

TEST(Reader, Table) {
    for (const readcase& c : readcases) EXPECT_EQ(readfile(c.input), c.want) << shown(c.input);
}

// Lines of every length, CR LF split across reads and lines far longer than one read.
TEST(Reader, LinesAcrossReadBoundaries) {
    std::mt19937 rng(99);
    std::string input;
    strings want;
    const char fill[] = {'a', ' ', '\r', '\0', '\xff', '5'};
    for (int i = 0; i < 300; i++) {
        size_t len = i % 50 == 7 ? 70000 + rng() % 140000 : rng() % 9000;
        std::string line;
        for (size_t k = 0; k < len; k++) line += fill[rng() % sizeof fill];
        // A CR that ends the line's own text would be taken for a CR LF's.
        if (!line.empty() && line.back() == '\r') line.back() = 'z';
        want.push_back(line);
        input += line + (rng() % 2 ? "\r\n" : "\n");
    }
    input += "last";
    want.push_back("last");
    strings got = readfile(input);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) ASSERT_EQ(got[i], want[i]) << "line " << i;
}

std::atomic<int> signals{0};
void counted(int) {
    signals++;
}

// A signal that interrupts the read is no end of input.
TEST(Reader, InterruptedReadIsRetried) {
    struct sigaction sa = {}, old = {};
    sa.sa_handler = counted;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: the blocked read fails with EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pthread_t self = pthread_self();
    std::thread writer([&] {
        for (int i = 0; i < 3; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pthread_kill(self, SIGUSR1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ssize_t w = write(p[1], "m 1 2\n", 6);
        (void)w;
        close(p[1]);
    });
    strings got = readall(p[0]);
    writer.join();
    close(p[0]);
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(signals.load(), 3);
    EXPECT_EQ(got, strings{"m 1 2"});
}

// A parent may hand over a non-blocking descriptor: no data yet is no end of input either.
TEST(Reader, NonBlockingInputIsWaitedFor) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ssize_t w = write(p[1], "a\nb", 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w = write(p[1], "c\n", 2);
        (void)w;
        close(p[1]);
    });
    strings got = readall(p[0]);
    writer.join();
    close(p[0]);
    EXPECT_EQ(got, (strings{"a", "bc"}));
}

// ---- Choosing the command, in-process ----

TEST(Dispatch, SpacingDoesNotMatter) {
    for (const char* line :
         {"m 1 2", "m  1   2", "   m 1 2", "m 1 2   ", "  m    1 2  ", "m 1 2 3", "m 1 2 x y z"}) {
        fresh();
        feed(line);
        EXPECT_EQ(events(), strings{move("1", "2")}) << shown(line);
    }
}

TEST(Dispatch, LinesThatNameNoCommandAreIgnored) {
    const strings ignored = {
        "",
        " ",
        "m\t1\t2",
        "m 1\t2",
        "M 1 2",
        "mm 1 2",
        "md 1 2",
        "x 1 2",
        "m",
        "m 1",
        "d",
        "u",
        "k 56",
        "t",
        "w",
        "h",
        "m\r 1 2",
        "\rm 1 2",
        "m\0 1 2"s,
        "\0m 1 2"s,
        "m 1\0 2"s,
        "\xffm 1 2",
        "m\xff 1 2",
        "m\xcc\x81 1 2",    // m with a combining mark is no m
        "m \xcc\x81 1 2",   // the space joins the mark: the first token is "m \xcc\x81"
        "m 1 \xcc\x81 2",   // and here the x token is "1 \xcc\x81"
        "m 1 2 \xcc\x81",   // and here the y token is "2 \xcc\x81"
        "\xd8\x80m 1 2",    // a Prepend character takes the m into its own character
        "m\xd8\x80 1 2",    // and here the space after the m
        "\xef\xbd\x8d 1 2", // FULLWIDTH LATIN SMALL LETTER M
    };
    fresh();
    for (const std::string& line : ignored) {
        handle(line.data(), line.size());
        EXPECT_TRUE(events().empty()) << shown(line);
        watchposts(true);
    }
    EXPECT_EQ(pos.x, 0.0);
    EXPECT_EQ(pos.y, 0.0);
}

// ---- The real program on pipes ----

struct runcase {
    const char* name;
    std::string input;
    strings want; // after the start-up lines
};

const std::vector<runcase> runcases = {
    {"empty input", "", {}},
    {"one empty line", "\n", {}},
    {"blank lines", "\n\n   \n\r\n", {}},
    {"LF", "m 1 2\nm 3 4\n", {move("1", "2"), move("3", "4")}},
    {"CR LF", "m 1 2\r\nm 3 4\r\n", {move("1", "2"), move("3", "4")}},
    {"CR LF and LF mixed",
     "m 1 2\r\nd 0\nm 3 4\r\n",
     {move("1", "2"), move("1", "2", 1), move("3", "4", 6)}},
    {"only one CR is stripped", "m 1 2\r\r\nm 3 4\n", {move("3", "4")}},
    {"a CR inside a line is a token byte", "m 1\r2 3\nm 5 6\n", {move("5", "6")}},
    {"last line unterminated", "m 1 2\nm 3 4", {move("1", "2"), move("3", "4")}},
    {"only line unterminated", "m 3 4", {move("3", "4")}},
    {"last line ends in a bare CR", "m 1 2\nm 3 4\r", {move("1", "2")}},
    {"last press ends in a bare CR", "m 1 2\nd 0\r", {move("1", "2")}},
    {"NUL bytes", "m 1 2\0\nm 3 4\n\0\nm\0 5 6\nm 7 8"s, {move("3", "4"), move("7", "8")}},
    {"invalid UTF-8", "\xff\xfe\n\xc3\nm 1 \xff\nm 1 2\xc3\nm 5 6\n", {move("5", "6")}},
    {"ignored lines between",
     "m 1 2\nM 3 4\nm\t5\t6\nm 7\n\nm 9 10\n",
     {move("1", "2"), move("9", "10")}},
};

TEST(Program, Table) {
    for (const runcase& c : runcases) {
        outcome o = launch(c.input);
        quiet(o);
        EXPECT_EQ(lines(o.trace), plus(startlines, c.want)) << c.name;
    }
}

TEST(Program, ArgumentsAreIgnored) {
    const std::string input = "m 1 2\nd 0\nm 3 4\nu 0\n";
    outcome plain = launch(input);
    for (const strings& args : {strings{"-h"}, strings{"--help", "--version"}, strings{"m 9 9", ""},
                                strings{"<", "/dev/null", "-"}}) {
        outcome o = launch(input, args);
        quiet(o);
        EXPECT_EQ(lines(o.trace), lines(plain.trace)) << args[0];
    }
    EXPECT_EQ(lines(plain.trace).size(), 6u);
}

TEST(Program, LongLinesAndManyLines) {
    std::string input = "m " + std::string(300000, '0') + "1 2" + std::string(100000, ' ') + "\n";
    strings want = {move("1", "2")};
    for (int i = 0; i < 20000; i++) {
        std::string n = std::to_string(i);
        input += "m " + n + " -" + n + (i % 2 ? "\r\n" : "\n");
        want.push_back(move(n.c_str(), ("-" + n).c_str()));
    }
    outcome o = launch(input);
    quiet(o);
    EXPECT_EQ(lines(o.trace), plus(startlines, want));
}

TEST(Program, GarbageNeverStopsIt) {
    std::mt19937 rng(3);
    std::string input;
    for (int i = 0; i < 200000; i++) input += (char)(rng() % 256);
    input += "\nm 1 2\n";
    outcome o = launch(input);
    quiet(o);
    strings got = lines(o.trace);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.back(), move("1", "2"));
}

// ---- The real program, driven one line at a time ----

enum class stdinkind { pipe, directory, closed };
enum class tracekind { pipe, none, readonly };

// The running program: our ends of its descriptors, its trace read a line at a time.
struct session {
    proc p;
    inlines tr;
};

// Starts the program with the given standard input and descriptor 3.
session begin(stdinkind in = stdinkind::pipe, tracekind tr = tracekind::pipe) {
    wiring w;
    int dir = -1, readonly = -1;
    if (in == stdinkind::directory) w.in = dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (in == stdinkind::closed) w.in = shut;
    if (tr == tracekind::none) w.trace = shut;
    if (tr == tracekind::readonly) w.trace = readonly = open("/dev/null", O_RDONLY | O_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    session c;
    c.p = start(w);
    c.tr.fd = c.p.trace;
    c.p.trace = -1;
    if (dir >= 0) close(dir);
    if (readonly >= 0) close(readonly);
    return c;
}

void send(session& c, const std::string& bytes) {
    ASSERT_EQ(write(c.p.in, bytes.data(), bytes.size()), (ssize_t)bytes.size());
}

// The next trace line without its time field, or nothing if none came within the guard time
// (long enough that only a program waiting for more input will miss it).
std::optional<std::string> nexttrace(session& c) {
    std::string line;
    if (!takeline(c.tr, line, 20000)) return std::nullopt;
    return std::string(untimed(line));
}

// Ends the input and collects everything. The program writes nothing on stdout or stderr, so
// reading them one after the other cannot block it; the trace is read last and must stay
// small.
outcome finish(session& c) {
    if (c.p.in >= 0) close(c.p.in);
    c.p.in = -1;
    outcome o;
    inlines out{c.p.out, ""}, err{c.p.err, ""};
    c.p.out = c.p.err = -1;
    o.out = rest(out);
    o.err = rest(err);
    o.trace = rest(c.tr);
    o.status = reap(c.p);
    return o;
}

TEST(Interactive, EachLineIsHandledBeforeTheNextArrives) {
    session c = begin();
    ASSERT_GT(c.p.pid, 0);
    EXPECT_EQ(nexttrace(c), startlines[0]);
    EXPECT_EQ(nexttrace(c), startlines[1]);

    send(c, "m 1 2\n");
    EXPECT_EQ(nexttrace(c), move("1", "2"));
    send(c, "d 0\n");
    EXPECT_EQ(nexttrace(c), move("1", "2", 1));
    send(c, "m 3 4\r\n");
    EXPECT_EQ(nexttrace(c), move("3", "4", 6));
    // A complete line is handled although a partial one follows it in the same read.
    send(c, "m 5 6\nm 7");
    EXPECT_EQ(nexttrace(c), move("5", "6", 6));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send(c, " 8\n");
    EXPECT_EQ(nexttrace(c), move("7", "8", 6));
    // A CR LF split across two writes is still one terminator.
    send(c, "m 9 10\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    send(c, "\n");
    EXPECT_EQ(nexttrace(c), move("9", "10", 6));
    send(c, "u 0");
    outcome o = finish(c);
    quiet(o);
    EXPECT_EQ(lines(o.trace), strings{move("9", "10", 2)});
}

// Stopping and continuing the program while it waits for input is no end of input.
TEST(Interactive, StopAndContinueWhileWaiting) {
    session c = begin();
    ASSERT_GT(c.p.pid, 0);
    EXPECT_EQ(nexttrace(c), startlines[0]);
    EXPECT_EQ(nexttrace(c), startlines[1]);
    for (int i = 0; i < 3; i++) {
        kill(c.p.pid, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(c.p.pid, SIGCONT);
    }
    send(c, "m 1 2\n");
    EXPECT_EQ(nexttrace(c), move("1", "2"));
    outcome o = finish(c);
    quiet(o);
}

TEST(Interactive, TraceReaderGoingAwayDoesNotStopTheProgram) {
    session c = begin();
    ASSERT_GT(c.p.pid, 0);
    EXPECT_EQ(nexttrace(c), startlines[0]);
    EXPECT_EQ(nexttrace(c), startlines[1]);
    close(c.tr.fd);
    c.tr.fd = -1;
    for (int i = 0; i < 2000; i++) send(c, "m " + std::to_string(i) + " 1\nd 0\nu 0\n");
    outcome o = finish(c);
    quiet(o);
    EXPECT_EQ(o.trace, "");
}

TEST(Interactive, WithoutATraceItRunsAsBefore) {
    for (tracekind tr : {tracekind::none, tracekind::readonly}) {
        session c = begin(stdinkind::pipe, tr);
        ASSERT_GT(c.p.pid, 0);
        send(c, "m 1 2\nd 0\nm 3 4\nu 0\n");
        outcome o = finish(c);
        quiet(o);
    }
}

TEST(Interactive, StdinThatCannotBeRead) {
    for (stdinkind in : {stdinkind::directory, stdinkind::closed}) {
        session c = begin(in);
        ASSERT_GT(c.p.pid, 0);
        outcome o = finish(c);
        quiet(o);
        EXPECT_EQ(lines(o.trace), startlines);
    }
}

} // namespace
