// The program driving a real Wayland compositor: each test program starts its own headless
// sway and watches it through tests/wl_recorder.cc. sway refuses to run as root, so a test
// run as root makes (once) an unprivileged user and runs the compositor alone as that user,
// in a runtime directory it owns; the recorder and the program stay ours, so that the build
// need not be reachable by that user (a clone under /root is not).
#include "tests/fixture.h"
#include "tests/spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const user = "inputsynth-test";

// As root: makes the test user if there is none; its uid and gid through ids. "" or why not.
std::string unprivileged(uid_t& uid, gid_t& gid) {
    // Test programs run side by side, and useradd fails while another holds the lock.
    std::string cmd = std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                      user + " >/dev/null 2>&1";
    for (int i = 0; i < 100 && !getpwnam(user); i++)
        if (system(cmd.c_str()) != 0) usleep(100000);
    passwd* pw = getpwnam(user);
    if (!pw) return "no user " + std::string(user);
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    return "";
}

// A headless sway in a runtime directory of its own; socket is "" when it did not come up.
struct compositor {
    helper h;
    std::string dir, socket;
};

// As root, sway runs as the test user, through setpriv, and owns its directory.
bool asroot;
uid_t swayuid;
gid_t swaygid;

compositor startsway() {
    compositor c;
    char tmpl[] = "/tmp/inputsynth-wl.XXXXXX";
    if (!mkdtemp(tmpl)) return c;
    c.dir = tmpl;
    std::string conf = c.dir + "/config";
    FILE* f = fopen(conf.c_str(), "w");
    if (!f) return c;
    fputs("default_border none\ndefault_floating_border none\ngaps inner 0\nxwayland disable\n"
          "for_window [app_id=\"inputsynth-recorder\"] fullscreen enable\n",
          f);
    fclose(f);
    std::vector<std::string> argv;
    if (asroot) {
        if (chown(c.dir.c_str(), swayuid, swaygid) || chown(conf.c_str(), swayuid, swaygid))
            return c;
        argv = {"setpriv", "--reuid=" + std::to_string(swayuid),
                "--regid=" + std::to_string(swaygid), "--clear-groups"};
    }
    std::vector<std::string> rest = {"env",
                                     "XDG_RUNTIME_DIR=" + c.dir,
                                     "HOME=" + c.dir,
                                     "WLR_BACKENDS=headless",
                                     "WLR_LIBINPUT_NO_DEVICES=1",
                                     "WLR_RENDERER=pixman",
                                     "WAYLAND_DISPLAY=",
                                     "sway",
                                     "-c",
                                     conf};
    argv.insert(argv.end(), rest.begin(), rest.end());
    c.h = runhelper(argv);
    for (int i = 0; i < 1000 && c.socket.empty(); i++) {
        usleep(10000);
        DIR* d = opendir(c.dir.c_str());
        while (dirent* e = d ? readdir(d) : nullptr) {
            std::string n = e->d_name;
            if (n.rfind("wayland-", 0) == 0 && n.find('.') == std::string::npos) c.socket = n;
        }
        if (d) closedir(d);
    }
    return c;
}

void stopsway(compositor& c) {
    stophelper(c.h);
    if (!c.dir.empty()) system(("rm -rf '" + c.dir + "'").c_str());
    c = compositor();
}

void use(const compositor& c) {
    setenv("XDG_RUNTIME_DIR", c.dir.c_str(), 1);
    setenv("WAYLAND_DISPLAY", c.socket.c_str(), 1);
}

std::vector<std::string> words(const std::string& l) {
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

std::string typeline(const std::u32string& text) {
    return "t " + encode64(encode8(text)) + "\n";
}

class WaylandTest : public testing::Test {
  protected:
    static std::string why; // why the tests cannot run, or ""
    static compositor sway;
    static helper rec;
    // A copy of the program that stays, so that the seat always has a pointer and a keyboard
    // and the recorder has them bound before a test's program sends anything.
    static helper keeper;
    static long width, height;

    static void SetUpTestSuite() {
        signal(SIGPIPE, SIG_IGN);
        if (onpath("sway").empty()) {
            why = "sway is not installed";
            return;
        }
        asroot = geteuid() == 0;
        if (asroot) why = unprivileged(swayuid, swaygid);
        if (!why.empty()) return;
        sway = startsway();
        if (sway.socket.empty()) {
            why = "sway did not start";
            return;
        }
        use(sway);
        rec = runhelper({WL_RECORDER});
        std::vector<std::string> ready;
        for (std::string l = heard(rec); !l.empty(); l = heard(rec)) {
            if (l.rfind("ready ", 0) != 0) continue;
            ready = words(l);
            break;
        }
        if (ready.size() != 3) {
            why = "the recorder did not start";
            return;
        }
        keeper = runhelper({INPUTSYNTH_BIN});
        // The keeper's devices appear as the seat's capabilities: 3 is pointer and keyboard.
        for (std::string l = heard(rec); l != "caps 3"; l = heard(rec)) {
            if (l.empty()) {
                why = "the seat never had a pointer and a keyboard";
                return;
            }
        }
        width = std::stol(ready[1]);
        height = std::stol(ready[2]);
    }

    static void TearDownTestSuite() {
        stophelper(keeper);
        stophelper(rec);
        stopsway(sway);
    }

    void SetUp() override {
        // Not a skip where sway is installed: a compositor that cannot start is a failure.
        if (why == "sway is not installed") GTEST_SKIP() << why;
        ASSERT_EQ(why, "");
        ASSERT_GT(width, 0);
        use(sway);
        recorded(); // what earlier tests left behind
    }

    // What the recorder has seen since it was last asked, a line each.
    static std::vector<std::string> recorded() {
        if (!say(rec, "sync\n")) ADD_FAILURE() << "recorder";
        std::vector<std::string> out;
        for (std::string l = heard(rec); l != "synced"; l = heard(rec)) {
            if (l.empty()) {
                ADD_FAILURE() << "the recorder stopped answering";
                break;
            }
            out.push_back(l);
        }
        return out;
    }

    // Runs the program on input against the compositor and returns what it delivered.
    static std::vector<std::string> drive(const std::string& input) {
        outcome o = launch(input);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "");
        return recorded();
    }
};

std::string WaylandTest::why;
compositor WaylandTest::sway;
helper WaylandTest::rec;
helper WaylandTest::keeper;
long WaylandTest::width;
long WaylandTest::height;

// The lines of one kind, without the kind.
std::vector<std::string> only(const std::vector<std::string>& evs, const std::string& kind) {
    std::vector<std::string> out;
    for (const std::string& l : evs)
        if (l.rfind(kind + " ", 0) == 0) out.push_back(l.substr(kind.size() + 1));
    return out;
}

// The pointer's places, from entering the surface and moving over it.
std::vector<std::pair<double, double>> places(const std::vector<std::string>& evs) {
    std::vector<std::pair<double, double>> out;
    for (const std::string& l : evs) {
        std::vector<std::string> w = words(l);
        if ((w[0] == "motion" || w[0] == "enter") && w.size() == 3)
            out.push_back({std::stod(w[1]), std::stod(w[2])});
    }
    return out;
}

// The code points that presses of keys other than modifiers typed, as the client reads them.
std::u32string typed(const std::vector<std::string>& evs) {
    std::u32string out;
    for (const std::string& k : only(evs, "key")) {
        std::vector<std::string> w = words(k);
        char32_t cp = (char32_t)std::stoul(w[3], nullptr, 16);
        if (w[1] == "1" && cp) out += cp;
    }
    return out;
}

TEST_F(WaylandTest, MovesLandAtTheCommandedPosition) {
    struct {
        const char* to;
        double x, y;
    } cases[] = {
        {"100 200", 100, 200},
        {"10.25 20.5", 10.25, 20.5},
        {"0x10 1e1", 16, 10},
        {"-5 -0.5", 0, 0},
        {"1e300 7", (double)width - 1, 7},
        {"3 1e300", 3, (double)height - 1},
        {"-1e300 -1e300", 0, 0},
        {"0 0", 0, 0},
    };
    for (const auto& c : cases) {
        auto got = places(drive(std::string("m 50 50\nm ") + c.to + "\n"));
        ASSERT_FALSE(got.empty()) << c.to;
        EXPECT_NEAR(got.back().first, c.x, 1.0 / 256) << c.to;
        EXPECT_NEAR(got.back().second, c.y, 1.0 / 256) << c.to;
    }
}

TEST_F(WaylandTest, NanOrInfinityLeavesThePointerWhereItIs) {
    drive("m 30 40\n");
    for (const char* to : {"nan 3", "4 inf", "-inf 5", "nan nan"}) {
        auto evs = drive(std::string("m ") + to + "\n");
        EXPECT_EQ(places(evs).size(), 0u) << to;
    }
    auto got = places(drive("m 31 40\n"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 31);
}

TEST_F(WaylandTest, ButtonsPressAndReleaseWithTheirLinuxCodes) {
    struct {
        int n;
        int code;
    } cases[] = {{0, 272}, {1, 274}, {2, 273}, {7, 272}};
    for (const auto& c : cases) {
        std::string n = std::to_string(c.n);
        auto evs = drive("m 60 70\nd " + n + "\nm 80 90\nu " + n + "\n");
        std::string b = std::to_string(c.code);
        EXPECT_EQ(only(evs, "button"), (std::vector<std::string>{b + " 1", b + " 0"})) << c.n;
        auto got = places(evs);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), std::make_pair(80.0, 90.0));
    }
}

// No client may read where the pointer is, so a press before any move must leave it there
// rather than take it to the program's starting (0, 0).
TEST_F(WaylandTest, APressBeforeAnyMoveStaysWhereThePointerIs) {
    drive("m 300 200\n");
    auto evs = drive("d 0\nu 0\n");
    EXPECT_EQ(only(evs, "button"), (std::vector<std::string>{"272 1", "272 0"}));
    for (const auto& p : places(evs)) EXPECT_EQ(p, std::make_pair(300.0, 200.0));
}

TEST_F(WaylandTest, ScrollsAreWheelStepsWithSignsAndACap) {
    // Axis 0 is vertical, 1 horizontal; Wayland counts down and right as positive.
    struct {
        const char* line;
        const char* axis;
        int steps;
    } cases[] = {{"w 3", "0", -3},
                 {"w -2", "0", 2},
                 {"h 4", "1", -4},
                 {"h -1", "1", 1},
                 {"w 1000", "0", -1000},
                 {"w 5000", "0", -1000},
                 {"w -2147483648", "0", 1000},
                 {"h 2147483647", "1", -1000}};
    for (const auto& c : cases) {
        auto evs = drive(std::string("m 20 30\n") + c.line + "\n");
        std::string s = std::to_string(c.steps);
        EXPECT_EQ(only(evs, "discrete"), (std::vector<std::string>{std::string(c.axis) + " " + s}))
            << c.line;
        char value[64];
        snprintf(value, sizeof value, "%s %.4f", c.axis, c.steps * 15.0);
        EXPECT_EQ(only(evs, "axis"), (std::vector<std::string>{value})) << c.line;
    }
    auto none = drive("m 20 30\nw 0\nh 0\n");
    EXPECT_EQ(only(none, "discrete").size(), 0u);
    EXPECT_EQ(only(none, "axis").size(), 0u);
}

TEST_F(WaylandTest, KeyCodesArriveAsTheirKeysyms) {
    struct {
        int code;
        unsigned sym;
    } cases[] = {{0, 'a'},      {1, 's'},      {11, 'b'},     {18, '1'},     {29, '0'},
                 {27, '-'},     {41, ';'},     {49, ' '},     {36, 0xff0d},  {48, 0xff09},
                 {51, 0xff08},  {53, 0xff1b},  {117, 0xffff}, {122, 0xffbe}, {111, 0xffc9},
                 {123, 0xff51}, {126, 0xff52}, {115, 0xff50}, {116, 0xff55}};
    std::string input;
    std::vector<std::string> want;
    for (const auto& c : cases) {
        input += "k " + std::to_string(c.code) + " 1\nk " + std::to_string(c.code) + " 0\n";
        char sym[16];
        snprintf(sym, sizeof sym, "0x%x", c.sym);
        want.push_back(sym);
    }
    std::vector<std::string> got;
    for (const std::string& k : only(drive(input), "key")) {
        std::vector<std::string> w = words(k);
        if (w[1] == "1") got.push_back(w[2]);
    }
    EXPECT_EQ(got, want);
}

TEST_F(WaylandTest, ShiftThroughTheKeyCommandGivesShiftedLetters) {
    auto evs = drive("k 56 1\nk 0 1\nk 0 0\nk 18 1\nk 18 0\nk 56 0\nk 0 1\nk 0 0\n");
    EXPECT_EQ(typed(evs), U"A!a");
    auto mods = only(evs, "mods");
    ASSERT_FALSE(mods.empty());
    EXPECT_NE(std::find(mods.begin(), mods.end(), "1 0 0 0"), mods.end()); // shift alone
    EXPECT_EQ(mods.back(), "0 0 0 0");
}

TEST_F(WaylandTest, TypedTextArrivesAsExactlyItsCodePoints) {
    const std::u32string texts[] = {
        U"Hello, World! 0123 ~`|\\{}",
        U"Grüße, café, ñ, ÿ ×÷",
        U"世界你好日本語",
        U"🙂🎉 a😀b",
        U"e\u0301 a\u0308 n\u0303\u0323",
        U"tab\tand\nnewline",
    };
    for (const std::u32string& t : texts) {
        // A line feed is typed as the Return key, which reads as a carriage return.
        std::u32string want = t;
        std::replace(want.begin(), want.end(), U'\n', U'\r');
        EXPECT_EQ(typed(drive(typeline(t))), want);
        // The held shift and control do not change what is typed.
        EXPECT_EQ(typed(drive("k 56 1\nk 59 1\n" + typeline(t) + "k 59 0\nk 56 0\n")), want);
    }
}

TEST_F(WaylandTest, ARepeatedCharacterCostsNoNewKeymap) {
    auto keymaps = [](const std::vector<std::string>& evs) {
        return std::count(evs.begin(), evs.end(), "keymap");
    };
    auto once = drive(typeline(U"世界"));
    auto many = drive(typeline(U"世界世界世界世界世界"));
    EXPECT_EQ(typed(many), U"世界世界世界世界世界");
    EXPECT_EQ(keymaps(many), keymaps(once));
}

TEST_F(WaylandTest, TheTraceIsTheSameWithAndWithoutACompositor) {
    std::string input = "m 10 20\nd 0\nm 30 40\nu 0\nw 3\nh -2\nk 56 1\nk 0 1\nk 0 0\nk 56 0\n" +
                        typeline(U"Aé世🙂") + "x y\nm nan 1\n";
    outcome with = launch(input);
    setenv("WAYLAND_DISPLAY", "no-such-socket", 1);
    outcome without = launch(input);
    use(sway);
    EXPECT_EQ(with.status, 0);
    EXPECT_EQ(without.status, 0);
    EXPECT_EQ(with.out + with.err + without.out + without.err, "");
    EXPECT_EQ(lines(with.trace), lines(without.trace));
    EXPECT_GT(lines(with.trace).size(), 10u);
    EXPECT_FALSE(only(recorded(), "button").empty());
}

// The program keeps reading, silent, when its compositor is killed under it.
TEST_F(WaylandTest, ACompositorKilledMidRunLeavesTheProgramRunning) {
    compositor own = startsway();
    ASSERT_FALSE(own.socket.empty());
    use(own);
    ::drive d;
    int round = 0;
    size_t traced = 0;
    d.more = [&](std::string& s) {
        if (round == 100) kill(own.h.p.pid, SIGKILL);
        for (int i = 0; i < 50; i++) s += "m " + std::to_string(i) + " 5\n";
        s += typeline(U"a世") + "w 1\n";
        return ++round < 200;
    };
    d.traced = [&](const char* s, size_t n) {
        traced += (size_t)std::count(s, s + n, '\n');
        return true;
    };
    ended e = spawn(d);
    use(sway);
    stopsway(own);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, "");
    // Every command was still handled after the compositor went.
    EXPECT_GE(traced, 200u * 51);
}

// A compositor that accepts the connection and then answers nothing delays start-up by at
// most the program's patience, and the events still reach the trace.
TEST_F(WaylandTest, AStoppedCompositorDoesNotHoldTheProgram) {
    compositor own = startsway();
    ASSERT_FALSE(own.socket.empty());
    use(own);
    kill(own.h.p.pid, SIGSTOP);
    auto t0 = std::chrono::steady_clock::now();
    outcome o = launch("m 1 2\nm 3 4\n");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kill(own.h.p.pid, SIGCONT);
    use(sway);
    stopsway(own);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_EQ(lines(o.trace).size(), 4u);
    EXPECT_LT(secs, 10);
}

// With standard input closed, the compositor's connection must not become the input: the
// program finds its input at an end and exits, for each of 0 to 3 closed with it.
TEST_F(WaylandTest, AClosedStandardInputEndsTheProgram) {
    for (int also : {0, 1, 2, 3}) {
        wiring w;
        w.in = shut;
        w.out = also == 1 ? shut : devnull;
        w.err = also == 2 ? shut : devnull;
        w.trace = also == 3 ? shut : devnull;
        proc p = start(w);
        ASSERT_GT(p.pid, 0);
        int st = 0;
        pid_t got = 0;
        for (int i = 0; i < 100 && got == 0; i++) {
            usleep(100000);
            got = waitpid(p.pid, &st, WNOHANG);
        }
        if (got == 0) kill(p.pid, SIGKILL);
        // Closes our ends; the child, already waited for when it ended, is not waited again.
        if (got != 0) p.pid = -1;
        reap(p);
        EXPECT_NE(got, 0) << "still running after 10 s, closed with 0: " << also;
        EXPECT_TRUE(got == 0 || (WIFEXITED(st) && WEXITSTATUS(st) == 0)) << also;
    }
}

// libwayland takes the descriptor that WAYLAND_SOCKET names as its connection and closes it:
// one of the program's own would take its commands, its output or its trace with it.
TEST_F(WaylandTest, AWaylandSocketNamingTheProgramsOwnDescriptorsIsRefused) {
    std::string input;
    for (int i = 0; i < 50; i++) input += "m " + std::to_string(i) + " 7\n";
    input += typeline(U"ab");
    setenv("WAYLAND_DISPLAY", "no-such-socket", 1);
    outcome alone = launch(input);
    for (const char* fd : {"0", "1", "2", "3", "03"}) {
        setenv("WAYLAND_SOCKET", fd, 1);
        outcome o = launch(input);
        unsetenv("WAYLAND_SOCKET");
        EXPECT_EQ(o.status, 0) << fd;
        EXPECT_EQ(o.out + o.err, "") << fd;
        EXPECT_EQ(lines(o.trace), lines(alone.trace)) << fd;
    }
    use(sway);
    EXPECT_GT(lines(alone.trace).size(), 50u);
}

// The program run on input with every file it writes limited to limit bytes, so that a keymap
// larger than that cannot be written and its upload fails.
ended limited(const std::string& input, unsigned long limit) {
    ::drive d;
    d.more = [&](std::string& s) {
        s = input;
        return false;
    };
    d.fsizelimit = limit;
    return spawn(d);
}

// A failed upload leaves the compositor the keymap it had: the keys must stay bound as they
// were, or the next character types whatever its key held before.
TEST_F(WaylandTest, AFailedKeymapUploadTypesNothingWrong) {
    std::u32string full;
    for (char32_t c = 0x4E00; full.size() < 300; c++) full += c;
    auto run = [&](const std::string& input, unsigned long limit) {
        ended e = limited(input, limit);
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.out + e.err, "");
        return typed(recorded());
    };
    // full binds every typing key, then gives some to new characters: the least limit under
    // which it arrives whole is found by halving. Under any limit, what arrives is a prefix.
    unsigned long lo = 1, hi = 1 << 16;
    ASSERT_EQ(run(typeline(full), hi), full);
    while (hi - lo > 1) {
        unsigned long mid = lo + (hi - lo) / 2;
        std::u32string got = run(typeline(full), mid);
        EXPECT_EQ(got, full.substr(0, got.size())) << mid;
        (got == full ? hi : lo) = mid;
    }
    // At that limit, the key given to a character whose keysym has a longer name than any of
    // full's cannot be sent: it types nothing, and the keys typed next still hold what they did.
    std::u32string longer = U"\u28FF", again = full.substr(0, 3) + full.substr(297) + U"x";
    EXPECT_EQ(run(typeline(full) + typeline(longer) + typeline(again), hi), full + again);
}

// A text costs a keymap for as many of its characters as one holds, not one per character.
TEST_F(WaylandTest, ATextOfDistinctCharactersCostsAFewKeymaps) {
    auto keymaps = [](const std::vector<std::string>& evs) {
        return std::count(evs.begin(), evs.end(), "keymap");
    };
    std::u32string many;
    for (char32_t c = 0x4E00; many.size() < 600; c++) many += c;
    // Twice over: the second time, the first characters' keys have gone to the last ones. A
    // keymap holds at least 200 characters.
    auto once = drive(typeline(U"世"));
    auto evs = drive(typeline(many + many));
    EXPECT_EQ(typed(evs), many + many);
    EXPECT_LE(keymaps(evs) - keymaps(once), 5);
}

// Real clients under a compositor of their own with no other devices, as every headless
// compositor is: the program's devices are the seat's only ones, and clients bind them only
// once the seat announces them.
class WaylandAppTest : public testing::Test {
  protected:
    static std::string why;
    static compositor sway;

    static void SetUpTestSuite() {
        signal(SIGPIPE, SIG_IGN);
        if (onpath("sway").empty()) {
            why = "sway is not installed";
            return;
        }
        asroot = geteuid() == 0;
        if (asroot) why = unprivileged(swayuid, swaygid);
        if (!why.empty()) return;
        sway = startsway();
        if (sway.socket.empty()) why = "sway did not start";
    }

    static void TearDownTestSuite() { stopsway(sway); }

    void SetUp() override {
        if (why == "sway is not installed") GTEST_SKIP() << why;
        ASSERT_EQ(why, "");
        use(sway);
    }
};

std::string WaylandAppTest::why;
compositor WaylandAppTest::sway;

// The tests' GTK field, started and mapped; p.pid is -1 when it did not come up.
helper gtkfield() {
    // Debian's own Python, which python3-gi is for, whatever python3 PATH finds first.
    helper g = runhelper({"env", "GDK_BACKEND=wayland", "DISPLAY=", "/usr/bin/python3",
                          std::string(TESTS_DIR) + "/wl_gtkfield.py"});
    if (heard(g) != "ready") stophelper(g);
    return g;
}

// Asks the field until its answer to request is want, for up to half a minute (a field behind
// on a long text on a loaded machine catches up in seconds); the last answer.
std::string askuntil(helper& g, const std::string& request, const std::string& want) {
    std::string got;
    for (int i = 0; i < 300; i++) {
        say(g, request + "\n");
        got = heard(g);
        if (got == want) break;
        usleep(100000);
    }
    return got;
}

std::string hex(const std::u32string& text) {
    std::string u = encode8(text), out;
    char b[3];
    for (unsigned char c : u) {
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out.empty() ? "-" : out;
}

// Each run of the program finds a seat with no pointer or keyboard: the first click and the
// first letter, whether typed or pressed as a key, must still arrive.
TEST_F(WaylandAppTest, TheFirstEventsReachAClientOnASeatWithNoOtherDevices) {
    helper g = gtkfield();
    ASSERT_NE(g.p.pid, -1) << "the GTK field did not start";
    for (int i = 1; i <= 10; i++) {
        EXPECT_EQ(launch("m 200 200\nd 0\nu 0\n").status, 0);
        EXPECT_EQ(askuntil(g, "clicks", std::to_string(i)), std::to_string(i)) << "run " << i;
        usleep(100000);
    }
    for (const char* first : {"k 0 1\nk 0 0\n", "t YQ==\n"}) {
        for (int i = 1; i <= 10; i++) {
            say(g, "clear\n");
            EXPECT_EQ(heard(g), "cleared");
            EXPECT_EQ(launch(first).status, 0);
            EXPECT_EQ(askuntil(g, "dump", hex(U"a")), hex(U"a")) << first << "run " << i;
            usleep(100000);
        }
    }
    stophelper(g);
}

// The texts of the typing pace: 2,000 printable ASCII characters, and 2,000 of which 1,000
// are distinct CJK.
std::u32string asciitext() {
    std::u32string t;
    for (int i = 0; i < 2000; i++) t += (char32_t)(0x20 + i % 95);
    return t;
}

std::u32string cjktext() {
    std::u32string t;
    for (int i = 0; i < 1000; i++) t += {(char32_t)(0x4E00 + i), (char32_t)('a' + i % 26)};
    return t;
}

// The CJK text is typed into foot below, not here: on a fresh machine the GTK field now and
// then stops answering for good part-way through it (2 runs in 3), which no wait helps.
TEST_F(WaylandAppTest, LongTextsArriveWholeAndInOrderInAGtkField) {
    helper g = gtkfield();
    ASSERT_NE(g.p.pid, -1) << "the GTK field did not start";
    for (const std::u32string& t : {asciitext()}) {
        say(g, "clear\n");
        EXPECT_EQ(heard(g), "cleared");
        EXPECT_EQ(launch(typeline(t)).status, 0);
        EXPECT_EQ(askuntil(g, "dump", hex(t)), hex(t));
    }
    stophelper(g);
}

// foot running a catcher that takes its terminal raw and copies every byte typed into a file
// until it holds n characters: what the terminal received, UTF-8.
std::string footgot(const compositor& c, const std::u32string& text) {
    std::string out = c.dir + "/typed", ready = out + ".ready";
    helper f = runhelper({"foot", "--", "python3", std::string(TESTS_DIR) + "/wl_ttycatch.py", out,
                          std::to_string(text.size())});
    for (int i = 0; i < 100 && access(ready.c_str(), F_OK) != 0; i++) usleep(100000);
    if (access(ready.c_str(), F_OK) != 0) {
        stophelper(f);
        return "foot did not start";
    }
    EXPECT_EQ(launch(typeline(text)).status, 0);
    std::string got;
    for (int i = 0; i < 100; i++) {
        FILE* file = fopen(out.c_str(), "rb");
        if (file) {
            char buf[65536];
            size_t n = fread(buf, 1, sizeof buf, file);
            fclose(file);
            got.assign(buf, n);
            break;
        }
        usleep(100000);
    }
    stophelper(f);
    unlink(out.c_str());
    unlink(ready.c_str());
    return got;
}

TEST_F(WaylandAppTest, LongTextsArriveWholeAndInOrderInFoot) {
    for (const std::u32string& t : {asciitext(), cjktext()})
        EXPECT_EQ(footgot(sway, t), encode8(t));
}

} // namespace
