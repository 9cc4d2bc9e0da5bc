"""The Windows program under Wine (null graphics driver), beside a bare SendInput loop in the
same run: typing pace and moves per second, both taken from the receiver's log, whose hooks
stamp each event on the performance counter.

    python3 bench/windows.py BUILD      (BUILD: a cross build with -DINPUTSYNTH_WINE=ON)
"""

import base64
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "windows"))
from wine import DUMPKEY_MAC, Receiver, Wine  # noqa: E402

CHARS = 2000
MOVES = int(os.environ.get("BENCH_MOVES", "20000"))
RUNS = int(os.environ.get("BENCH_RUNS", "3"))
DUMP = b"k %d 1\nk %d 0\n" % (DUMPKEY_MAC, DUMPKEY_MAC)


def events(rec, since, what):
    """The stamps (microseconds) of the logged events whose fields start with what."""
    got = rec.collect_stamped(since)
    return [int(f[0]) for f in got if f[1:1 + len(what)] == what]


def pace(stamps):
    """Characters a second between the first and the last character's key-down."""
    return (len(stamps) - 1) / ((stamps[-1] - stamps[0]) / 1e6)


def run(wine, rec, exe, data=None, args=()):
    since = rec.mark()
    if data is not None:
        status, _, _ = wine.feed(exe, data + DUMP, "bench")
    else:
        p = wine.spawn(exe, *args, name="bench")
        status = p.wait()
        wine.feed(program, DUMP, "bench-dump")
    assert status == 0, status
    return since


def main():
    global program
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-windows")
    program = os.path.join(build, "inputsynth.exe")
    ref = os.path.join(build, "tests", "windows", "sendref.exe")
    wine = Wine(os.path.join(build, "wine-bench"))
    wine.start()
    rec = Receiver(wine, os.path.join(build, "tests", "windows", "receiver.exe"))
    text = ("the quick brown fox jumps over the lazy dog " * 50)[:CHARS]
    typing = b"t " + base64.b64encode(text.encode()) + b"\n"
    w, h = rec.desk[2], rec.desk[3]
    moves = b"".join(b"m %d %d\n" % (i % w, (i // w) % h) for i in range(MOVES))
    fig = {k: [] for k in ("type", "typeref", "move", "moveref")}
    try:
        for _ in range(RUNS):
            # One unit a character: every key-down of a packet is one character (Wine logs the
            # ups as downs too, so every second one is taken).
            s = run(wine, rec, program, typing)
            fig["type"].append(pace(events(rec, s, ["key", "down", "231"])[::2]))
            s = run(wine, rec, ref, args=("type", str(CHARS)))
            fig["typeref"].append(pace(events(rec, s, ["key", "down", "231"])[::2]))
            s = run(wine, rec, program, moves)
            fig["move"].append(pace(events(rec, s, ["mouse", "move"])))
            s = run(wine, rec, ref, args=("move", str(MOVES)))
            fig["moveref"].append(pace(events(rec, s, ["mouse", "move"])))
        pause = os.path.join(build, "tests", "windows", "bench_pause.exe")
        wine.feed(pause, b"", "bench-pause")
        with open(os.path.join(wine.work, "bench-pause.out")) as f:
            pauses = f.read().split("\n")
    finally:
        rec.stop()
        wine.stop()
    print("| Windows under Wine (null driver), %d runs | inputsynth | bare SendInput loop |"
          " ratio | target |" % RUNS)
    print("|---|---|---|---|---|")
    for name, a, b, target in (("typing pace, characters/s (%d characters)" % CHARS, "type",
                                "typeref", ">= 249"),
                               ("moves/s (%d moves)" % MOVES, "move", "moveref", "")):
        ma, mb = statistics.median(fig[a]), statistics.median(fig[b])
        print("| %s | %.0f (%.0f-%.0f) | %.0f (%.0f-%.0f) | %.2f | %s |" % (
            name, ma, min(fig[a]), max(fig[a]), mb, min(fig[b]), max(fig[b]), ma / mb, target))

    print()
    print("The pause, 500 calls of nap(4000) beside 500 bare nanosleep(4 ms), microseconds:")
    print()
    for line in pauses:
        if line:
            print("    " + line)


if __name__ == "__main__":
    main()
