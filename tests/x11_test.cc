// The program driving a real X server: each test program starts its own Xvfb on a free
// display and watches it through tests/x11_recorder.cc.
#include "tests/fixture.h"
#include "tests/spawn.h"
#include "tests/traceline.h"
#include "tests/xrecord.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace {

// Modifier and button bits of an X event's state.
const unsigned long controlmask = 1 << 2, altmask = 1 << 3;
const unsigned long button1mask = 1 << 8, button3mask = 1 << 10;

struct xev {
    std::string kind;
    long a = 0, b = 0, c = 0; // motion: x y; press, release: button x y; keys: keycode
    unsigned long ms = 0;     // press, release: the server's time
    unsigned long sym = 0;
    unsigned long state = 0;
};

xev parse(const std::string& l) {
    std::istringstream in(l);
    xev e;
    in >> e.kind;
    std::string f[5];
    in >> f[0] >> f[1] >> f[2] >> f[3] >> f[4];
    auto num = [](const std::string& s) { return s.empty() ? 0 : std::stol(s, nullptr, 0); };
    if (e.kind == "motion") {
        e.a = num(f[0]);
        e.b = num(f[1]);
        e.state = (unsigned long)num(f[2]);
    } else if (e.kind == "press" || e.kind == "release") {
        e.a = num(f[0]);
        e.b = num(f[1]);
        e.c = num(f[2]);
        e.state = (unsigned long)num(f[3]);
        e.ms = (unsigned long)num(f[4]);
    } else {
        e.a = num(f[0]);
        e.sym = std::stoul(f[1], nullptr, 0);
        e.state = std::stoul(f[2], nullptr, 0);
    }
    return e;
}

std::string hex(unsigned long v) {
    char buf[24];
    snprintf(buf, sizeof buf, "0x%lx", v);
    return buf;
}

// Shift, control, caps lock and the other modifier keys, which typing may press on its way.
bool modifier(unsigned long sym) {
    return (sym >= 0xffe1 && sym <= 0xffee) || sym == 0xfe03;
}

// The keysyms of a text's code points, as X names them.
std::vector<unsigned long> keysyms(const std::u32string& text) {
    std::vector<unsigned long> out;
    for (char32_t c : text) {
        if (c == U'\t' || c == U'\r')
            out.push_back(0xff00 | c);
        else if ((c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff))
            out.push_back(c);
        else
            out.push_back(0x01000000 + c);
    }
    return out;
}

std::string typeline(const std::u32string& text) {
    return "t " + encode64(encode8(text)) + "\n";
}

class X11Test : public testing::Test {
  protected:
    static xserver x;
    static helper rec;
    static long width, height;

#ifdef X11_RECORDER
    static constexpr const char* recorder = X11_RECORDER;
#else
    static constexpr const char* recorder = nullptr;
#endif

    static void SetUpTestSuite() {
        if (!recorder || xvfb().empty()) return;
        signal(SIGPIPE, SIG_IGN);
        x = startx();
        if (x.display < 0) return;
        use(x);
        rec = runhelper({recorder}, asout);
        std::istringstream ready(heard(rec));
        std::string word;
        ready >> word >> width >> height;
        if (word != "ready") width = 0;
    }

    static void TearDownTestSuite() {
        if (rec.p.pid > 0) endhelper(rec);
        stopx(x);
    }

    void SetUp() override {
        if (!recorder) GTEST_SKIP() << "built without X11 delivery";
        if (xvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_GE(x.display, 0) << "Xvfb did not start";
        ASSERT_GT(width, 0) << "the recorder did not start";
        use(x);
        recorded(); // what earlier tests left behind
    }

    // What the recorder has seen since it was last asked.
    static std::vector<xev> recorded() {
        std::vector<std::string> got;
        if (!synced(rec, got)) ADD_FAILURE() << "the recorder stopped answering";
        std::vector<xev> out;
        for (const std::string& l : got) out.push_back(parse(l));
        return out;
    }

    // Moves the pointer from the recorder's own connection, and forgets the motion it causes.
    static void warp(int px, int py) {
        say(rec, "warp " + std::to_string(px) + " " + std::to_string(py) + "\n");
        for (std::string l = heard(rec); l != "warped"; l = heard(rec)) {
            if (l.empty()) {
                ADD_FAILURE() << "the recorder did not warp";
                break;
            }
        }
        recorded();
    }

    static std::string keymap() {
        say(rec, "keymap\n");
        return heard(rec);
    }

    // Runs the program on input against the display and returns what it delivered.
    static std::vector<xev> drive(const std::string& input) {
        outcome o = launch(input);
        quiet(o);
        return recorded();
    }
};

xserver X11Test::x;
helper X11Test::rec;
long X11Test::width;
long X11Test::height;

// The pointer's places, each once however many motion events reported it.
std::vector<std::pair<long, long>> places(const std::vector<xev>& evs) {
    std::vector<std::pair<long, long>> out;
    for (const xev& e : evs)
        if (e.kind == "motion" && (out.empty() || out.back() != std::make_pair(e.a, e.b)))
            out.push_back({e.a, e.b});
    return out;
}

std::vector<std::string> buttons(const std::vector<xev>& evs) {
    std::vector<std::string> out;
    for (const xev& e : evs)
        if (e.kind == "press" || e.kind == "release")
            out.push_back(e.kind + " " + std::to_string(e.a) + " " + std::to_string(e.b) + " " +
                          std::to_string(e.c));
    return out;
}

// The keysyms of key presses other than those of modifier keys.
std::vector<unsigned long> pressed(const std::vector<xev>& evs) {
    std::vector<unsigned long> out;
    for (const xev& e : evs)
        if (e.kind == "keypress" && !modifier(e.sym)) out.push_back(e.sym);
    return out;
}

TEST_F(X11Test, MovesLandOnTheNearestPixel) {
    struct {
        const char* to;
        long x, y;
    } cases[] = {
        {"100 200", 100, 200}, {"10.4 20.6", 10, 21}, {"-0.4 0.49", 0, 0},
        {"640.5 3", 641, 3},   {"0x10 1e1", 16, 10},  {"1279 1023", 1279, 1023},
    };
    for (const auto& c : cases) {
        auto evs = drive(std::string("m 1 1\nm ") + c.to + "\n");
        std::vector<std::pair<long, long>> want = {{1, 1}, {c.x, c.y}};
        if (c.x == 1 && c.y == 1) want.pop_back();
        EXPECT_EQ(places(evs), want) << c.to;
    }
}

TEST_F(X11Test, FarCoordinatesStopAtTheScreenEdgeAndNanLeavesThePointer) {
    auto evs = drive("m 5 5\nm 1e300 7\nm -1e300 -5\nm 9 9\nm nan 3\nm 4 inf\nm 8 8\n");
    std::vector<std::pair<long, long>> want = {{5, 5}, {width - 1, 7}, {0, 0}, {9, 9}, {8, 8}};
    EXPECT_EQ(places(evs), want);
}

TEST_F(X11Test, DragsMoveWithTheButtonHeld) {
    auto evs = drive("m 10 20\nd 0\nm 300 310\nu 0\nd 2\nm 40 50\nu 2\n");
    EXPECT_EQ(buttons(evs), (std::vector<std::string>{"press 1 10 20", "release 1 300 310",
                                                      "press 3 300 310", "release 3 40 50"}));
    bool left = false, right = false;
    for (const xev& e : evs) {
        if (e.kind == "motion" && e.a == 300) left = left || (e.state & button1mask);
        if (e.kind == "motion" && e.a == 40) right = right || (e.state & button3mask);
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

TEST_F(X11Test, ButtonsArriveWithTheirXNumbers) {
    struct {
        int n;
        int xbutton;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {7, 1}};
    for (const auto& c : cases) {
        auto evs = drive("m 50 60\nd " + std::to_string(c.n) + "\nu " + std::to_string(c.n) + "\n");
        std::string b = std::to_string(c.xbutton);
        EXPECT_EQ(buttons(evs),
                  (std::vector<std::string>{"press " + b + " 50 60", "release " + b + " 50 60"}))
            << c.n;
    }
}

TEST_F(X11Test, ScrollsAreWheelClicksWithACap) {
    struct {
        const char* line;
        int button;
        int clicks;
    } cases[] = {{"w 3", 4, 3},
                 {"w -2", 5, 2},
                 {"h 4", 6, 4},
                 {"h -1", 7, 1},
                 {"w 0", 4, 0},
                 {"w 1000", 4, 1000},
                 {"w 5000", 4, 1000},
                 {"w -2147483648", 5, 1000},
                 {"h 2147483647", 6, 1000}};
    for (const auto& c : cases) {
        auto evs = drive(std::string("m 20 30\n") + c.line + "\n");
        std::vector<std::string> want;
        std::string b = std::to_string(c.button);
        for (int i = 0; i < c.clicks; i++) {
            want.push_back("press " + b + " 20 30");
            want.push_back("release " + b + " 20 30");
        }
        EXPECT_EQ(buttons(evs), want) << c.line;
    }
}

TEST_F(X11Test, KeyCodesArriveAsTheirKeysyms) {
    struct {
        int code;
        unsigned long sym;
    } cases[] = {
        {0, 'a'},      {11, 'b'},     {6, 'z'},      {18, '1'},     {29, '0'},     {25, '9'},
        {36, 0xff0d},  {48, 0xff09},  {49, ' '},     {51, 0xff08},  {53, 0xff1b},  {123, 0xff51},
        {124, 0xff53}, {125, 0xff54}, {126, 0xff52}, {122, 0xffbe}, {120, 0xffbf}, {111, 0xffc9},
        {82, 0xff9e},  {83, 0xff9c},  {75, 0xffaf},  {67, 0xffaa},  {76, 0xff8d},  {115, 0xff50},
        {117, 0xffff}, {27, '-'},     {50, '`'},
    };
    std::string input;
    std::vector<unsigned long> want;
    for (const auto& c : cases) {
        input += "k " + std::to_string(c.code) + " 1\nk " + std::to_string(c.code) + " 0\n";
        want.push_back(c.sym);
    }
    // fn has no X keycode and a code no key has is dropped: neither arrives.
    input += "k 63 1\nk 63 0\nk 300 1\nk 300 0\n";
    auto evs = drive(input);
    std::vector<std::string> got, wanted;
    for (const xev& e : evs) got.push_back(e.kind + " " + hex(e.sym));
    for (unsigned long s : want) {
        wanted.push_back("keypress " + hex(s));
        wanted.push_back("keyrelease " + hex(s));
    }
    EXPECT_EQ(got, wanted);
}

TEST_F(X11Test, ShiftHeldThroughTheKeyCommandShiftsLetters) {
    auto evs = drive("k 56 1\nk 0 1\nk 0 0\nk 18 1\nk 18 0\nk 56 0\nk 0 1\nk 0 0\n"
                     "k 60 1\nk 11 1\nk 11 0\nk 60 0\n");
    EXPECT_EQ(pressed(evs), (std::vector<unsigned long>{'A', '!', 'a', 'B'}));
}

TEST_F(X11Test, CapsLockToggles) {
    auto evs = drive("k 57 1\nk 57 0\nk 0 1\nk 0 0\nk 18 1\nk 18 0\n"
                     "k 57 1\nk 57 0\nk 0 1\nk 0 0\n");
    EXPECT_EQ(pressed(evs), (std::vector<unsigned long>{'A', '1', 'a'}));
    int caps = 0;
    for (const xev& e : evs) caps += e.kind == "keypress" && e.sym == 0xffe5;
    EXPECT_EQ(caps, 2);
}

const std::u32string texts[] = {
    U"Hello, World! 0123456789 ~`@#$%^&*()_+-=[]{}|\\;:'\",.<>/?",
    U"\u00e9\u00c9\u00ff\u00df\u00a0\u00bf\u00d7",
    U"\u4e2d\u6587\u65e5\u672c\u8a9e",
    U"\U0001F600a\U0001F680",
    U"e\u0301a\u0308\u0915\u093f",
    U"a\tb\rc",
    U"AbC aBc \u0100\u0101",
};

TEST_F(X11Test, TypedTextArrivesAsItsCodePoints) {
    for (const std::u32string& t : texts) {
        auto evs = drive(typeline(t));
        EXPECT_EQ(pressed(evs), keysyms(t)) << encode8(t);
    }
}

TEST_F(X11Test, HeldModifiersDoNotChangeTypedText) {
    struct {
        const char* before;
        const char* after;
    } holds[] = {
        {"k 56 1\n", "k 56 0\n"},
        {"k 60 1\n", "k 60 0\n"},
        {"k 59 1\n", "k 59 0\n"},
        {"k 58 1\n", "k 58 0\n"},
        {"k 57 1\nk 57 0\n", "k 57 1\nk 57 0\n"},
        {"k 56 1\nk 59 1\nk 57 1\nk 57 0\n", "k 57 1\nk 57 0\nk 59 0\nk 56 0\n"},
    };
    std::string all;
    std::vector<unsigned long> want;
    for (const std::u32string& t : texts) {
        all += typeline(t);
        for (unsigned long k : keysyms(t)) want.push_back(k);
    }
    for (const auto& h : holds) {
        auto evs = drive(h.before + all + h.after);
        EXPECT_EQ(pressed(evs), want) << h.before;
        for (const xev& e : evs) {
            if (e.kind != "keypress" || modifier(e.sym)) continue;
            EXPECT_EQ(e.state & (controlmask | altmask), 0u) << h.before << hex(e.sym);
        }
    }
}

// More distinct characters than spare keycodes, read by a client that falls behind as a busy
// application does: a keycode rebound under a key event it has yet to read would change it.
// The client takes 2 ms over each key event, slower than typing sends them, so that it is
// some way behind by the end; one slower still than that would fall behind without limit,
// which no binding kept for a bounded time can cover.
TEST_F(X11Test, ManyDistinctCharactersShareTheSpareKeycodes) {
    std::u32string t;
    for (char32_t c = 0x4e00; c < 0x4e00 + 60; c++) t += c;
    t += t.substr(0, 10);
    say(rec, "slow 2000\n");
    auto evs = drive(typeline(t));
    say(rec, "slow 0\n");
    EXPECT_EQ(pressed(evs), keysyms(t));
}

TEST_F(X11Test, SpareKeycodesAreUnboundWhenInputEnds) {
    std::string before = keymap();
    helper p = runhelper({INPUTSYNTH_BIN}, asout);
    say(p, typeline(U"\u4e2d\U0001F600\u00e9"));
    // The program has typed once the recorder has seen the last key released; asking for the
    // keymap before then would read the recorder's report of a later key as the answer.
    size_t released = 0;
    for (int i = 0; i < 100 && released < 3; i++) {
        for (const xev& e : recorded())
            if (e.kind == "keyrelease" && !modifier(e.sym)) released++;
        if (released < 3) usleep(20000);
    }
    std::string during = keymap();
    std::string left;
    EXPECT_EQ(endhelper(p, &left), 0);
    EXPECT_EQ(left, "");
    EXPECT_NE(during, before);
    EXPECT_EQ(keymap(), before);
}

// X clients count clicks by the time between presses, so two quick clicks must reach the server
// well within any double-click interval, as the trace counts them.
TEST_F(X11Test, TwoQuickClicksArriveAsADoubleClick) {
    outcome o = launch("m 200 300\nd 0\nu 0\nd 0\nu 0\n");
    quiet(o);
    std::vector<xev> presses;
    for (const xev& e : recorded())
        if (e.kind == "press") presses.push_back(e);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].a, 1);
    EXPECT_EQ(presses[1].a, 1);
    EXPECT_LT(presses[1].ms - presses[0].ms, 250u);
    EXPECT_EQ(lines(o.trace), (std::vector<std::string>{
                                  "source state=1", "trust prompt=1", mouseline(5, "200", "300"),
                                  mouseline(1, "200", "300"), mouseline(2, "200", "300"),
                                  mouseline(1, "200", "300", 0, "0x0", 2),
                                  mouseline(2, "200", "300", 0, "0x0", 2)}));
}

// A press before any move lands where the pointer already is, in the trace as on the display.
TEST_F(X11Test, TheFirstPressIsWhereThePointerIs) {
    for (auto [px, py] : {std::pair<int, int>{640, 480}, {3, 1021}}) {
        warp(px, py);
        std::string sx = std::to_string(px), sy = std::to_string(py);
        outcome o = launch("d 0\nu 0\nd 2\nu 2\n");
        quiet(o);
        EXPECT_EQ(
            buttons(recorded()),
            (std::vector<std::string>{"press 1 " + sx + " " + sy, "release 1 " + sx + " " + sy,
                                      "press 3 " + sx + " " + sy, "release 3 " + sx + " " + sy}));
        EXPECT_EQ(lines(o.trace),
                  (std::vector<std::string>{"source state=1", "trust prompt=1",
                                            mouseline(1, sx, sy), mouseline(2, sx, sy),
                                            mouseline(3, sx, sy, 1), mouseline(4, sx, sy, 1)}));
    }
}

// The pointer is read at the first press, not at start-up: a user who moves it in between
// is not warped back to where it was when the program started.
TEST_F(X11Test, TheFirstPressIsWhereThePointerIsThen) {
    warp(10, 20);
    ::drive d;
    int step = 0;
    std::string trace;
    d.traced = [&](const char* s, size_t n) {
        trace.append(s, n);
        return true;
    };
    d.more = [&](std::string& p) {
        if (step++ == 0) return true;
        // Start-up is long done once the trace has its first two lines.
        for (int i = 0; i < 500 && lines(trace).size() < 2; i++) usleep(10000);
        warp(700, 500);
        p = "d 0\nu 0\n";
        return false;
    };
    ended e = spawn(d);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out + e.err, "");
    EXPECT_EQ(buttons(recorded()),
              (std::vector<std::string>{"press 1 700 500", "release 1 700 500"}));
    EXPECT_EQ(lines(trace),
              (std::vector<std::string>{"source state=1", "trust prompt=1",
                                        mouseline(1, "700", "500"), mouseline(2, "700", "500")}));
}

TEST_F(X11Test, TheTraceIsTheSameWithAndWithoutADisplay) {
    std::string input = "m 10 20\nd 0\nm 30.5 40\nu 0\nd 1\nu 1\nd 2\nu 2\nw 3\nh -2\n"
                        "k 56 1\nk 0 1\nk 0 0\nk 56 0\nk 57 1\nk 57 0\nk 63 1\nk 63 0\n" +
                        typeline(U"a\u00e9\u4e2d\U0001F600\n") + "m nan 1e300\n";
    outcome with = launch(input);
    unsetenv("DISPLAY");
    outcome without = launch(input);
    use(x);
    EXPECT_EQ(with.status, 0);
    EXPECT_EQ(with.out + with.err, "");
    EXPECT_EQ(without.out + without.err, "");
    EXPECT_GT(lines(with.trace).size(), 20u);
    EXPECT_EQ(lines(with.trace), lines(without.trace));
    EXPECT_FALSE(recorded().empty());
}

// A display that cannot be used drops the events without a word and without stopping.
TEST_F(X11Test, AnUnusableDisplayIsSilent) {
    std::string input = "m 10 20\nd 0\nu 0\nk 0 1\nk 0 0\n" + typeline(U"a\u4e2d");
    outcome reference = launch(input);
    setenv("DISPLAY", ":64999", 1);
    outcome nothing = launch(input);
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.out + nothing.err, "");
    EXPECT_EQ(lines(nothing.trace), lines(reference.trace));

    xserver plain = startx({"-extension", "XTEST"});
    ASSERT_GE(plain.display, 0);
    use(plain);
    outcome notest = launch(input);
    EXPECT_EQ(notest.status, 0);
    EXPECT_EQ(notest.out + notest.err, "");
    EXPECT_EQ(lines(notest.trace), lines(reference.trace));
    stopx(plain);

    // A server that wants a cookie refuses the connection, which Xlib reports on stderr.
    std::string cookie = testing::TempDir() + "x11_test_cookie";
    {
        std::string c = std::string("\x01\x00\x00\x01x\x00\x01"
                                    "7\x00\x12",
                                    10) +
                        "MIT-MAGIC-COOKIE-1" + std::string("\x00\x10", 2) + std::string(16, '\x5a');
        FILE* f = fopen(cookie.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(c.data(), 1, c.size(), f);
        fclose(f);
    }
    xserver guarded = startx({"-auth", cookie});
    ASSERT_GE(guarded.display, 0);
    use(guarded);
    setenv("XAUTHORITY", "/dev/null", 1);
    outcome refused = launch(input);
    unsetenv("XAUTHORITY");
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.out + refused.err, "");
    EXPECT_EQ(lines(refused.trace), lines(reference.trace));
    stopx(guarded);
    unlink(cookie.c_str());
    use(x);
}

TEST_F(X11Test, AServerThatGoesAwayDoesNotStopTheProgram) {
    // The program connects again to the next server on the display: a number far from those
    // other tests' servers take keeps that server from being one of theirs.
    xserver brief = startx({":" + std::to_string(1000 + getpid() % 1000)});
    ASSERT_GE(brief.display, 0);
    use(brief);
    helper p = runhelper({INPUTSYNTH_BIN}, asout);
    say(p, "m 1 1\n" + typeline(U"\u00e9"));
    usleep(100000);
    stopx(brief);
    std::string more;
    for (int i = 0; i < 2000; i++) more += "m " + std::to_string(i % 100) + " 2\nk 0 1\nk 0 0\n";
    say(p, more + typeline(U"\u4e2d"));
    std::string left;
    EXPECT_EQ(endhelper(p, &left), 0);
    EXPECT_EQ(left, "");
    use(x);
}

} // namespace
