"""Typing into real X clients under an Xvfb of the test's own: an xterm and a GTK text field
(tests/gtkfield.py) each get 2,000 characters, 1,000 of them distinct CJK characters that no
key of the keymap has, and every character must arrive, in order. GTK reads the keymap again
at every mapping change, so a program that rebinds for each character leaves it behind; the
text goes to GTK in lines, as a text usually comes.

Run by CTest with INPUTSYNTH_BIN naming the program; skipped without Xvfb, xterm or GTK.
"""

import base64
import os
import random
import shutil
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("INPUTSYNTH_BIN", "inputsynth")
HERE = os.path.dirname(os.path.abspath(__file__))
# Debian's Python, which has GTK's bindings whatever python3 is first on PATH.
PYTHON = "/usr/bin/python3"


def mixed(width=0):
    """2,000 characters, every other one a distinct CJK character; with a width, a line break
    ends every line of that many characters in place of its last."""
    rnd = random.Random(21)
    printable = [chr(c) for c in range(0x21, 0x7F)]
    out = []
    for c in rnd.sample(range(0x4E00, 0x4E00 + 20000), 1000):
        out.append(chr(c))
        out.append(rnd.choice(printable))
    if width:
        out = [("\n" if i % width == width - 1 else c) for i, c in enumerate(out)]
    return "".join(out)


def gtkthere():
    if not os.path.exists(PYTHON):
        return False
    probe = "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"
    return subprocess.run([PYTHON, "-c", probe], stderr=subprocess.DEVNULL).returncode == 0


class Xvfb:
    def __init__(self):
        r, w = os.pipe()
        self.p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp"], pass_fds=[w], stderr=subprocess.DEVNULL)
        os.close(w)
        number = os.read(r, 64).decode().strip()
        os.close(r)
        self.env = dict(os.environ, DISPLAY=":" + number, WAYLAND_DISPLAY="")

    def stop(self):
        self.p.terminate()
        self.p.wait()


class Gtk:
    def __init__(self, env):
        self.p = subprocess.Popen([PYTHON, os.path.join(HERE, "gtkfield.py")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                                  stderr=subprocess.DEVNULL, text=True)
        self.up = self.p.stdout.readline().strip() == "ready"

    def text(self):
        self.p.stdin.write("dump\n")
        self.p.stdin.flush()
        h = self.p.stdout.readline().strip()
        return "" if h == "-" else bytes.fromhex(h).decode("utf-8", "replace")

    def stop(self):
        self.p.stdin.close()
        self.p.wait()


class Xterm:
    def __init__(self, env):
        self.dir = tempfile.mkdtemp()
        self.out = os.path.join(self.dir, "out")
        ready = os.path.join(self.dir, "ready")
        cmd = "stty raw -echo; touch %s; exec cat > %s" % (ready, self.out)
        self.p = subprocess.Popen(["xterm", "-u8", "-geometry", "100x40+0+0", "-e", "sh", "-c",
                                   cmd], env=dict(env, LANG="C.UTF-8", LC_ALL="C.UTF-8"),
                                  stderr=subprocess.DEVNULL)
        # A loaded machine starts xterm in seconds, not milliseconds.
        for _ in range(600):
            if os.path.exists(ready):
                break
            time.sleep(0.05)
        self.up = os.path.exists(ready)
        # The shell has set the terminal up; xterm still has to take the focus.
        time.sleep(0.3)

    def text(self):
        with open(self.out, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        self.p.kill()
        self.p.wait()
        shutil.rmtree(self.dir)


class Apps(unittest.TestCase):
    def typed(self, app, text):
        if not shutil.which("Xvfb"):
            self.skipTest("no Xvfb")
        server = Xvfb()
        try:
            client = app(server.env)
            # A client that fails at its start (seen once in a while from GTK on a fresh
            # server) is given two more tries before the test gives up on it.
            for _ in range(2):
                if client.up:
                    break
                client.p.kill()
                client.p.wait()
                time.sleep(0.5)
                client = app(server.env)
            self.assertTrue(client.up, "the client did not start")
            # Without a window manager the focus follows the pointer.
            line = "m 200 200\nt " + base64.b64encode(text.encode()).decode() + "\n"
            done = subprocess.run([BIN], input=line.encode(), env=server.env,
                                  capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0)
            self.assertEqual(done.stdout + done.stderr, b"")
            # The program has ended; the client may still be working through its queue.
            got = ""
            for _ in range(300):
                got = client.text()
                if len(got) >= len(text):
                    break
                time.sleep(0.1)
            client.stop()
            n = 0
            while n < min(len(got), len(text)) and got[n] == text[n]:
                n += 1
            self.assertEqual(got, text, "first difference at character %d of %d" %
                             (n, len(text)))
        finally:
            server.stop()

    def test_xterm(self):
        if not shutil.which("xterm"):
            self.skipTest("no xterm")
        self.typed(Xterm, mixed())

    # In lines of 50 characters, as text usually comes.
    def test_gtk(self):
        if not gtkthere():
            self.skipTest("no GTK bindings for Debian's Python")
        self.typed(Gtk, mixed(50))

    # All on one line, the GTK field lays the whole line out again at every key and falls behind
    # by more than a binding is held on a loaded machine (see tests/CMakeLists.txt).
    def test_gtk_one_line(self):
        if not gtkthere():
            self.skipTest("no GTK bindings for Debian's Python")
        self.typed(Gtk, mixed())


if __name__ == "__main__":
    unittest.main()
