#!/usr/bin/python3
"""Typing into real toolkit clients under Xvfb: inputsynth beside xdotool's type on the same text.

Usage: bench/typeinto.py INPUTSYNTH [runs]

Two texts of 2,000 characters: ASCII, and one with 1,000 distinct CJK characters among ASCII.
Each is typed into an xterm and into a GTK 3 text field (bench/gtkfield.py) by each tool, on a
fresh Xvfb; every character is checked to have arrived, in order. Prints one line per case:
  <client> <text> <tool> chars/s=<start to exit> pace=<first to last key-down, from the trace>
  ok|LOST <how many characters arrived right, in order, from the start>
"""
import base64
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def xvfb():
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                          "-nolisten", "tcp"], pass_fds=[w], stderr=subprocess.DEVNULL)
    os.close(w)
    d = os.read(r, 64).decode().strip()
    os.close(r)
    return p, ":" + d


def texts():
    rnd = random.Random(16)
    printable = [chr(c) for c in range(0x21, 0x7f)]
    ascii_ = "".join(rnd.choice(printable + [" "] * 8) for _ in range(2000))
    cjk = [chr(0x4e00 + i) for i in rnd.sample(range(20000), 1000)]
    mixed = []
    for c in cjk:
        mixed.append(c)
        mixed.append(rnd.choice(printable))
    return {"ascii": ascii_, "cjk": "".join(mixed)}


class gtk:
    def __init__(self, env):
        self.p = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "..", "tests", "gtkfield.py")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                                  stderr=subprocess.DEVNULL, text=True)
        if self.p.stdout.readline().strip() != "ready":
            sys.exit("the GTK field did not start")

    def text(self):
        self.p.stdin.write("dump\n")
        self.p.stdin.flush()
        h = self.p.stdout.readline().strip()
        return "" if h == "-" else bytes.fromhex(h).decode("utf-8", "replace")

    def close(self):
        self.p.stdin.close()
        self.p.wait()


class xterm:
    def __init__(self, env):
        self.dir = tempfile.mkdtemp()
        self.out = os.path.join(self.dir, "out")
        ready = os.path.join(self.dir, "ready")
        cmd = "stty raw -echo; touch %s; exec cat > %s" % (ready, self.out)
        self.p = subprocess.Popen(["xterm", "-u8", "-geometry", "100x40+0+0", "-e", "sh", "-c",
                                   cmd], env=dict(env, LANG="C.UTF-8", LC_ALL="C.UTF-8"),
                                  stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(ready):
                break
            time.sleep(0.05)
        time.sleep(0.3)

    def text(self):
        with open(self.out, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def close(self):
        self.p.kill()
        self.p.wait()
        shutil.rmtree(self.dir)


def fdopen(fd):
    try:
        os.fstat(fd)
        return True
    except OSError:
        return False


def typed(tool, prog, text, env):
    """Types text; returns (chars per second start to exit, pace from the trace or None)."""
    subprocess.run(["xdotool", "mousemove", "200", "200"], env=env, check=True)
    t0 = time.monotonic()
    pace = None
    if tool == "inputsynth":
        line = "t " + base64.b64encode(text.encode()).decode() + "\n"
        r, w = os.pipe()
        saved = os.dup(3) if fdopen(3) else -1
        os.dup2(w, 3)
        p = subprocess.Popen([prog], stdin=subprocess.PIPE, pass_fds=[3], env=env)
        os.close(w)
        if saved >= 0:
            os.dup2(saved, 3)
            os.close(saved)
        else:
            os.close(3)
        p.stdin.write(line.encode())
        p.stdin.close()
        trace = b""
        while True:
            b = os.read(r, 65536)
            if not b:
                break
            trace += b
        p.wait()
        os.close(r)
        downs = [int(l.rsplit(b" t=", 1)[1]) for l in trace.splitlines()
                 if l.startswith(b"key ") and b" code=0 down=1 " in l]
        if len(downs) > 1:
            pace = (len(downs) - 1) / ((downs[-1] - downs[0]) / 1e6)
    else:
        r = subprocess.run(["xdotool", "type", "--delay", "4", "--", text], env=env,
                           stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            sys.exit("xdotool failed on %s: %s" % (env["DISPLAY"], r.stderr.strip()))
    return len(text) / (time.monotonic() - t0), pace


def arrived(want, got):
    n = 0
    while n < min(len(want), len(got)) and want[n] == got[n]:
        n += 1
    return n


def main():
    prog = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    for client in (xterm, gtk):
        for name, text in texts().items():
            for tool in ("inputsynth", "xdotool"):
                for _ in range(runs):
                    server, display = xvfb()
                    env = dict(os.environ, DISPLAY=display)
                    c = client(env)
                    rate, pace = typed(tool, prog, text, env)
                    time.sleep(1.0)
                    got = c.text()
                    c.close()
                    server.terminate()
                    server.wait()
                    n = arrived(text, got)
                    print("%s %s %s chars/s=%.1f pace=%s %s %d/%d" % (
                        client.__name__, name, tool, rate,
                        "%.1f" % pace if pace else "-",
                        "ok" if n == len(text) and len(got) == len(text) else "LOST", n,
                        len(text)), flush=True)


main()
