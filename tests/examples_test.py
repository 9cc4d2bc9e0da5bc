"""Every example of the README, the Node client's README and the manual pages, run as a user
would copy it: shell lines through bash, Python and JavaScript saved to a file and run, runner
scripts through the runner. Where the text shows the trace an example gives, the trace must be
that (times aside).

The program on PATH (and as build/inputsynth) is the build's behind a wrapper that logs what it
is sent, the runner the build tree's; no display is named, and an example's DISPLAY=:0 is run
with DISPLAY empty. Commands that build, install or test are not examples here: CI runs them
as they stand, and tests/packages_test.py runs the README's venv command.

Run by CTest with INPUTSYNTH_BIN naming the program and INPUTSYNTH_BUILD the build tree.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

from pytestkit import BIN, SOURCE, environment, untimed

BUILD = os.environ.get("INPUTSYNTH_BUILD", os.path.dirname(BIN))
NODE = os.environ.get("NODE", "node")
TRACE = re.compile(r"^(source|trust|mouse|key|scroll) .* t=\d+$")
RUNNER_WORDS = {"move", "move-rel", "click", "double-click", "triple-click", "mouse-down",
                "mouse-up", "type", "key", "key-down", "key-up", "scroll", "hscroll", "sleep"}


class Example:
    def __init__(self, where, kind, text, trace=None):
        self.where, self.kind, self.text, self.trace = where, kind, text, trace

    def __repr__(self):
        return f"{self.where}: {self.kind}"


def markdown(path):
    """The examples of a Markdown file: fenced blocks by their language, shell lines of
    indented blocks, and trace blocks as the output of the shell example before them."""
    name = os.path.relpath(path, SOURCE)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = []
    pattern = r"^```(\S*)\n(.*?)^```$|((?:^    [^\n]*\n|^\n)+)"
    for m in re.finditer(pattern, text, re.M | re.S):
        line = text.count("\n", 0, m.start()) + 1
        where = f"{name}:{line}"
        if m.group(3) is not None:
            lines = [s[4:] for s in m.group(3).splitlines() if s.strip()]
            if lines and all(TRACE.match(s) for s in lines) and found and found[-1].kind == "sh":
                found[-1].trace = lines
            for s in lines:
                if s.startswith(("printf ", "echo ")):
                    found.append(Example(where, "sh", s))
        elif m.group(1) in ("sh", "python", "js", "mjs", "inputsynth-run"):
            found.append(Example(where, m.group(1), m.group(2)))
    return found


def roff(text):
    return (text.replace("\\(aq", "'").replace("\\e", "\\").replace("\\-", "-")
            .replace("\\(lq", '"').replace("\\(rq", '"'))


def manpage(path):
    """The examples of a manual page: its .EX blocks, as Python, a runner script, a shell
    command shown with its output ($ and what follows), or shell lines."""
    name = os.path.relpath(path, SOURCE)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = []
    for m in re.finditer(r"^\.EX\n(.*?)^\.EE$", text, re.M | re.S):
        where = f"{name}:{text.count(chr(10), 0, m.start()) + 1}"
        lines = roff(m.group(1)).splitlines()
        words = {s.split()[0] for s in lines if s.strip() and not s.startswith("#")}
        if lines[0].startswith("from inputsynth"):
            found.append(Example(where, "python", "\n".join(lines) + "\n"))
        elif words <= RUNNER_WORDS:
            found.append(Example(where, "inputsynth-run", "\n".join(lines) + "\n"))
        elif lines[0].startswith("$ "):
            found.append(Example(where, "sh", lines[0][2:], trace=lines[1:]))
        else:
            found.extend(Example(where, "sh", s) for s in lines)
    return found


EXAMPLES = (
    markdown(os.path.join(SOURCE, "README.md"))
    + markdown(os.path.join(SOURCE, "clients", "node", "README.md"))
    + manpage(os.path.join(SOURCE, "man", "inputsynth.1"))
    + manpage(os.path.join(SOURCE, "man", "inputsynth-run.1"))
)


class Examples(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        d = self.tmp.name
        self.log = os.path.join(d, "sent.log")
        bin_dir = os.path.join(d, "bin")
        for folder in (bin_dir, os.path.join(d, "build"), os.path.join(d, "node_modules")):
            os.mkdir(folder)
        wrapper = f'#!/bin/sh\ntee -a "{self.log}" | exec "{BIN}"\n'
        for program in (os.path.join(bin_dir, "inputsynth"), os.path.join(d, "build", "inputsynth")):
            with open(program, "w") as f:
                f.write(wrapper)
            os.chmod(program, 0o755)
        runner = os.path.join(bin_dir, "inputsynth-run")
        with open(runner, "w") as f:
            f.write(f'#!/bin/sh\nexec "{BUILD}/inputsynth-run" --program "{bin_dir}/inputsynth" "$@"\n')
        os.chmod(runner, 0o755)
        os.symlink(os.path.join(SOURCE, "clients", "node"), os.path.join(d, "node_modules", "inputsynth"))
        self.env = environment(
            PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""),
            PYTHONPATH=os.path.join(SOURCE, "clients", "python"),
            PYTHONDONTWRITEBYTECODE="1",
            DISPLAY="",
            WAYLAND_DISPLAY="",
        )

    def run_example(self, example):
        d = self.tmp.name
        if example.kind == "sh":
            argv = ["bash", "-c", example.text.replace("DISPLAY=:0", "DISPLAY=")]
        else:
            name = {"python": "example.py", "js": "example.js", "mjs": "example.mjs",
                    "inputsynth-run": "script.txt"}[example.kind]
            with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                f.write(example.text)
            argv = {"python": [sys.executable, name], "js": [NODE, name], "mjs": [NODE, name],
                    "inputsynth-run": ["inputsynth-run", name]}[example.kind]
        return subprocess.run(argv, cwd=d, env=self.env, capture_output=True, text=True,
                              timeout=120)

    def test_every_example_runs_as_written(self):
        kinds = {e.kind for e in EXAMPLES}
        # The extraction finds each kind of example the documents hold.
        self.assertEqual(kinds, {"sh", "python", "js", "mjs", "inputsynth-run"})
        for example in EXAMPLES:
            with self.subTest(example=example, text=example.text):
                if os.path.exists(self.log):
                    os.remove(self.log)
                done = self.run_example(example)
                self.assertEqual((done.returncode, done.stderr), (0, ""), done.stdout)
                with open(self.log, encoding="utf-8", errors="replace") as f:
                    self.assertTrue(f.read(), "the program was sent nothing")
                if example.trace is not None:
                    self.assertEqual(untimed(done.stdout.splitlines()), untimed(example.trace))


if __name__ == "__main__":
    unittest.main()
