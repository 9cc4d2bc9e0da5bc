"""What the Python tests share: the tree's folders, environments that reach no desktop, and the
program run with its trace on descriptor 3."""

import os
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BIN = os.environ.get("INPUTSYNTH_BIN", "inputsynth")


def untimed(lines, clicks=True):
    """The trace lines without their time field; with clicks=False mouse lines also lose their
    click count."""
    lines = [re.sub(r" t=\d+$", "", line) for line in lines]
    return lines if clicks else [re.sub(r" clicks=\S+", "", line) for line in lines]


def environment(drop=(), **changes):
    """This process's environment without DISPLAY (nothing may reach a real desktop) or the
    names in drop, and with changes."""
    env = dict(os.environ, **changes)
    for name in ("DISPLAY", *drop):
        env.pop(name, None)
    return env


def traced(argv, env=None, stdin=None, cwd=None, timeout=60):
    """Runs argv with descriptor 3 on a file, text on its standard streams; returns the completed
    process and the trace's lines, times included."""
    with tempfile.TemporaryFile() as trace:
        fd = trace.fileno()
        done = subprocess.run(
            argv,
            env=env,
            cwd=cwd,
            input=stdin,
            capture_output=True,
            text=True,
            preexec_fn=lambda: os.dup2(fd, 3) if fd != 3 else os.set_inheritable(3, True),
            close_fds=False,
            timeout=timeout,
        )
        trace.seek(0)
        return done, trace.read().decode().splitlines()
