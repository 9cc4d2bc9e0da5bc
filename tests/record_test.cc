// The recorder: its shaping of events into lines, and the program itself recording what
// inputsynth does to an Xvfb of the test's own.
#include "record/actions.h"
#include "record/names.h"
#include "record/shape.h"
#include "tests/fixture.h"
#include "tests/spawn.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// ---- Shaping, without a display ----

std::vector<std::string> shaped(const std::vector<rawev>& evs, bool final = true) {
    std::string out;
    for (const rawev& e : evs) seen(e, 0);
    settle(0, final, out);
    std::vector<std::string> got;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) got.push_back(l);
    return got;
}

rawev keyev(rawkind kind, int code, char32_t plain = 0, char32_t shifted = 0, int64_t ms = 0) {
    rawev e;
    e.kind = kind;
    e.key = e.code = code;
    e.ms = ms;
    e.ch[0] = plain;
    e.ch[1] = shifted ? shifted : plain;
    e.ch[2] = shifted ? shifted : plain;
    return e;
}

rawev mouseev(rawkind kind, int x, int y, int button = 0, int64_t ms = 0) {
    rawev e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.ms = ms;
    return e;
}

class ShapeTest : public testing::Test {
  protected:
    void SetUp() override {
        shape = shaping();
        sofar = recstate();
    }
};

TEST_F(ShapeTest, KeysBecomeTextCombinationsOrHeldKeys) {
    const rawkind d = rkeydown, u = rkeyup;
    struct {
        const char* what;
        std::vector<rawev> evs;
        std::vector<std::string> want;
    } cases[] = {
        {"rolled typing: each key's release comes after the next key's press",
         {keyev(d, 4, 'h'), keyev(d, 14, 'e'), keyev(u, 4, 'h'), keyev(u, 14, 'e')},
         {"type he"}},
        {"autorepeat: presses without releases between",
         {keyev(d, 0, 'a'), keyev(d, 0, 'a'), keyev(d, 0, 'a'), keyev(u, 0, 'a')},
         {"type aaa"}},
        {"shift makes capitals and is taken in by them",
         {keyev(d, 56), keyev(d, 0, 'a', 'A'), keyev(u, 0), keyev(u, 56), keyev(d, 0, 'a', 'A'),
          keyev(u, 0)},
         {"type Aa"}},
        {"shift let go before the key it shifted",
         {keyev(d, 56), keyev(d, 18, '1', '!'), keyev(u, 56), keyev(u, 18)},
         {"type !"}},
        {"a modifier on its own is a key", {keyev(d, 59), keyev(u, 59)}, {"key ctrl"}},
        {"modifiers in the order pressed",
         {keyev(d, 58), keyev(d, 59), keyev(d, 8, 'c'), keyev(u, 8), keyev(u, 59), keyev(u, 58)},
         {"key alt+ctrl+c"}},
        {"one modifier under two keys",
         {keyev(d, 55), keyev(d, 8, 'c'), keyev(u, 8), keyev(d, 9, 'v'), keyev(u, 9), keyev(u, 55)},
         {"key cmd+c", "key cmd+v"}},
        {"caps lock capitalises until pressed again",
         {keyev(d, 57), keyev(u, 57), keyev(d, 0, 'a', 'A'), keyev(u, 0), keyev(d, 57),
          keyev(u, 57), keyev(d, 0, 'a', 'A'), keyev(u, 0)},
         {"key capslock", "type A", "key capslock", "type a"}},
        {"a key that types nothing", {keyev(d, 122), keyev(u, 122)}, {"key f1"}},
        {"a key of no name that types nothing",
         {keyev(d, -1), keyev(u, -1)},
         {"# a key with no name here was pressed"}},
        {"a key of no name that types a character, let go once its keysym is gone",
         {keyev(d, -1, 0x416), keyev(u, -1)},
         {"type \xd0\x96"}},
        {"keys still down at the end are held",
         {keyev(d, 56), keyev(d, 0, 'a')},
         {"key-down shift", "key-down a"}},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(shaped(c.evs), c.want) << c.what;
    }
}

TEST_F(ShapeTest, ModifiersGoDownBeforeTheMouseTheyActOn) {
    auto got = shaped({keyev(rkeydown, 59), mouseev(rmove, 5, 6), mouseev(rpress, 5, 6, 1),
                       mouseev(rrelease, 5, 6, 1), keyev(rkeyup, 59)});
    EXPECT_EQ(got, (std::vector<std::string>{"key-down ctrl", "move 5 6", "click", "key-up ctrl"}));
}

TEST_F(ShapeTest, ClicksCountWithinTheGapAndAtOnePlace) {
    auto clicks = [](std::vector<int64_t> at, int x2 = 0) {
        std::vector<rawev> evs;
        for (size_t i = 0; i < at.size(); i++) {
            int x = i == 1 ? x2 : 0;
            evs.push_back(mouseev(rpress, x, 0, 3, at[i]));
            evs.push_back(mouseev(rrelease, x, 0, 3, at[i] + 10));
        }
        return evs;
    };
    struct {
        std::vector<int64_t> at;
        int x2;
        std::vector<std::string> want;
    } cases[] = {
        {{0, 400}, 0, {"move 0 0", "double-click right"}},
        {{0, 100, 200}, 0, {"move 0 0", "triple-click right"}},
        {{0, 100, 200, 300}, 0, {"move 0 0", "triple-click right", "sleep 0.300", "click right"}},
        {{0, clickgap + 1}, 0, {"move 0 0", "click right", "sleep 0.501", "click right"}},
        {{0, 100}, 9, {"move 0 0", "click right", "sleep 0.100", "move 9 0", "click right"}},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(shaped(clicks(c.at, c.x2)), c.want) << c.at.size() << " clicks";
    }
    SetUp();
    auto held = shaped({mouseev(rpress, 0, 0, 1, 0), mouseev(rrelease, 0, 0, 1, clickgap + 1)});
    EXPECT_EQ(held, (std::vector<std::string>{"move 0 0", "mouse-down left", "sleep 0.501",
                                              "mouse-up left"}))
        << "a long press";
}

TEST_F(ShapeTest, MovesAreDroppedCoalescedAndSleepsScaled) {
    std::vector<rawev> evs = {mouseev(rmove, 1, 1, 0, 0),    mouseev(rmove, 2, 2, 0, 100),
                              mouseev(rmove, 2, 2, 0, 150),  mouseev(rmove, 3, 3, 0, 400),
                              mouseev(rpress, 4, 4, 1, 500), mouseev(rrelease, 4, 4, 1, 510)};
    struct {
        const char* what;
        shaping how;
        std::vector<std::string> want;
    } cases[] = {
        {"every move but the repeated one",
         {},
         {"move 1 1", "sleep 0.100", "move 2 2", "sleep 0.300", "move 3 3", "sleep 0.100",
          "move 4 4", "click"}},
        {"moves within 200 ms coalesced",
         {false, true, 200, 1},
         {"move 2 2", "sleep 0.400", "move 4 4", "click"}},
        {"no path, but the place of the click", {false, false, -1, 1}, {"move 4 4", "click"}},
        {"sleeps at half length",
         {false, true, -1, 0.5},
         {"move 1 1", "sleep 0.050", "move 2 2", "sleep 0.150", "move 3 3", "sleep 0.050",
          "move 4 4", "click"}},
        {"no sleeps",
         {false, true, -1, 0},
         {"move 1 1", "move 2 2", "move 3 3", "move 4 4", "click"}},
        {"the program's own lines",
         {true, true, -1, 1},
         {"m 1 1", "m 2 2", "m 3 3", "m 4 4", "d 0", "u 0"}},
    };
    for (const auto& c : cases) {
        SetUp();
        shape = c.how;
        EXPECT_EQ(shaped(evs), c.want) << c.what;
    }
}

TEST_F(ShapeTest, NothingIsWrittenWhileAKeyIsDownOrBeforeAQuietSpell) {
    std::string out;
    seen(keyev(rkeydown, 0, 'a'), 0);
    settle(10000000000, false, out);
    EXPECT_EQ(out, "") << "a key is down";
    seen(keyev(rkeyup, 0, 'a'), 0);
    settle(1000000, false, out);
    EXPECT_EQ(out, "") << "a millisecond after the last event";
    settle(10000000000, false, out);
    EXPECT_EQ(out, "type a\n");
}

// Every name the recorder writes is one the clients resolve to the same key code.
TEST(RecordNames, ResolveAsTheClientsResolveThem) {
    std::string prog = "import sys\nfrom inputsynth import keycode\n";
    std::string want;
    for (int code = 0; code < 256; code++) {
        const char* n = keyname(code);
        if (!n) continue;
        prog += "print(keycode('" + std::string(n) + "'))\n";
        want += std::to_string(code) + "\n";
        EXPECT_EQ(keynamed(n), code) << n;
    }
    helper py = runhelper(
        {"env", "PYTHONPATH=" TESTS_DIR "/../clients/python", "python3", "-c", prog}, asout);
    std::string got;
    EXPECT_EQ(endhelper(py, &got), 0) << got;
    EXPECT_EQ(got, want);
    EXPECT_EQ(keynamed("Right_Ctrl"), 62);
    EXPECT_EQ(keynamed("65535"), 65535);
    EXPECT_EQ(keynamed("65536"), -1);
    EXPECT_EQ(keynamed("ctrl+c"), -1);
}

// ---- The recorder on an X display ----

struct recorder {
    proc p;
    inlines out;
    std::string header; // its first line, written once it records
};

struct recording {
    std::vector<std::string> lines; // without the header
    std::string err;
    int status = -1;
};

recorder startrec(const std::vector<std::string>& args = {},
                  const std::vector<std::string>& env = {}) {
    wiring w;
    w.argv = {RECORDER_BIN};
    w.argv.insert(w.argv.end(), args.begin(), args.end());
    w.trace = shut;
    w.env = env;
    recorder r;
    r.p = start(w);
    r.out = {r.p.out, ""};
    takeline(r.out, r.header, 10000);
    return r;
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Waits for the recorder to end (after closing its input unless told not to) and returns what
// it wrote.
recording endrec(recorder& r, bool close_input = true) {
    if (close_input && r.p.in >= 0) {
        close(r.p.in);
        r.p.in = -1;
    }
    recording got;
    got.lines = split(rest(r.out));
    r.p.out = -1;
    inlines e{r.p.err, ""};
    got.err = rest(e);
    r.p.err = -1;
    got.status = reap(r.p);
    return got;
}

std::vector<std::string> untimed(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("sleep ", 0) != 0) out.push_back(l);
    return out;
}

// inputsynth given its input a line at a time, with a pause before each line.
void paced(const std::vector<std::pair<int, std::string>>& steps) {
    wiring w;
    w.out = devnull;
    w.err = devnull;
    w.trace = shut;
    proc p = start(w);
    for (const auto& s : steps) {
        usleep((useconds_t)s.first * 1000);
        writeall(p.in, s.second);
    }
    EXPECT_EQ(reap(p), 0);
}

class RecordX11Test : public testing::Test {
  protected:
    static xserver x;

    static void SetUpTestSuite() {
        if (xvfb().empty()) return;
        signal(SIGPIPE, SIG_IGN);
        x = startx();
    }
    static void TearDownTestSuite() { stopx(x); }

    void SetUp() override {
        if (xvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_GE(x.display, 0) << "Xvfb did not start";
        use(x);
    }

    // What the recorder makes of inputsynth given input, sleeps aside.
    static recording record(const std::string& input, const std::vector<std::string>& args = {}) {
        recorder r = startrec(args);
        EXPECT_EQ(r.header.rfind("# inputsynth-record ", 0), 0u) << r.header;
        quiet(launch(input));
        recording got = endrec(r);
        EXPECT_EQ(got.status, 0) << got.err;
        got.lines = untimed(got.lines);
        return got;
    }
};

xserver RecordX11Test::x;

TEST_F(RecordX11Test, SessionsComeBackAsTheScriptThatMadeThem) {
    struct {
        const char* what;
        const char* input;
        std::vector<std::string> want;
    } cases[] = {
        {"moves, the repeated one once",
         "m 10 20\nm 30 40\nm 30 40\n",
         {"move 10 20", "move 30 40"}},
        {"a drag with the left button",
         "m 100 100\nd 0\nm 200 150\nm 210 160\nu 0\n",
         {"move 100 100", "mouse-down left", "move 200 150", "move 210 160", "mouse-up left"}},
        {"a drag with the center button",
         "m 101 100\nd 1\nm 201 150\nu 1\n",
         {"move 101 100", "mouse-down center", "move 201 150", "mouse-up center"}},
        {"a drag with the right button",
         "m 102 100\nd 2\nm 202 150\nu 2\n",
         {"move 102 100", "mouse-down right", "move 202 150", "mouse-up right"}},
        {"a double click", "m 50 60\nd 0\nu 0\nd 0\nu 0\n", {"move 50 60", "double-click"}},
        {"a triple click",
         "m 51 61\nd 2\nu 2\nd 2\nu 2\nd 2\nu 2\n",
         {"move 51 61", "triple-click right"}},
        {"both wheels both ways",
         "m 5 5\nw 3\nw -2\nh 4\nh -1\n",
         {"move 5 5", "scroll 3", "scroll -2", "hscroll -4", "hscroll 1"}},
        {"keys with modifiers",
         "m 6 6\nk 59 1\nk 8 1\nk 8 0\nk 59 0\nk 56 1\nk 55 1\nk 6 1\nk 6 0\nk 55 0\nk 56 0\n"
         "k 58 1\nk 122 1\nk 122 0\nk 58 0\nk 36 1\nk 36 0\nk 105 1\nk 105 0\nk 56 1\nk 56 0\n",
         {"move 6 6", "key ctrl+c", "key shift+cmd+z", "key alt+f1", "key enter", "key f13",
          "key shift"}},
        {"ASCII text",
         "m 7 7\nt SGVsbG8sIFdvcmxkIDEyMyE=\n",
         {"move 7 7", "type Hello, World 123!"}},
        {"non-ASCII text",
         "m 8 8\nt w6kgw7wgw58g5pel5pysIPCfmIAgzqk=\n",
         {"move 8 8", "type \xc3\xa9 \xc3\xbc \xc3\x9f \xe6\x97\xa5\xe6\x9c\xac "
                      "\xf0\x9f\x98\x80 \xce\xa9"}},
        {"a line feed in text", "m 9 9\nt YQpi\n", {"move 9 9", "type a", "key enter", "type b"}},
        {"a key held across a move",
         "m 300 300\nk 0 1\nm 310 310\nk 0 0\n",
         {"move 300 300", "key-down a", "move 310 310", "key-up a"}},
        {"a modifier held across a move",
         "m 320 300\nk 56 1\nm 320 310\nk 56 0\n",
         {"move 320 300", "key-down shift", "move 320 310", "key-up shift"}},
        {"a modifier held across a click",
         "m 400 400\nk 59 1\nd 0\nu 0\nk 59 0\n",
         {"move 400 400", "key-down ctrl", "click", "key-up ctrl"}},
    };
    for (const auto& c : cases) EXPECT_EQ(record(c.input).lines, c.want) << c.what;
}

TEST_F(RecordX11Test, OptionsShapeTheRecording) {
    const char* input = "m 10 10\nm 20 20\nm 30 30\nd 0\nu 0\nm 40 40\n";
    struct {
        std::vector<std::string> args;
        std::vector<std::string> want;
    } cases[] = {
        {{"--no-moves"}, {"move 30 30", "click"}},
        {{"--coalesce", "1000"}, {"move 30 30", "click", "move 40 40"}},
        {{"--protocol"}, {"m 10 10", "m 20 20", "m 30 30", "d 0", "u 0", "m 40 40"}},
    };
    for (const auto& c : cases) EXPECT_EQ(record(input, c.args).lines, c.want) << c.args[0];
}

// The program's own lines, recorded, are the lines sent (where a recording can tell them
// apart: moves to new places, one wheel step a line, keys up in the order they went down).
TEST_F(RecordX11Test, ProtocolLinesComeBackAsSent) {
    std::string sent = "m 10 20\nd 0\nm 30 40\nu 0\nk 59 1\nk 8 1\nk 8 0\nk 59 0\nt aGk=\n"
                       "w 2\nh -1\nd 2\nu 2\nk 0 1\nm 50 50\nk 0 0\n";
    recording got = record(sent, {"--protocol"});
    EXPECT_EQ(got.lines, split(sent));
}

TEST_F(RecordX11Test, SleepsFollowTheTimeBetweenActions) {
    recorder plain = startrec(), doubled = startrec({"--sleep-scale", "2"}),
             none = startrec({"--no-sleeps"});
    paced({{0, "m 10 10\n"}, {300, "m 20 20\n"}, {150, "d 0\nu 0\n"}});
    recording a = endrec(plain), b = endrec(doubled), c = endrec(none);
    ASSERT_EQ(untimed(a.lines), (std::vector<std::string>{"move 10 10", "move 20 20", "click"}));
    EXPECT_EQ(untimed(b.lines), untimed(a.lines));
    EXPECT_EQ(c.lines, untimed(a.lines));
    ASSERT_EQ(a.lines.size(), 5u);
    ASSERT_EQ(b.lines.size(), 5u);
    for (size_t i : {1, 3}) {
        double s = std::stod(a.lines[i].substr(6)), s2 = std::stod(b.lines[i].substr(6));
        // Server times: the gap can come out shorter than the pause only by the lag of the
        // event before it.
        EXPECT_GE(s, i == 1 ? 0.2 : 0.1) << a.lines[i];
        EXPECT_NEAR(s2, 2 * s, 0.0015) << b.lines[i];
    }
}

// The times between actions of a script, from the sleeps before each.
std::vector<double> gaps(const std::vector<std::string>& lines) {
    std::vector<double> out;
    double gap = 0;
    for (const std::string& l : lines) {
        if (l.rfind("sleep ", 0) == 0) {
            gap += std::stod(l.substr(6));
            continue;
        }
        out.push_back(gap);
        gap = 0;
    }
    return out;
}

// Within this of the first recording, in seconds, each gap between actions of the second: a
// quiet machine keeps within 10 ms, a sanitized build on a busy one has been seen at 33 ms.
const double replaytolerance = 0.06;

TEST_F(RecordX11Test, AReplayRecordsAsTheScriptItReplayed) {
    recorder first = startrec();
    paced({{0, "m 100 100\n"},
           {120, "m 150 120\n"},
           {80, "d 0\nm 200 200\nu 0\n"},
           {200, "d 2\nu 2\nd 2\nu 2\n"},
           {100, "k 59 1\nk 8 1\nk 8 0\nk 59 0\n"},
           {150, "t SGVsbG8gd8O2cmxk\n"},
           {250, "w -3\nh 2\n"},
           {60, "k 56 1\nm 300 300\nk 56 0\n"}});
    recording a = endrec(first);
    ASSERT_EQ(a.status, 0) << a.err;
    char path[] = "/tmp/record-test-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string script;
    for (const std::string& l : a.lines) script += l + "\n";
    ASSERT_TRUE(writeall(fd, script));
    close(fd);

    recorder second = startrec();
    helper run = runhelper({"env", "PYTHONPATH=" TESTS_DIR "/../clients/python", "python3", "-m",
                            "inputsynth.run", "--program", INPUTSYNTH_BIN, path},
                           asout);
    std::string said;
    EXPECT_EQ(endhelper(run, &said), 0) << said;
    recording b = endrec(second);
    unlink(path);
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(untimed(b.lines), untimed(a.lines)) << script;
    std::vector<double> ga = gaps(a.lines), gb = gaps(b.lines);
    ASSERT_EQ(ga.size(), gb.size());
    for (size_t i = 0; i < ga.size(); i++)
        EXPECT_NEAR(gb[i], ga[i], replaytolerance) << "before " << untimed(a.lines)[i];
}

TEST_F(RecordX11Test, AStopKeyEndsTheRecording) {
    recorder r = startrec({"--stop-key", "F12"});
    quiet(launch("m 10 10\nk 111 1\nk 111 0\nm 20 20\n"));
    recording got = endrec(r, false);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(untimed(got.lines), (std::vector<std::string>{"move 10 10"}));
}

TEST_F(RecordX11Test, StoppingSignalsWriteWhatWasRecorded) {
    for (int sig : {SIGINT, SIGTERM}) {
        recorder r = startrec();
        quiet(launch("m 11 12\nd 0\n"));
        usleep(200000);
        kill(r.p.pid, sig);
        recording got = endrec(r, false);
        EXPECT_EQ(got.status, 0) << sig << got.err;
        EXPECT_EQ(untimed(got.lines), (std::vector<std::string>{"move 11 12", "mouse-down left"}))
            << sig;
        quiet(launch("u 0\n"));
    }
}

// Both clients start a recording, drive inputsynth, stop it and read the actions back.
TEST_F(RecordX11Test, ClientsRecordAndReadBackActions) {
    const std::string clients = TESTS_DIR "/../clients";
    const std::string python =
        "import json, sys\n"
        "from inputsynth import InputSynth\n"
        "from inputsynth.record import start_recording, stop_recording\n"
        "rec = start_recording('--no-sleeps', program=sys.argv[1])\n"
        "with InputSynth(sys.argv[2]) as s:\n"
        "    s.move(20, 30)\n"
        "    s.double_click('right')\n"
        "    s.hotkey('ctrl', 'c')\n"
        "    s.type('Gr\\u00fc\\u00dfe')\n"
        "    s.scroll(-2)\n"
        "acts = stop_recording(rec)\n"
        "print(json.dumps([[a.kind, *a.args] for a in acts], separators=(',', ':'),"
        " ensure_ascii=False))\n";
    const std::string node =
        "const { InputSynth } = require(process.argv[1] + '/index.js');\n"
        "const { startRecording } = require(process.argv[1] + '/record.js');\n"
        "(async () => {\n"
        "  const rec = await startRecording({ path: process.argv[2], args: ['--no-sleeps'] });\n"
        "  const s = new InputSynth({ path: process.argv[3] });\n"
        "  s.move(20, 30);\n"
        "  s.click('right', { count: 2 });\n"
        "  s.hotkey('ctrl', 'c');\n"
        "  s.type('Gr\\u00fc\\u00dfe');\n"
        "  s.scroll(-2);\n"
        "  await s.close();\n"
        "  const acts = await rec.stop();\n"
        "  console.log(JSON.stringify(acts.map((a) => [a.kind, ...a.args])));\n"
        "})();\n";
    const std::string want = "[[\"move\",20,30],[\"double-click\",\"right\"],"
                             "[\"key\",\"ctrl\",\"c\"],[\"type\",\"Gr\xc3\xbc\xc3\x9f"
                             "e\"],"
                             "[\"scroll\",-2]]\n";
    helper py = runhelper({"env", "PYTHONPATH=" + clients + "/python", "python3", "-c", python,
                           RECORDER_BIN, INPUTSYNTH_BIN},
                          asout);
    std::string got;
    EXPECT_EQ(endhelper(py, &got), 0) << got;
    EXPECT_EQ(got, want) << "Python";
    std::string nodejs = onpath("node").empty() ? onpath("nodejs") : onpath("node");
    if (nodejs.empty()) return;
    helper js =
        runhelper({nodejs, "-e", node, clients + "/node", RECORDER_BIN, INPUTSYNTH_BIN}, asout);
    got.clear();
    EXPECT_EQ(endhelper(js, &got), 0) << got;
    EXPECT_EQ(got, want) << "Node";
}

// Another program may bind a keysym to a spare keycode, press it and put the old mapping back
// before the recorder has read a thing: the recorder goes by the mapping requests it records.
// The keysym is bound at both levels, as such programs do: a lone capital would type in lower
// case by the core protocol's rule.
TEST_F(RecordX11Test, KeysymsBoundForAMomentAreTheCharactersTheyTyped) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_TRUE(d);
    int lo, hi, per;
    XDisplayKeycodes(d, &lo, &hi);
    KeySym* map = XGetKeyboardMapping(d, (KeyCode)lo, hi - lo + 1, &per);
    int spare = 0;
    for (int k = hi; k >= lo && !spare; k--) {
        bool empty = true;
        for (int j = 0; j < per; j++) empty = empty && map[(k - lo) * per + j] == NoSymbol;
        if (empty) spare = k;
    }
    XFree(map);
    ASSERT_NE(spare, 0) << "no spare keycode";
    recorder r = startrec();
    for (KeySym ks : {(KeySym)0x1000416, (KeySym)0x1000436, (KeySym)0x20ac}) {
        KeySym both[2] = {ks, ks}, none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(d, spare, 2, both, 1);
        XTestFakeKeyEvent(d, (unsigned)spare, True, CurrentTime);
        XTestFakeKeyEvent(d, (unsigned)spare, False, CurrentTime);
        XChangeKeyboardMapping(d, spare, 2, none, 1);
        XSync(d, False);
    }
    XCloseDisplay(d);
    recording got = endrec(r);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(untimed(got.lines), (std::vector<std::string>{"type \xd0\x96\xd0\xb6\xe2\x82\xac"}));
}

// ---- Servers that are not there or go away, Wayland, options ----

TEST(RecordLifeTest, NoServerYetIsAMessageAndStatus1) {
    if (xvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    xserver gone = startx();
    ASSERT_GE(gone.display, 0);
    std::string name = ":" + std::to_string(gone.display);
    stopx(gone);
    recorder r = startrec({}, {"DISPLAY=" + name});
    recording got = endrec(r);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(r.header, "");
    EXPECT_NE(got.err.find("cannot open the X display " + name), std::string::npos) << got.err;
}

TEST(RecordLifeTest, AServerKilledUnderItEndsItWithWhatItHad) {
    if (xvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    signal(SIGPIPE, SIG_IGN);
    xserver x = startx();
    ASSERT_GE(x.display, 0);
    use(x);
    recorder r = startrec();
    ASSERT_NE(r.header, "");
    quiet(launch("m 10 10\nm 20 30\n"));
    usleep(300000);
    stopx(x);
    recording got = endrec(r, false);
    EXPECT_EQ(got.status, 1) << got.err;
    EXPECT_NE(got.err.find("lost the X server at :" + std::to_string(x.display)), std::string::npos)
        << got.err;
    EXPECT_EQ(untimed(got.lines), (std::vector<std::string>{"move 10 10", "move 20 30"}));
}

// Stopping waits for the server to finish what it recorded; one that no longer answers holds
// the recorder only until a second signal.
TEST(RecordLifeTest, ASecondSignalEndsItWhenTheServerHangs) {
    if (xvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    xserver x = startx();
    ASSERT_GE(x.display, 0);
    use(x);
    recorder r = startrec();
    ASSERT_NE(r.header, "");
    kill(x.pid, SIGSTOP);
    kill(r.p.pid, SIGINT);
    usleep(300000);
    kill(r.p.pid, SIGINT);
    recording got = endrec(r, false);
    kill(x.pid, SIGCONT);
    stopx(x);
    EXPECT_EQ(got.status, 128 + SIGINT) << got.err;
}

TEST(RecordLifeTest, WaylandRecordsOnlyThroughXwayland) {
    recorder r = startrec({}, {"WAYLAND_DISPLAY=wayland-none", "DISPLAY="});
    recording got = endrec(r);
    EXPECT_EQ(got.status, 2);
    EXPECT_NE(got.err.find("Wayland shows no client the input of others"), std::string::npos)
        << got.err;
    if (xvfb().empty()) return;
    xserver x = startx();
    ASSERT_GE(x.display, 0);
    use(x);
    recorder on = startrec({}, {"WAYLAND_DISPLAY=wayland-none"});
    EXPECT_NE(on.header, "");
    recording seen = endrec(on);
    stopx(x);
    EXPECT_EQ(seen.status, 0) << seen.err;
    EXPECT_NE(seen.err.find("sees X clients only"), std::string::npos) << seen.err;
}

TEST(RecordLifeTest, BadOptionsGiveTheUsageAndStatus2) {
    std::vector<std::string> cases[] = {
        {"--bogus"},
        {"-x"},
        {"--coalesce"},
        {"--coalesce", "-1"},
        {"--coalesce", "x"},
        {"--coalesce", "3600001"},
        {"--sleep-scale", "nan"},
        {"--sleep-scale", "-0.5"},
        {"--sleep-scale", "1e9"},
        {"--stop-key", "no-such-key"},
        {"--stop-key", "65536"},
        {"move"},
    };
    for (const auto& args : cases) {
        recorder r = startrec(args);
        recording got = endrec(r);
        EXPECT_EQ(got.status, 2) << args[0];
        EXPECT_EQ(r.header, "") << args[0];
        EXPECT_EQ(got.err.rfind("inputsynth-record: ", 0), 0u) << got.err;
        EXPECT_NE(got.err.find("usage: inputsynth-record"), std::string::npos) << got.err;
    }
    recorder help = startrec({"--help"});
    recording got = endrec(help);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(help.header.rfind("usage: inputsynth-record", 0), 0u);
}

} // namespace
