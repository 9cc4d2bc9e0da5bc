#!/usr/bin/env python3
"""Delivery into a Wayland compositor (the headless sway that bench/wayland.sh started, named
by WAYLAND_DISPLAY), next to wtype, as a Markdown table. A small client (the tests' recorder)
maps a fullscreen surface and reports what it receives; every figure is taken from it.

  throughput: 100,000 moves from a file, start to the last motion the client sees;
  latency: from writing one move (or key) to the client seeing it, p50 and p99;
  typing: 2,000 characters, 1,000 of them distinct CJK, start to the last one seen;
  typing pace: 2,000 ASCII characters, and 2,000 with 1,000 distinct CJK, by the program's own
  trace, each run beside bench/wlref.cc (the bare requests with the same pause), with the gaps
  between one character's key-down and the next.

Usage: wayland.py INPUTSYNTH RECORDER REFERENCE [moves] [latency samples] [wtype samples]
       wayland.py INPUTSYNTH RECORDER REFERENCE pace     (the typing pace alone)"""
import base64
import os
import select
import subprocess
import sys
import tempfile
import threading
import time


class Recorder:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.buf = b""
        while not self.line(10).startswith("ready"):
            pass

    def line(self, timeout=10.0):
        """The next line, or "" when none comes within the timeout."""
        end = time.monotonic() + timeout
        while b"\n" not in self.buf:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.p.stdout], [], [], left)[0]:
                return ""
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                return ""
            self.buf += chunk
        l, self.buf = self.buf.split(b"\n", 1)
        return l.decode()

    def until(self, want, timeout=10.0):
        """Reads until a line for which want is true; False on a timeout."""
        while True:
            l = self.line(timeout)
            if not l:
                return False
            if want(l):
                return True

    def drain(self):
        self.p.stdin.write(b"sync\n")
        self.p.stdin.flush()
        self.until(lambda l: l == "synced")

    def close(self):
        self.p.kill()
        self.p.wait()


def pct(xs, p):
    xs = sorted(xs)
    return xs[min(len(xs) - 1, int(len(xs) * p / 100))]


def typedchar(l):
    w = l.split()
    return len(w) == 5 and w[0] == "key" and w[2] == "1" and int(w[4], 16) != 0


def throughput(bin, rec, moves):
    with tempfile.TemporaryFile() as f:
        for i in range(moves):
            f.write(b"m %d %d\n" % (1 + i % 1000, 1 + (i // 1000) % 600))
        f.write(b"m 1001 650\n")
        f.seek(0)
        rec.drain()
        t0 = time.monotonic()
        p = subprocess.Popen([bin], stdin=f, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ok = rec.until(lambda l: l.startswith("motion 1001.0000 650.0000"), 60)
        t = time.monotonic() - t0
        p.wait()
    return moves / t if ok else 0.0


def latency(bin, rec, n):
    p = subprocess.Popen([bin], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    rec.drain()
    out = []
    for i in range(n):
        x, y = 10 + i % 500, 10 + (i // 500) % 400
        t0 = time.monotonic()
        p.stdin.write(b"m %d %d\n" % (x, y))
        p.stdin.flush()
        want = "motion %d.0000 %d.0000" % (x, y)
        if rec.until(lambda l: l == want, 5):
            out.append(time.monotonic() - t0)
    p.stdin.close()
    p.wait()
    return out


def keylatency(cmd, rec, n, perprocess):
    """From writing a key line (or starting one process per key) to the client seeing it."""
    out = []
    p = None
    if not perprocess:
        p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    rec.drain()
    for i in range(n):
        t0 = time.monotonic()
        if perprocess:
            q = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            p.stdin.write(b"k 0 1\nk 0 0\n")
            p.stdin.flush()
        if rec.until(lambda l: typedchar(l) and l.split()[4] == "0x61", 5):
            out.append(time.monotonic() - t0)
        if perprocess:
            q.wait()
    if p:
        p.stdin.close()
        p.wait()
    rec.drain()
    return out


def tracepace(trace):
    """Characters a second between the first and the last typed key-down of a trace."""
    t = [int(l.rsplit(b"t=", 1)[1]) for l in trace.splitlines()
         if l.startswith(b"key type=10") and b"text=-" not in l]
    return (len(t) - 1) / ((t[-1] - t[0]) / 1e6) if len(t) > 1 else 0.0


def ownpace(bin, stdin, env=None):
    """The typing pace by the program's own trace, delivering or not."""
    with tempfile.TemporaryFile() as tr:
        p = subprocess.Popen(["sh", "-c", 'exec "$0" 3>&1 >/dev/null', bin],
                             stdin=subprocess.PIPE, stdout=tr, stderr=subprocess.DEVNULL, env=env)
        p.communicate(stdin)
        tr.seek(0)
        return tracepace(tr.read())


def keytimes(trace):
    """The trace's times (microseconds) of the typed characters' key-downs."""
    return [int(l.rsplit(b"t=", 1)[1]) for l in trace.splitlines()
            if l.startswith(b"key type=10") and b"text=-" not in l]


def owntimes(bin, tline):
    with tempfile.TemporaryFile() as tr:
        p = subprocess.Popen(["sh", "-c", 'exec "$0" 3>&1 >/dev/null', bin],
                             stdin=subprocess.PIPE, stdout=tr, stderr=subprocess.DEVNULL)
        p.communicate(tline)
        tr.seek(0)
        return keytimes(tr.read())


def reftimes(ref, text):
    """The reference's times (microseconds) at which each character's requests began."""
    with tempfile.TemporaryFile() as out:
        subprocess.run([ref], input=text.encode(), stdout=out, stderr=subprocess.DEVNULL)
        out.seek(0)
        return [int(l.split()[1]) / 1000 for l in out.read().splitlines()
                if l.startswith(b"down ")]


def cps(ts):
    return (len(ts) - 1) / ((ts[-1] - ts[0]) / 1e6) if len(ts) > 1 else 0.0


def pacerows(bin, ref, rec, name, text, runs=5):
    """Table rows: the pace of inputsynth and of the reference, run by turns, and their gaps."""
    tline = b"t " + base64.b64encode(text.encode()) + b"\n"
    own, base, owngaps, basegaps = [], [], [], []
    for _ in range(runs):
        for run, paces, gaps in ((lambda: owntimes(bin, tline), own, owngaps),
                                 (lambda: reftimes(ref, text), base, basegaps)):
            # The client's lines are read (and dropped) meanwhile, or it would stop reading
            # the compositor once its output is full.
            stop = threading.Event()
            reader = threading.Thread(target=lambda: [rec.line(0.1) for _ in iter(stop.is_set,
                                                                                True)])
            reader.start()
            times = run()
            stop.set()
            reader.join()
            rec.drain()
            paces.append(cps(times))
            gaps += [b - a for a, b in zip(times, times[1:])]
    o, b = pct(own, 50), pct(base, 50)
    # Each run's ratio to the reference run beside it, so that the load of the moment, which
    # moves both, cancels; the median of those.
    r = pct([x / y for x, y in zip(own, base)], 50)
    g = lambda xs: "%.0f / %.0f / %.0f / %.0f us" % (min(xs), pct(xs, 50), pct(xs, 90), max(xs))
    return ["| typing pace, %s (%d runs) | %.1f chars/s (%.1f-%.1f) | %.1f chars/s | %.4f | "
            ">= 0.995 | %s |" % (name, runs, o, min(own), max(own), b, r,
                                 "yes" if r >= 0.995 else "no"),
            "| gaps min / median / p90 / max, %s | %s | %s | | | |" % (name, g(owngaps),
                                                                      g(basegaps))]


def paces(bin, ref, rec):
    ascii = "".join(chr(0x21 + i % 94) for i in range(2000))
    cjk = "".join(chr(0x4E00 + i) + chr(ord("a") + i % 26) for i in range(1000))
    rows = ["| Typing pace into headless sway | inputsynth | reference (bench/wlref.cc) | ratio "
            "(median of each run's) | target | met |", "|---|---|---|---|---|---|"]
    rows += pacerows(bin, ref, rec, "2,000 ASCII", ascii)
    rows += pacerows(bin, ref, rec, "2,000 with 1,000 distinct CJK", cjk)
    return rows


def typing(cmd, rec, text, stdin=None):
    rec.drain()
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE if stdin else None,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if stdin:
        p.stdin.write(stdin)
        p.stdin.close()
    seen = []
    last = t0
    while len(seen) < len(text):
        l = rec.line(5)
        if not l:
            break
        if typedchar(l):
            seen.append(chr(int(l.split()[4], 16)))
            last = time.monotonic()
    p.wait()
    lost = sum(1 for a, b in zip(text, seen) if a != b) + len(text) - len(seen)
    return len(seen) / (last - t0), lost


def main():
    bin, recpath, ref = sys.argv[1], sys.argv[2], sys.argv[3]
    rec = Recorder(recpath)
    # A copy of the program that stays, so that the seat always has a pointer and a keyboard.
    keeper = subprocess.Popen([bin], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    rec.until(lambda l: l == "caps 3")
    if sys.argv[4:5] == ["pace"]:
        print("\n".join(paces(bin, ref, rec)))
        keeper.stdin.close()
        keeper.wait()
        rec.close()
        return
    moves = int(sys.argv[4]) if len(sys.argv) > 4 else 100000
    samples = int(sys.argv[5]) if len(sys.argv) > 5 else 5000
    wsamples = int(sys.argv[6]) if len(sys.argv) > 6 else 200
    text = "".join(chr(0x4E00 + i) + chr(ord("a") + i % 26) for i in range(1000))
    tline = b"t " + base64.b64encode(text.encode()) + b"\n"

    rate = throughput(bin, rec, moves)
    lat = latency(bin, rec, samples)
    ikeys = keylatency([bin], rec, samples // 5, False)
    wkeys = keylatency(["wtype", "a"], rec, wsamples, True)
    icps, ilost = typing([bin], rec, text, tline)
    wcps, wlost = typing(["wtype", text], rec, text)
    rec.drain()
    delivering = ownpace(bin, tline)
    alone = ownpace(bin, tline, dict(os.environ, WAYLAND_DISPLAY="no-such-socket"))
    pacetable = paces(bin, ref, rec)
    keeper.stdin.close()
    keeper.wait()
    rec.close()

    ms = lambda s: "%.3f ms" % (s * 1000)
    print("| Wayland delivery (headless sway) | inputsynth | wtype |")
    print("|---|---|---|")
    print("| %d moves from a file, to the last motion seen | %.0f commands/s | - |" % (moves, rate))
    print("| move latency p50 / p99 (%d moves) | %s / %s | - |" %
          (len(lat), ms(pct(lat, 50)), ms(pct(lat, 99))))
    print("| key latency p50 / p99 (inputsynth: one running process, %d keys; wtype: one process "
          "a key, %d keys) | %s / %s | %s / %s |" %
          (len(ikeys), len(wkeys), ms(pct(ikeys, 50)), ms(pct(ikeys, 99)), ms(pct(wkeys, 50)),
           ms(pct(wkeys, 99))))
    print("| typing 2,000 characters, 1,000 distinct CJK | %.0f chars/s, %d lost | %.0f chars/s, "
          "%d lost |" % (icps, ilost, wcps, wlost))
    print("| typing pace by the program's own trace: delivering / no compositor | %.1f / %.1f "
          "chars/s | - |" % (delivering, alone))
    print()
    print("\n".join(pacetable))


main()
