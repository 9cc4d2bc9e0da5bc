"""inputsynth-run: drive inputsynth from a plain script, one action a line.

    move 100 200
    click                 # left; click right, click center
    double-click right
    type Hello, world     # the rest of the line, typed as it is
    key cmd+shift+z       # pressed in order, released in reverse
    scroll -3
    sleep 0.25

Each line is checked before anything of it is written; a line that is not understood stops
the script with its line number, and what came before it has run.
"""

from __future__ import annotations

import argparse
import math
import os
import sys
import time
from typing import IO, Callable, List, Optional, Union

from inputsynth import InputSynth, InputSynthError, __version__, button, resolve

Action = Callable[[InputSynth], None]


class ScriptError(ValueError):
    """A line of the script that cannot be run; the message says why."""


def _count(word: str, args: List[str], lo: int, hi: int) -> None:
    if not lo <= len(args) <= hi:
        want = str(lo) if lo == hi else f"{lo} to {hi}"
        raise ScriptError(f"{word} takes {want} argument(s), not {len(args)}")


def _int(text: str, what: str) -> int:
    try:
        return int(text, 10)
    except ValueError:
        raise ScriptError(f"{what} must be a whole number, not {text!r}") from None


def _float(text: str, what: str) -> float:
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not math.isfinite(value):
        raise ScriptError(f"{what} must be a finite number, not {text!r}")
    return value


def _keys(combo: str) -> List[str]:
    # "cmd++" is command with plus: a trailing "+" after a separator is the key itself.
    parts = combo.split("+")
    if combo.endswith("++"):
        parts = parts[:-2] + ["+"]
    elif combo == "+":
        parts = ["+"]
    if any(not p for p in parts):
        raise ScriptError(f"{combo!r} has an empty key between its + signs")
    for p in parts:
        resolve(p)
    return parts


def _clicks(count: int) -> Callable[[str, List[str]], Action]:
    def parse(word: str, args: List[str]) -> Action:
        _count(word, args, 0, 1)
        b = button(args[0]) if args else 0
        return lambda s: s.click(b, count=count)

    return parse


def _coordinate(text: str, what: str) -> Union[int, float]:
    # Whole numbers stay ints, so that they go out as written: 110, not 110.0.
    try:
        return int(text, 10)
    except ValueError:
        return _float(text, what)


def _move(word: str, args: List[str]) -> Action:
    _count(word, args, 2, 2)
    x, y = _coordinate(args[0], "x"), _coordinate(args[1], "y")
    return lambda s: s.move(x, y)


def _button(press: bool) -> Callable[[str, List[str]], Action]:
    def parse(word: str, args: List[str]) -> Action:
        _count(word, args, 0, 1)
        b = button(args[0]) if args else 0
        return (lambda s: s.mouse_down(b)) if press else (lambda s: s.mouse_up(b))

    return parse


def _scroll(horizontal: bool) -> Callable[[str, List[str]], Action]:
    def parse(word: str, args: List[str]) -> Action:
        _count(word, args, 1, 1)
        n = _int(args[0], "the scroll delta")
        lo = -(2**31) + 1 if horizontal else -(2**31)
        if not lo <= n <= 2**31 - 1:
            raise ScriptError(f"the scroll delta {n} is outside {lo}..{2**31 - 1}")
        return (lambda s: s.hscroll(n)) if horizontal else (lambda s: s.scroll(n))

    return parse


def _key(word: str, args: List[str]) -> Action:
    _count(word, args, 1, 1)
    keys = _keys(args[0])
    return lambda s: s.hotkey(*keys)


def _key_edge(down: bool) -> Callable[[str, List[str]], Action]:
    def parse(word: str, args: List[str]) -> Action:
        _count(word, args, 1, 1)
        k = args[0]
        resolve(k)
        return (lambda s: s.key_down(k)) if down else (lambda s: s.key_up(k))

    return parse


def _sleep(word: str, args: List[str]) -> Action:
    _count(word, args, 1, 1)
    seconds = _float(args[0], "the time to sleep")
    if seconds < 0:
        raise ScriptError(f"cannot sleep for a negative time ({args[0]})")
    return lambda s: time.sleep(seconds)


PARSERS = {
    "move": _move,
    "click": _clicks(1),
    "double-click": _clicks(2),
    "triple-click": _clicks(3),
    "mouse-down": _button(True),
    "mouse-up": _button(False),
    "scroll": _scroll(False),
    "hscroll": _scroll(True),
    "key": _key,
    "key-down": _key_edge(True),
    "key-up": _key_edge(False),
    "sleep": _sleep,
}


def parse(line: str) -> Optional[Action]:
    """Returns the action of one script line (without its line feed), or None for a blank
    line or a comment. Raises ScriptError, or the client's ValueError or TypeError, for a
    line that cannot run; nothing has been written then."""
    line = line.rstrip("\r")
    stripped = line.lstrip(" \t")
    if not stripped or stripped.startswith("#"):
        return None
    word, _, rest = stripped.partition(" ")
    if word == "type":
        # Everything after the one space that ends the word is the text, spaces included.
        return lambda s: s.type(rest)
    parser = PARSERS.get(word)
    if parser is None:
        raise ScriptError(f"unknown action {word!r}")
    # Trailing comments are allowed everywhere but in typed text.
    args = rest.split("#", 1)[0].split()
    return parser(word, args)


def run(script: IO[str], synth: InputSynth, name: str, err: IO[str]) -> int:
    """Runs ``script`` line by line on ``synth``; returns the exit status for the runner."""
    for number, line in enumerate(script, 1):
        try:
            action = parse(line.rstrip("\n"))
            if action is not None:
                action(synth)
        except (ValueError, TypeError) as e:
            err.write(f"{name}:{number}: {e}\n")
            return 1
    return 0


def main(argv: Optional[List[str]] = None) -> int:
    """The command line: ``inputsynth-run [--program PATH] [SCRIPT]``; returns the status."""
    ap = argparse.ArgumentParser(
        prog="inputsynth-run", description="Run a plain inputsynth script (stdin when none)."
    )
    ap.add_argument("script", nargs="?", default="-", help="the script file, - for stdin")
    ap.add_argument("--program", default="inputsynth", help="the inputsynth to run")
    ap.add_argument("--version", action="version", version=f"inputsynth-run {__version__}")
    opts = ap.parse_args(argv)
    try:
        if opts.script == "-":
            script, name = sys.stdin, "<stdin>"
        else:
            script, name = open(opts.script, encoding="utf-8"), opts.script
    except OSError as e:
        sys.stderr.write(f"inputsynth-run: {e}\n")
        return 2
    try:
        with script:
            return _drive(script, name, opts.program)
    except UnicodeDecodeError as e:
        sys.stderr.write(f"{name}: not UTF-8 text: {e}\n")
        return 1


def _drive(script: IO[str], name: str, program: str) -> int:
    # The Linux build reports its events on descriptor 3: one given to the runner reaches it.
    try:
        os.fstat(3)
        extra = {"pass_fds": (3,)}
    except OSError:
        extra = {}
    try:
        synth = InputSynth(program, **extra)
    except OSError as e:
        sys.stderr.write(f"inputsynth-run: cannot start {program}: {e}\n")
        return 2
    try:
        status = run(script, synth, name, sys.stderr)
    except InputSynthError as e:
        sys.stderr.write(f"inputsynth-run: {e}\n")
        status = 1
    finally:
        # Releases what the script left held and waits until the typing is done.
        end = synth.close()
    if status == 0 and end != 0:
        sys.stderr.write(f"inputsynth-run: inputsynth ended badly: exit status {end}\n")
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
