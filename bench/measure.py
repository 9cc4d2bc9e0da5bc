#!/usr/bin/env python3
"""Runs every benchmark against the release build in BUILD and prints one Markdown table.

Usage: measure.py BUILD

Each figure is measured several times, interleaved with its baseline so that a change in the
machine's load falls on both alike, and is shown as its median with the spread (min to max) of
its runs, next to the baseline's median and the ratio of the two medians.
"""
import base64
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

LINES = 2_000_000
ROUNDS = 20_000
CHARS = 2000
BIG = 100 * 1000 * 1000
PACE_CEILING = 250.0

RUNS_THROUGHPUT = 5
RUNS_FLOOR = 9
RUNS_LATENCY = 5
RUNS_PACE = 3
RUNS_PAUSE = 3
RUNS_MEMORY = 3
REPS_MICRO = 5


def make_lines(path, n):
    """Writes n mixed command lines: moves with fractional coordinates, presses, releases,
    scrolls and key downs and ups (modifiers among them), in a fixed pseudo-random order."""
    r = random.Random(6)
    keys = (56, 55, 58, 59, 60, 0, 1, 2, 12, 13, 36, 49, 123)
    out = []
    for _ in range(n):
        c = r.random()
        if c < 0.5:
            out.append("m %.2f %.3f" % (r.uniform(0, 2560), r.uniform(0, 1440)))
        elif c < 0.6:
            out.append("d %d" % r.choice((0, 0, 0, 1, 2)))
        elif c < 0.7:
            out.append("u %d" % r.choice((0, 0, 0, 1, 2)))
        elif c < 0.8:
            out.append("%s %d" % (r.choice("wh"), r.randint(-10, 10)))
        else:
            out.append("k %d %d" % (r.choice(keys), r.randint(0, 1)))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def typed(path, text):
    with open(path, "w") as f:
        f.write("t " + base64.b64encode(text.encode()).decode() + "\n")


def mixed_text(n):
    """n characters: letters, a letter with combining marks, emoji with modifiers and joiners,
    a flag and CJK, each one grapheme cluster of at most 20 UTF-16 units."""
    chars = ["a", "e\u0301", "\U0001F600", "n\u0303\u0323", "\U0001F44D\U0001F3FD", "Z",
             "\U0001F469\u200D\U0001F469\u200D\U0001F467", "\u4E2D", "\U0001F1EB\U0001F1F7",
             "\u00DF", "o\u0308", "7"]
    return "".join(chars[i % len(chars)] for i in range(n))


def data(build):
    d = os.path.join(build, "bench-data")
    os.makedirs(d, exist_ok=True)
    files = {
        "lines": os.path.join(d, "lines-v1.txt"),
        "ten": os.path.join(d, "ten-v1.txt"),
        "bigmove": os.path.join(d, "bigmove-v1.txt"),
        "bigjunk": os.path.join(d, "bigjunk-v1.txt"),
        "ascii": os.path.join(d, "type-ascii-v1.txt"),
        "mixed": os.path.join(d, "type-mixed-v1.txt"),
    }
    if not os.path.exists(files["lines"]):
        make_lines(files["lines"] + ".tmp", LINES)
        os.rename(files["lines"] + ".tmp", files["lines"])
    with open(files["lines"]) as f, open(files["ten"], "w") as g:
        for _ in range(10):
            g.write(f.readline())
    if not os.path.exists(files["bigmove"]):
        with open(files["bigmove"], "w") as f:
            f.write("m " + "1" * (BIG - 4) + " 5\n")
    if not os.path.exists(files["bigjunk"]):
        with open(files["bigjunk"], "w") as f:
            f.write("x" * (BIG - 1) + "\n")
    printable = "".join(chr(c) for c in range(0x21, 0x7F))
    typed(files["ascii"], "".join(printable[i % len(printable)] for i in range(CHARS)))
    typed(files["mixed"], mixed_text(CHARS))
    return files


def run(argv, stdin, sink=None, out=None):
    """Runs argv on the file stdin with standard output on /dev/null and descriptor 3 on the
    sink: None leaves it closed, "null" is /dev/null, "pipe" a pipe that a cat process drains
    and "file" the file out, truncated. Returns (wall seconds, CPU seconds) of argv alone."""
    fd3 = drain = None
    if sink == "null":
        fd3 = os.open("/dev/null", os.O_WRONLY)
    elif sink == "pipe":
        r, fd3 = os.pipe()
        drain = subprocess.Popen(["cat"], stdin=r, stdout=subprocess.DEVNULL)
        os.close(r)
    elif sink == "file":
        fd3 = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.dup2(os.open(stdin, os.O_RDONLY), 0)
            os.dup2(os.open("/dev/null", os.O_WRONLY), 1)
            if fd3 is None:
                os.closerange(3, 1024)
            else:
                if fd3 != 3:
                    os.dup2(fd3, 3)
                # Python opens descriptors close-on-exec; dup2 onto itself would keep that.
                os.set_inheritable(3, True)
                os.closerange(4, 1024)
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    _, status, ru = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if fd3 is not None:
        os.close(fd3)
    if drain:
        drain.wait()
    if status != 0:
        sys.exit("%s exited with status %d" % (argv[0], status))
    return wall, ru.ru_utime + ru.ru_stime


def peak(argv, stdin):
    """The peak resident memory of argv on the file stdin, in MiB. Measured through GNU time: a
    child forked from this interpreter would start out with the interpreter's pages, and the
    kernel keeps that high-water mark across exec."""
    with open(stdin, "rb") as f:
        out = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdin=f,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                             check=True).stderr
    return int(out.split()[-1]) / 1024


def output(argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def fields(line):
    """'a=1 b=2' -> {'a': 1.0, 'b': 2.0} for the fields that are numbers."""
    out = {}
    for word in line.split():
        k, _, v = word.partition("=")
        try:
            out[k] = float(v)
        except ValueError:
            pass
    return out


rows = []


def row(group, name, unit, values, base=None, bvalues=None, target=None, met=None, fmt="%.1f"):
    rows.append(dict(group=group, name=name, unit=unit, values=values, base=base,
                     bvalues=bvalues, target=target, met=met, fmt=fmt))


def med(v):
    return statistics.median(v)


def throughput(prog, files):
    awk = ["awk", '$1=="m"{x+=$2;y+=$3} $1=="d"{n+=$2} END{print x,y,n}']
    cases = {"plain": ([prog], None), "trace": ([prog], "null"), "awk": (awk, None),
             "wc": (["wc", "-l"], None)}
    got = {k: [] for k in cases}
    for _ in range(RUNS_THROUGHPUT):
        for k, (argv, sink) in cases.items():
            got[k].append(run(argv, files["lines"], sink))
    rate = {k: [LINES / w / 1e6 for w, _ in v] for k, v in got.items()}
    cpu = {k: [c / LINES * 1e9 for _, c in v] for k, v in got.items()}
    g = "throughput (%s lines)" % format(LINES, ",")
    ratio = med(rate["plain"]) / med(rate["awk"])
    row(g, "no trace", "M lines/s", rate["plain"], "awk", rate["awk"], ">= 2x awk", ratio >= 2,
        "%.2f")
    row(g, "no trace", "M lines/s", rate["plain"], "wc -l", rate["wc"], fmt="%.2f")
    row(g, "no trace", "CPU ns/line", cpu["plain"], "awk", cpu["awk"])
    row(g, "no trace", "CPU ns/line", cpu["plain"], "wc -l", cpu["wc"])
    row(g, "trace to /dev/null", "M lines/s", rate["trace"], "awk", rate["awk"], fmt="%.2f")
    traced = med(cpu["trace"]) / med(cpu["awk"])
    row(g, "trace to /dev/null", "CPU ns/line", cpu["trace"], "awk", cpu["awk"], "<= 2x awk",
        traced <= 2)


# Where the trace goes in the floor's runs, as each row names it.
SINKS = (("null", "to /dev/null"), ("pipe", "to a pipe"), ("file", "to a file"))


def floor(prog, ref, files):
    """The traced path beside bench/floor.c, which keeps the same promise (one write a line,
    at the moment of the call) and formats no double: wall and CPU time a line to each sink."""
    out = os.path.join(os.path.dirname(files["lines"]), "trace-out.txt")
    got = {(k, s): [] for k in ("prog", "floor") for s, _ in SINKS}
    for _ in range(RUNS_FLOOR):
        for s, _ in SINKS:
            got[("prog", s)].append(run([prog], files["lines"], s, out))
            got[("floor", s)].append(run([ref], files["lines"], s, out))
    if os.path.exists(out):
        os.remove(out)
    g = "traced path against its floor (%s lines)" % format(LINES, ",")
    for s, label in SINKS:
        wall = {k: [w / LINES * 1e9 for w, _ in got[(k, s)]] for k in ("prog", "floor")}
        cpu = {k: [c / LINES * 1e9 for _, c in got[(k, s)]] for k in ("prog", "floor")}
        ratio = med(wall["prog"]) / med(wall["floor"])
        row(g, "trace " + label, "wall ns/line", wall["prog"], "floor", wall["floor"],
            "<= 1.1x floor", ratio <= 1.1)
        row(g, "trace " + label, "CPU ns/line", cpu["prog"], "floor", cpu["floor"])


def latency(drive, prog):
    got = {"prog": [], "cat": []}
    for _ in range(RUNS_LATENCY):
        got["prog"].append(fields(output([drive, "latency", str(ROUNDS), "3", "2", prog])))
        got["cat"].append(fields(output([drive, "latency", str(ROUNDS), "1", "0", "cat"])))
    g = "latency (%s round trips)" % format(ROUNDS, ",")
    for q in ("p50", "p99", "max"):
        mine = [r[q] for r in got["prog"]]
        cat = [r[q] for r in got["cat"]]
        target = met = None
        if q == "p50":
            target, met = "<= 2x cat", med(mine) <= 2 * med(cat)
        row(g, q, "us", mine, "cat", cat, target, met, "%.1f")


def pace(drive, pause, typeref, prog, files):
    g = "typing pace (%s characters)" % format(CHARS, ",")
    gaps = []
    spread = {q: [] for q in ("mediangap", "p90gap", "maxgap")}
    for kind in ("ascii", "mixed"):
        rates, floor = [], []
        for _ in range(RUNS_PACE):
            r = fields(output([drive, "pace", files[kind], prog]))
            if int(r["chars"]) != CHARS:
                sys.exit("typed %d characters of %s, not %d" % (r["chars"], kind, CHARS))
            rates.append(r["rate"])
            gaps.append(r["mingap"])
            for q in spread:
                spread[q].append(r[q])
            # The reference runs between the program's runs, so that both see the same machine.
            floor.append(fields(output([drive, "pace", files[kind], typeref, str(CHARS)]))["rate"])
        label = "ASCII" if kind == "ascii" else "emoji, combining marks"
        ceiling = [PACE_CEILING] * len(rates)
        row(g, label, "chars/s", rates, "ceiling", ceiling, ">= 247/s", med(rates) >= 247, "%.2f")
        row(g, label + ", against the same pause and trace writes", "chars/s", rates,
            "bare C loop", floor, ">= 0.995x", med(rates) >= 0.995 * med(floor), "%.2f")
    row(g, "shortest gap between characters (trace)", "us", gaps, target=">= 4000",
        met=min(gaps) >= 4000, fmt="%.0f")
    for q, name in (("mediangap", "median"), ("p90gap", "p90"), ("maxgap", "longest")):
        row(g, name + " gap between characters (trace)", "us", spread[q], fmt="%.0f")
    bare, nap = [], []
    for _ in range(RUNS_PAUSE):
        out = output([pause, "500"]).splitlines()
        bare.append(fields(out[0]))
        nap.append(fields(out[1]))
    g = "pause of 4000 us (500 sleeps)"
    row(g, "pause, shortest", "us", [r["min"] for r in nap], "bare nanosleep",
        [r["min"] for r in bare], ">= 4000", min(r["min"] for r in nap) >= 4000, "%.1f")
    row(g, "pause, median", "us", [r["median"] for r in nap], "bare nanosleep",
        [r["median"] for r in bare], fmt="%.1f")
    row(g, "pause, p90", "us", [r["p90"] for r in nap], "bare nanosleep",
        [r["p90"] for r in bare], fmt="%.1f")
    row(g, "pause, longest", "us", [r["max"] for r in nap], "bare nanosleep",
        [r["max"] for r in bare], fmt="%.1f")
    row(g, "pace the pause allows", "chars/s", [r["rate"] for r in nap], "bare nanosleep",
        [r["rate"] for r in bare], fmt="%.2f")


def memory(prog, files):
    g = "peak resident memory"
    rss = {k: [] for k in ("ten", "lines", "bigmove", "bigjunk", "cat")}
    for _ in range(RUNS_MEMORY):
        for k in ("ten", "lines", "bigmove", "bigjunk"):
            rss[k].append(peak([prog], files[k]))
        rss["cat"].append(peak(["cat"], files["ten"]))
    row(g, "10 lines", "MiB", rss["ten"], "cat, same input", rss["cat"], fmt="%.2f")
    grow = med(rss["lines"]) - med(rss["ten"])
    row(g, "%s lines" % format(LINES, ","), "MiB", rss["lines"], "10 lines", rss["ten"],
        "+<= 1 MB", grow <= 1.0, "%.2f")
    size = [BIG / 1024 / 1024] * RUNS_MEMORY
    for k, label in (("bigmove", "one 100 MB line: a move, its x 100 MB of digits"),
                     ("bigjunk", "one 100 MB line: one unknown token")):
        row(g, label, "MiB", rss[k], "line size", size, "< 4x", med(rss[k]) < 4 * size[0],
            "%.1f")


# What the baseline of each micro-benchmark does (see micro.cc).
BASELINES = {"tokenizeLine": "split on spaces with find", "doubleToken": "strtod",
             "int64Token": "strtoll", "int32Token": "strtol", "base64Text": "copy the token",
             "handleLine": "unknown command"}


def micro(binary):
    out = output([binary, "--benchmark_format=json", "--benchmark_min_time=0.1",
                  "--benchmark_repetitions=%d" % REPS_MICRO])
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            runs.setdefault(b["run_name"], []).append(b["cpu_time"])
    g = "micro (in-process, CPU ns per call)"
    for name, values in runs.items():
        if name.endswith("_base"):
            continue
        base = name + "_base"
        if name.startswith("handleLine/") and name != "handleLine/unknown":
            base = "handleLine/unknown"
        if base in runs:
            shown = BASELINES[name.split("/")[0]]
            row(g, name, "ns", values, shown, runs[base], fmt="%.1f")
        else:
            row(g, name, "ns", values, fmt="%.1f")


def cell(fmt, v):
    return fmt % v


def table():
    head = ["group", "figure", "unit", "median", "spread", "baseline", "baseline median",
            "ratio", "target", "met"]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    last = None
    for r in rows:
        f = r["fmt"]
        v = r["values"]
        cells = [r["group"] if r["group"] != last else "", r["name"], r["unit"], cell(f, med(v)),
                 cell(f, min(v)) + " .. " + cell(f, max(v))]
        last = r["group"]
        if r["bvalues"]:
            b = med(r["bvalues"])
            cells += [r["base"], cell(f, b), "%.2fx" % (med(v) / b) if b else "-"]
        else:
            cells += ["-", "-", "-"]
        cells += [r["target"] or "-",
                  "-" if r["met"] is None else ("yes" if r["met"] else "**NO**")]
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def machine():
    model = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    awk = os.path.realpath(shutil.which("awk") or "awk")
    here = os.path.dirname(os.path.abspath(__file__))
    git = subprocess.run(["git", "-C", here, "describe", "--always", "--dirty"],
                         capture_output=True, text=True).stdout.strip() or "?"
    return "commit %s; %d cores (nproc), %s; awk is %s; load average %s" % (
        git, os.cpu_count(), model, awk, load)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    # Built with an X display at hand, the program would post its events there too; these
    # measurements are of the program alone, and must type into nobody's session.
    # WAYLAND_DISPLAY is emptied, not removed: unset, the default socket is still tried.
    os.environ["DISPLAY"] = ""
    os.environ["WAYLAND_DISPLAY"] = ""
    prog = os.path.join(build, "inputsynth")
    tools = os.path.join(build, "bench")
    drive = os.path.join(tools, "bench_drive")
    before = machine()
    files = data(build)
    throughput(prog, files)
    floor(prog, os.path.join(tools, "bench_floor"), files)
    latency(drive, prog)
    pace(drive, os.path.join(tools, "bench_pause"), os.path.join(tools, "bench_typeref"), prog,
         files)
    memory(prog, files)
    micro(os.path.join(tools, "bench_micro"))
    with open("/proc/loadavg") as f:
        after = " ".join(f.read().split()[:3])
    print("Run of %s UTC on %s; load average at the end %s." %
          (time.strftime("%Y-%m-%d %H:%M", time.gmtime()), before, after))
    print()
    print(table())


if __name__ == "__main__":
    main()
