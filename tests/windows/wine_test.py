"""The Windows program under Wine (null graphics driver, private prefix, a server of its own),
driving the receiver of receiver.cc: what each input makes arrive, as the receiver's
low-level hooks and its EDIT control see it.

    python3 tests/windows/wine_test.py BUILD     (BUILD: the cross build, default build-windows)
"""

import base64
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine import DUMPKEY_MAC, Receiver, Wine  # noqa: E402

build = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else "build-windows")
program = os.path.join(build, "inputsynth.exe")
wine = Wine(os.path.join(build, "wine"))
receiver = None


def setUpModule():
    global receiver
    wine.start()
    receiver = Receiver(wine, os.path.join(build, "tests", "windows", "receiver.exe"))


def tearDownModule():
    if receiver:
        receiver.stop()
    wine.stop()


def t(text):
    return b"t " + base64.b64encode(text.encode()) + b"\n"


def mouse(name, x, y, delta=0):
    return ["mouse", name, str(x), str(y), str(delta), "1"]


def key(state, vk, scan, ext=0):
    return ["key", state, str(vk), str(scan), str(ext), "1"]


DUMP = b"k %d 1\nk %d 0\n" % (DUMPKEY_MAC, DUMPKEY_MAC)

# The desktop of Wine's null driver: 1024 by 768, at (0, 0).
W, H = 1024, 768

# Input, the mouse events it must make arrive, in order (None: any), and the text.
CASES = {
    "moves to exact pixels, the edges and past them": (
        b"m 0 0\nm 1023 767\nm 512.4 383.6\nm -5 -9\nm 5000 99999\nm 1 766\nm 1022.5 0\n",
        [mouse("move", 0, 0), mouse("move", 1023, 767), mouse("move", 512, 384),
         mouse("move", 0, 0), mouse("move", 1023, 767), mouse("move", 1, 766),
         mouse("move", 1023, 0)], ""),
    "a coordinate that names no place leaves the pointer where it is": (
        b"m 40 50\nm nan 5\nm 7 inf\nd 0\nu 0\n",
        [mouse("move", 40, 50), mouse("ldown", 40, 50), mouse("lup", 40, 50)], ""),
    "the three buttons down and up, each where the pointer is": (
        b"m 30 40\nd 0\nu 0\nm 31 41\nd 1\nu 1\nm 32 42\nd 2\nu 2\n",
        [mouse("move", 30, 40), mouse("move", 30, 40), mouse("ldown", 30, 40),
         mouse("move", 30, 40), mouse("lup", 30, 40),
         mouse("move", 31, 41), mouse("move", 31, 41), mouse("mdown", 31, 41),
         mouse("move", 31, 41), mouse("mup", 31, 41),
         mouse("move", 32, 42), mouse("move", 32, 42), mouse("rdown", 32, 42),
         mouse("move", 32, 42), mouse("rup", 32, 42)], ""),
    "a drag": (
        b"m 100 100\nd 0\nm 150 120\nm 200 140\nu 0\n",
        [mouse("move", 100, 100), mouse("move", 100, 100), mouse("ldown", 100, 100),
         mouse("move", 150, 120), mouse("move", 200, 140), mouse("move", 200, 140),
         mouse("lup", 200, 140)], ""),
    "both wheels both ways; positive is up and left, as on every system": (
        b"m 60 70\nw 2\nw -1\nh 3\nh -1\nw 0\n",
        [mouse("move", 60, 70), mouse("move", 60, 70), mouse("wheel", 60, 70, 240),
         mouse("move", 60, 70), mouse("wheel", 60, 70, -120),
         mouse("move", 60, 70), mouse("hwheel", 60, 70, -360),
         mouse("move", 60, 70), mouse("hwheel", 60, 70, 120)], ""),
    "a turn larger than one wheel event holds goes out in several": (
        b"m 1 2\nw 600\n",
        [mouse("move", 1, 2), mouse("move", 1, 2), mouse("wheel", 1, 2, 32760),
         mouse("wheel", 1, 2, 32760), mouse("wheel", 1, 2, 6480)], ""),
}

# Input, the key events it must make arrive, and the text the EDIT then holds.
KEYS = {
    "shift held through k gives a capital": (
        b"k 56 1\nk 0 1\nk 0 0\nk 56 0\n",
        [key("down", 0xA0, 0x2A), key("down", 0x41, 0x1E), key("up", 0x41, 0x1E),
         key("up", 0xA0, 0x2A)], "A"),
    "extended keys are flagged; right control and left arrow": (
        b"k 62 1\nk 62 0\nk 123 1\nk 123 0\nk 117 1\nk 117 0\n",
        [key("down", 0xA3, 0x1D, 1), key("up", 0xA3, 0x1D, 1), key("down", 0x25, 0x4B, 1),
         key("up", 0x25, 0x4B, 1), key("down", 0x2E, 0x53, 1), key("up", 0x2E, 0x53, 1)], ""),
    "keys the program does not know, and Function, send nothing": (
        b"k 63 1\nk 63 0\nk 999 1\nk 999 0\nk 8 1\nk 8 0\n",
        [key("down", 0x43, 0x2E), key("up", 0x43, 0x2E)], "c"),
}

TEXTS = {
    "Latin with accents": "caf\u00e9 na\u00efve \u00c5ngstr\u00f6m",
    "CJK": "\u6f22\u5b57\u304b\u306a\ud55c\uad6d\uc5b4",
    "an emoji outside the BMP": "\U0001F600\U0001F680",
    "combining marks": "e\u0301 a\u0308\u0323 o\u0302\u0303",
    "a flag": "\U0001F1EB\U0001F1F7",
    "a ZWJ sequence and a skin tone": "\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F44D\U0001F3FD",
    "line feeds as Return": "one\ntwo\n\nthree",
}


def moved(events):
    """The mouse events, less each move to where the pointer already was: Wine's hooks see
    some of those and not others (a press's own move)."""
    out, at = [], None
    for e in events:
        if e[0] != "mouse":
            continue
        if e[1] != "move" or e[2:4] != at:
            out.append(e)
        at = e[2:4]
    return out


def landed(test, events, want):
    """Checks that the mouse events seen hold the wanted ones in order, and no press, release
    or wheel event besides: Wine also reports moves of its own now and then, to where the
    pointer is or just was (after a release, at times once the next move has gone by)."""
    got, want = moved(events), moved(want)
    test.assertEqual([e for e in got if e[1] != "move"], [e for e in want if e[1] != "move"])
    seen = iter(got)
    missing = [w for w in want if not any(e == w for e in seen)]
    test.assertEqual(missing, [], got)


class WineTest(unittest.TestCase):
    def drive(self, data):
        since = receiver.mark()
        status, out, err = wine.feed(program, data + DUMP, "program")
        self.assertEqual((status, out, err), (0, b"", b""))
        events, text = receiver.collect(since)
        # The EDIT stores each Return as CR LF.
        return events, text.replace("\r\n", "\n")

    def test_pointer(self):
        # Each case starts from a place none goes to first: a move to where the pointer is
        # already is not always reported.
        start = b"m 513 385\n"
        for name, (data, want, text) in CASES.items():
            with self.subTest(name):
                events, got = self.drive(start + data)
                want = [mouse("move", 513, 385)] + want
                landed(self, events, want)
                self.assertEqual(got, text)

    def test_keys(self):
        for name, (data, want, text) in KEYS.items():
            with self.subTest(name):
                events, got = self.drive(data)
                self.assertEqual(events, want)
                self.assertEqual(got, text)

    def test_text(self):
        for name, text in TEXTS.items():
            with self.subTest(name):
                events, got = self.drive(t(text))
                self.assertEqual(got, text)
                units = len(text.replace("\n", "").encode("utf-16-le")) // 2
                # Two events (down and up) for each unit: Wine marks both as downs.
                packets = [e for e in events if e[2] == str(0xE7)]
                self.assertEqual(len(packets), 2 * units)

    def test_every_column_and_row(self):
        data = b"".join(b"m %d 5\n" % x for x in range(W)) + b"".join(
            b"m 7 %d\n" % y for y in range(H))
        events, _ = self.drive(data)
        got = [(int(e[2]), int(e[3])) for e in events if e[:2] == ["mouse", "move"]]
        self.assertEqual(got, [(x, 5) for x in range(W)] + [(7, y) for y in range(H)])

    def test_line_endings_bad_lines_and_0x1a(self):
        cases = {
            "CR LF": (t("a").replace(b"\n", b"\r\n") + t("b").replace(b"\n", b"\r\n"), "ab"),
            # The runtime's text mode would end the input at 0x1A.
            "a 0x1A byte does not end the input": (t("x") + b"\x1a\n" + t("y"), "xy"),
            "bad lines are skipped": (
                b"q\nt\nt !!!\nt " + base64.b64encode(b"\xff") + b"\nk 0\nm 1\nd\nw x\n" +
                b"\x00\n" + t("ok"), "ok"),
            "a last line without a line feed": (t("end")[:-1], "end"),
        }
        for name, (data, text) in cases.items():
            with self.subTest(name):
                if name.startswith("a last line"):
                    # The dump key must come after it, on a line of its own.
                    data = data + b"\n"
                _, got = self.drive(data)
                self.assertEqual(got, text)

    def test_end_of_input(self):
        cases = {"empty input": b"", "input of blank lines": b"\n\r\n\n",
                 # No descriptor 0 at all: the runtime's calls on it fail, and that ends input.
                 "standard input closed": None}
        for name, data in cases.items():
            with self.subTest(name):
                self.assertEqual(wine.feed(program, data, "program"), (0, b"", b""))



def evdevrows():
    """The Linux backends' key table, (macOS code, evdev code) pairs, read from its source
    and the kernel's header: written apart from the Windows table, it names the same keys."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    with open("/usr/include/linux/input-event-codes.h") as f:
        codes = dict(re.findall(r"#define\s+(KEY_\w+)\s+(0x[0-9a-fA-F]+|\d+)\b", f.read()))
    with open(os.path.join(root, "platform", "evdev_linux.cc")) as f:
        rows = re.findall(r"\{(\d+), (KEY_\w+)\}", f.read())
    return [(int(mac), int(codes[name], 0)) for mac, name in rows]


class KeyTableTest(unittest.TestCase):
    """Every key of the PC/XT block (evdev codes below 84, which are its scan codes) arrives
    with the scan code the Linux table gives the same macOS code: the two tables agree on
    which physical key each code is. Num Lock is the one of them Windows flags extended."""

    def test_scan_codes_agree_with_the_evdev_table(self):
        rows = [(mac, ev) for mac, ev in evdevrows() if ev < 84]
        self.assertGreater(len(rows), 70)
        data = b""
        for mac, _ in rows:
            # Caps Lock twice, so that it is left as it was.
            data += b"k %d 1\nk %d 0\n" % (mac, mac) * (2 if mac == 57 else 1)
        events, _ = WineTest.drive(self, data)
        got = [(e[1], int(e[3]), int(e[4])) for e in events if e[0] == "key"]
        want = []
        for mac, ev in rows:
            ext = 1 if ev == 69 else 0
            want += [("down", ev, ext), ("up", ev, ext)] * (2 if mac == 57 else 1)
        self.assertEqual(got, want)


class PlainTest(unittest.TestCase):
    """The plain tests that build for Windows (tests/windows/plain.cmake), run as Windows
    programs: the parsers and the grapheme walk under the Windows runtime."""

    def test_plain(self):
        for name in ("decimals_test", "parse_test", "tokens_test"):
            with self.subTest(name):
                exe = os.path.join(build, "tests", name + ".exe")
                status, out, err = wine.feed(exe, b"", name, timeout=300)
                self.assertEqual(status, 0, (out + err).decode(errors="replace")[-3000:])
                self.assertIn(b"[  PASSED  ]", out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
