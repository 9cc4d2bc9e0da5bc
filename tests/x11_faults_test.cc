// X11 delivery when the display misbehaves: a server killed or stopped at any moment, one that
// restarts, one that takes the connection and never answers, a stopping signal while typing,
// and keys whose Linux meaning differs from the macOS one. Each test starts its own Xvfb.
#include "tests/fixture.h"
#include "tests/xrecord.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

namespace {

// A program that lost its server connects again to whatever server then has that display
// number: servers of these tests take numbers far from the lowest free ones, which the other
// X11 tests' servers take, so that a restarted one is never some other test's.
xserver xstart() {
    static int tries;
    for (int i = 0; i < 8; i++) {
        xserver x = startxat(2000 + (int)(getpid() % 5000) * 8 + tries++ % 8);
        if (x.display >= 0) return x;
    }
    return {};
}

// tests/x11_recorder.cc on the display DISPLAY names; false when it did not come up.
bool record(helper& rec) {
#ifdef X11_RECORDER
    rec = runhelper({X11_RECORDER});
    return heard(rec).compare(0, 5, "ready") == 0;
#else
    (void)rec;
    return false;
#endif
}

// What the recorder has seen since last asked, a line each.
std::vector<std::string> seen(helper& rec) {
    std::vector<std::string> out;
    if (!synced(rec, out)) ADD_FAILURE() << "the recorder stopped answering";
    return out;
}

// The keycodes that hold a keysym; events reported before the answer are passed over.
std::string keymap(helper& rec) {
    if (!say(rec, "keymap\n")) ADD_FAILURE() << "the recorder is gone";
    for (std::string l = heard(rec);; l = heard(rec))
        if (l.empty() || l.compare(0, 7, "keymap ") == 0) return l;
}

std::string typeline(const std::string& utf8) {
    return "t " + encode64(utf8) + "\n";
}

// n distinct CJK characters from first on, in UTF-8.
std::string cjk(unsigned first, int n) {
    std::u32string s;
    for (unsigned c = first; c < first + (unsigned)n; c++) s += (char32_t)c;
    return encode8(s);
}

class X11Faults : public testing::Test {
  protected:
    xserver x;
    helper rec;
    void SetUp() override {
#ifndef X11_RECORDER
        GTEST_SKIP() << "built without X11 delivery";
#endif
        if (xvfb().empty()) GTEST_SKIP() << "no Xvfb";
        signal(SIGPIPE, SIG_IGN);
    }
    // A server of the test's own, named in the environment, with the recorder on it.
    void watch() {
        x = xstart();
        ASSERT_GE(x.display, 0);
        use(x);
        ASSERT_TRUE(record(rec));
    }
    void TearDown() override {
        stophelper(rec);
        stopx(x);
        unsetenv("DISPLAY");
        unsetenv("XAUTHORITY");
    }
};

// The program on input, fed in pieces of 64 lines while the server is killed (after a stop,
// half of the time) at a random moment; exit status 0 and no output whatever the moment.
TEST_F(X11Faults, ServerKilledAtAnyMomentEndsNothing) {
    const char* kinds[] = {"scroll", "buttons", "typing"};
    std::mt19937 rnd(16);
    for (int run = 0; run < 20; run++) {
        const char* kind = kinds[run % 3];
        x = xstart();
        ASSERT_GE(x.display, 0);
        use(x);
        std::string piece;
        for (int i = 0; i < 64; i++) {
            if (kind[0] == 's') piece += i % 2 ? "w 500\n" : "h -300\n";
            if (kind[0] == 'b') piece += "m " + std::to_string(i) + " 9\nd 0\nu 0\nd 2\nu 2\n";
            if (kind[0] == 't') piece += typeline(cjk(0x4e00 + (unsigned)i * 3, 3) + "ab");
        }
        // Typing keeps its pace with the display gone: one piece of it is enough.
        int pieces = 0, most = kind[0] == 't' ? 1 : 40;
        drive d;
        d.more = [&](std::string& p) {
            p = piece;
            return ++pieces < most;
        };
        unsigned at = (unsigned)(rnd() % 400000), stop = (unsigned)(rnd() % 2);
        pid_t server = x.pid;
        std::thread killer([=] {
            usleep(at);
            if (stop) {
                kill(server, SIGSTOP);
                usleep(300000);
            }
            kill(server, SIGKILL);
        });
        ended e = spawn(d);
        killer.join();
        waitpid(server, nullptr, 0);
        x.pid = -1;
        stopx(x);
        EXPECT_EQ(e.status, 0) << kind << " killed at " << at << " us, stopped first " << stop;
        EXPECT_EQ(e.out + e.err, "") << kind;
    }
}

// Events after the server has gone and come back on the same display reach the new server,
// typed text included, whose spare keycodes are bound afresh.
TEST_F(X11Faults, ARestartedServerGetsTheLaterEvents) {
    x = xstart();
    ASSERT_GE(x.display, 0);
    use(x);
    std::atomic<int> stage{0};
    std::vector<std::string> got;
    drive d;
    int step = 0;
    d.more = [&](std::string& p) {
        switch (step++) {
        case 0:
            p = "m 1 1\n" + typeline(cjk(0x4e00, 2));
            return true;
        case 1:
            // The old server dies and a new one takes its display number.
            usleep(300000);
            if (!restartx(x) || !record(rec)) return false;
            stage = 1;
            return true;
        default:
            break;
        }
        if (step > 80) return false;
        usleep(100000);
        for (const std::string& l : seen(rec)) got.push_back(l);
        bool moved = false;
        for (const std::string& l : got) moved = moved || l.compare(0, 12, "motion 77 88") == 0;
        // At most one attempt a second: moves go on until one has been delivered, then text
        // goes to the new connection, and the run ends once it has had time to arrive.
        if (!moved) {
            p = "m 77 88\n";
        } else if (stage == 1) {
            p = typeline(cjk(0x4e10, 3));
            stage = 2;
        } else if (stage++ > 6) {
            return false;
        }
        return true;
    };
    ended e = spawn(d);
    ASSERT_GE(stage, 1) << "the second server did not come up";
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out + e.err, "");
    EXPECT_GE(stage, 2) << "no move reached the second server";
    for (const std::string& l : seen(rec)) got.push_back(l);
    int chars = 0;
    for (const std::string& l : got)
        if (l.compare(0, 9, "keypress ") == 0 && l.find(" 0x1004e1") != std::string::npos) chars++;
    EXPECT_EQ(chars, 3);
}

// A listening socket of our own stands for the display: it takes the connection and then
// either says nothing or answers with bytes that are no X protocol.
TEST_F(X11Faults, ADisplayThatNeverAnswersHoldsNothingUp) {
    for (bool garbage : {false, true}) {
        int display = 60000 + (int)(getpid() % 4000);
        std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
        mkdir("/tmp/.X11-unix", 01777);
        unlink(path.c_str());
        int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        ASSERT_EQ(bind(s, (sockaddr*)&a, sizeof a), 0);
        ASSERT_EQ(listen(s, 8), 0);
        std::atomic<bool> done{false};
        std::thread server([&] {
            std::vector<int> held;
            while (!done) {
                pollfd p = {s, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                int c = accept(s, nullptr, nullptr);
                if (c < 0) continue;
                if (garbage && write(c, "\x07junk\xff\xff\xff", 8) != 8) break;
                held.push_back(c);
            }
            for (int c : held) close(c);
        });
        setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
        auto start = std::chrono::steady_clock::now();
        double first = -1;
        drive d;
        int step = 0;
        d.more = [&](std::string& p) {
            p = "m 1 2\nd 0\nu 0\n";
            return step++ < 3;
        };
        d.traced = [&](const char*, size_t) {
            if (first < 0)
                first =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return true;
        };
        ended e = spawn(d);
        done = true;
        server.join();
        close(s);
        unlink(path.c_str());
        EXPECT_EQ(e.status, 0) << garbage;
        EXPECT_EQ(e.out + e.err, "") << garbage;
        // The program waits one second for an answer; without a bound it would never start.
        EXPECT_GE(first, 0) << garbage;
        EXPECT_LT(first, 10.0) << garbage;
    }
}

// A stopping signal while distinct characters are typed leaves the keymap as it was before,
// and the program dies of that signal.
TEST_F(X11Faults, AStoppingSignalUndoesTheBindings) {
    ASSERT_NO_FATAL_FAILURE(watch());
    std::string before = keymap(rec);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        drive d;
        bool sent = false;
        d.more = [&](std::string& p) {
            if (sent) return false;
            p = typeline(cjk(0x4e00 + (unsigned)sig * 100, 300));
            sent = true;
            return true;
        };
        // Input stays open while the program types; the signal comes once some characters
        // have arrived, long before all 300 have.
        int presses = 0;
        d.handled = [&] {
            for (const std::string& l : seen(rec)) presses += l.compare(0, 9, "keypress ") == 0;
            usleep(5000);
            return presses >= 40;
        };
        d.held = [&](pid_t pid) { kill(pid, sig); };
        ended e = spawn(d);
        EXPECT_EQ(e.status, 128 + sig) << sig;
        EXPECT_EQ(e.out + e.err, "") << sig;
        EXPECT_EQ(keymap(rec), before) << sig;
    }
}

// Every key goes out as the keycode the same physical key has on Linux, the evdev code plus 8,
// as on Wayland: Help is Insert, keypad Clear is Num Lock, and F13 to F20 are whatever the
// keymap binds there. Nothing is bound for them.
TEST_F(X11Faults, KeysArriveAsTheirLinuxKeycodes) {
    ASSERT_NO_FATAL_FAILURE(watch());
    std::string before = keymap(rec);
    struct {
        int code;
        int keycode;
        const char* sym; // null: whatever the keymap has there
    } cases[] = {{71, 77, "0xff7f"},  {71, 77, "0xff7f"},  {114, 118, "0xff63"},
                 {105, 191, nullptr}, {107, 192, nullptr}, {113, 193, nullptr},
                 {106, 194, nullptr}, {64, 195, nullptr},  {79, 196, nullptr},
                 {80, 197, nullptr},  {90, 198, nullptr},  {83, 87, "0xff9c"}};
    std::string input;
    std::vector<std::string> want;
    for (const auto& c : cases) {
        input += "k " + std::to_string(c.code) + " 1\nk " + std::to_string(c.code) + " 0\n";
        for (const char* kind : {"keypress ", "keyrelease "})
            want.push_back(kind + std::to_string(c.keycode) +
                           (c.sym ? std::string(" ") + c.sym : ""));
    }
    outcome o = launch(input);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out + o.err, "");
    std::vector<std::string> got;
    size_t i = 0;
    for (const std::string& l : seen(rec)) {
        std::istringstream in(l);
        std::string kind, code, sym;
        in >> kind >> code >> sym;
        bool named = i < sizeof cases / sizeof cases[0] * 2 && cases[i / 2].sym;
        got.push_back(kind + " " + code + (named ? " " + sym : ""));
        i++;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(keymap(rec), before);
}

// The sockets a running process has open.
int opensockets(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
    DIR* d = opendir(dir.c_str());
    int n = 0;
    char to[256];
    while (dirent* e = d ? readdir(d) : nullptr) {
        ssize_t len = readlink((dir + e->d_name).c_str(), to, sizeof to - 1);
        n += len > 7 && std::string(to, 7) == "socket:";
    }
    if (d) closedir(d);
    return n;
}

// A stopping signal after the server has gone ends the program at once, by that signal: the
// display it lost holds nothing up. The program's fuse would end it two seconds later.
TEST_F(X11Faults, AStopAfterALostServerEndsAtOnce) {
    for (int sig : {SIGTERM, SIGINT}) {
        x = xstart();
        ASSERT_GE(x.display, 0);
        use(x);
        helper p = runhelper({INPUTSYNTH_BIN});
        ASSERT_TRUE(say(p, "m 5 5\n" + typeline("a")));
        usleep(300000);
        stopx(x);
        ASSERT_TRUE(say(p, "m 6 6\n"));
        usleep(300000);
        auto start = std::chrono::steady_clock::now();
        kill(p.p.pid, sig);
        std::string left;
        int status = endhelper(p, &left);
        double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(status, 128 + sig);
        EXPECT_EQ(left, "");
        EXPECT_LT(took, 1.5) << sig;
    }
}

// A stopping signal in the middle of a long text ends it within a character: the pause
// between two characters wakes for it.
TEST_F(X11Faults, AStopEndsALongTextWithinACharacter) {
    ASSERT_NO_FATAL_FAILURE(watch());
    std::string before = keymap(rec);
    drive d;
    bool sent = false;
    d.more = [&](std::string& p) {
        if (sent) return false;
        p = typeline(std::string(5000, 'a') + cjk(0x4e00, 50));
        sent = true;
        return true;
    };
    std::atomic<int> keys{0}, atsignal{-1};
    linesplit split;
    d.traced = [&](const char* s, size_t n) {
        split.feed(s, n, [&](std::string_view l) { keys += l.compare(0, 4, "key ") == 0; });
        return true;
    };
    d.handled = [&] {
        usleep(5000);
        return keys >= 100;
    };
    d.held = [&](pid_t pid) {
        atsignal = keys.load();
        kill(pid, SIGTERM);
    };
    ended e = spawn(d);
    EXPECT_EQ(e.status, 128 + SIGTERM);
    EXPECT_EQ(e.out + e.err, "");
    // A character is a press and a release; the one under way when the signal came may end.
    EXPECT_LE(keys - atsignal, 4);
    EXPECT_EQ(keymap(rec), before);
}

// Each lost server leaves no descriptor behind: the program holds as many sockets after
// several restarts as after the first connection.
TEST_F(X11Faults, LostServersLeaveNoDescriptors) {
    ASSERT_NO_FATAL_FAILURE(watch());
    helper p = runhelper({INPUTSYNTH_BIN});
    std::vector<int> counts;
    for (int round = 0; round < 4; round++) {
        bool arrived = false;
        for (int i = 0; i < 40 && !arrived; i++) {
            ASSERT_TRUE(say(p, "m " + std::to_string(round + 1) + " 7\n"));
            usleep(100000);
            for (const std::string& l : seen(rec))
                arrived = arrived || l.compare(0, 7, "motion ") == 0;
        }
        ASSERT_TRUE(arrived) << round;
        counts.push_back(opensockets(p.p.pid));
        stophelper(rec);
        ASSERT_TRUE(restartx(x));
        ASSERT_TRUE(record(rec));
    }
    EXPECT_EQ(endhelper(p), 0);
    EXPECT_EQ(counts.back(), counts.front()) << counts[1] << " " << counts[2];
}

// A stopped server holds neither input nor trace: after about a second the program drops its
// display, traces the rest, and ends when its input does.
TEST_F(X11Faults, AStoppedServerHoldsNothingUp) {
    x = xstart();
    ASSERT_GE(x.display, 0);
    use(x);
    std::string moves;
    for (int i = 0; i < 20000; i++) moves += "m " + std::to_string(i % 500) + " 3\n";
    int step = 0;
    drive d;
    d.more = [&](std::string& p) {
        if (step++ == 0) {
            p = "m 1 1\n";
            return true;
        }
        usleep(300000);
        kill(x.pid, SIGSTOP);
        p = moves;
        return false;
    };
    int traced = 0;
    linesplit split;
    d.traced = [&](const char* s, size_t n) {
        split.feed(s, n, [&](std::string_view l) { traced += l.compare(0, 6, "mouse ") == 0; });
        return true;
    };
    // Without the bound the program would wait for the server for good: it is let go after
    // a minute, so that the test fails rather than hangs.
    std::atomic<bool> done{false}, freed{false};
    pid_t server = x.pid;
    std::thread release([&] {
        for (int i = 0; i < 600 && !done; i++) usleep(100000);
        if (!done) freed = true;
        kill(server, SIGCONT);
    });
    ended e = spawn(d);
    done = true;
    release.join();
    EXPECT_FALSE(freed);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out + e.err, "");
    EXPECT_EQ(traced, 20001);
}

} // namespace
