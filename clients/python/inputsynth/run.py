"""inputsynth-run: drive inputsynth from a plain script, one action a line.

    move 100 200
    click                 # left; click right, click middle
    double-click right
    type Hello, world     # the rest of the line, typed as it is
    key cmd+shift+z       # pressed in order, released in reverse
    key tab 3             # three times
    scroll -3
    sleep 0.25            # after what came before has been done

Each line is checked before anything of it is written; a line that is not understood stops
the script with its line number, and what came before it has run.
"""

from __future__ import annotations

import argparse
import math
import os
import re
import signal
import sys
import time
from typing import IO, Callable, Iterable, List, Optional, Tuple, Union

from inputsynth import KEYS, InputSynth, InputSynthError, __version__, button, combo, resolve

Action = Callable[[InputSynth], None]

# Numbers as people write them, in ASCII: no digit separators, no other scripts' digits, no
# hexadecimal, infinity or NaN, which Python's int() and float() would take.
_INT = re.compile(r"[+-]?[0-9]+")
_DECIMAL = re.compile(r"[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
# Words are separated by spaces and tabs.
_GAP = re.compile(rb"[ \t]+")
_BOM = b"\xef\xbb\xbf"


class ScriptError(ValueError):
    """A line of the script that cannot be run; the message says why."""


def _count(word: str, args: List[str], lo: int, hi: int) -> None:
    if not lo <= len(args) <= hi:
        want = str(lo) if lo == hi else f"{lo} to {hi}"
        raise ScriptError(f"{word} takes {want} argument(s), not {len(args)}")


def _int(text: str, what: str) -> int:
    if not _INT.fullmatch(text):
        raise ScriptError(f"{what} must be a whole number, not {text!r}")
    return int(text, 10)


def _float(text: str, what: str) -> float:
    value = float(text) if _DECIMAL.fullmatch(text) else math.nan
    if not math.isfinite(value):
        raise ScriptError(f"{what} must be a finite decimal number, not {text!r}")
    return value


def _coordinate(text: str, what: str) -> Union[int, float]:
    # Whole numbers stay ints, so that they go out as written: 110, not 110.0.
    return int(text, 10) if _INT.fullmatch(text) else _float(text, what)


def _point(args: List[str]) -> Tuple[Union[int, float], Union[int, float]]:
    return _coordinate(args[0], "x"), _coordinate(args[1], "y")


def _keys(text: str) -> List[str]:
    try:
        parts = combo(text)
    except ValueError as e:
        raise ScriptError(str(e)) from None
    for p in parts:
        resolve(p)
    return parts


def _clicks(count: int) -> Callable[[str, List[str]], Action]:
    def parse(word: str, args: List[str]) -> Action:
        _count(word, args, 0, 1)
        b = args[0] if args else "left"
        button(b)
        return lambda s: s.click(b, count=count)

    return parse


def _move(word: str, args: List[str]) -> Action:
    _count(word, args, 2, 2)
    x, y = _point(args)
    return lambda s: s.move(x, y)


def _move_rel(word: str, args: List[str]) -> Action:
    _count(word, args, 2, 2)
    dx, dy = _point(args)
    return lambda s: s.move_rel(dx, dy)


def _button(press: bool) -> Callable[[str, List[str]], Action]:
    def parse(word: str, args: List[str]) -> Action:
        _count(word, args, 0, 1)
        b = args[0] if args else "left"
        button(b)
        return (lambda s: s.mouse_down(b)) if press else (lambda s: s.mouse_up(b))

    return parse


def _scroll(horizontal: bool) -> Callable[[str, List[str]], Action]:
    def parse(word: str, args: List[str]) -> Action:
        if len(args) not in (1, 3):
            raise ScriptError(f"{word} takes a count, and a point to scroll at: n [x y]")
        n = _int(args[0], "the scroll delta")
        lo = -(2**31) + 1 if horizontal else -(2**31)
        if not lo <= n <= 2**31 - 1:
            raise ScriptError(f"the scroll delta {n} is outside {lo}..{2**31 - 1}")
        at = _point(args[1:]) if args[1:] else None
        return (lambda s: s.hscroll(n, at)) if horizontal else (lambda s: s.scroll(n, at))

    return parse


def _key(word: str, args: List[str]) -> Action:
    _count(word, args, 1, 2)
    _keys(args[0])
    times = _int(args[1], "the repeat count") if len(args) > 1 else 1
    if not 1 <= times <= 1 << 20:
        raise ScriptError(f"the repeat count {times} is outside 1..{1 << 20}")
    return lambda s: s.tap(args[0], count=times)


def _key_edge(down: bool) -> Callable[[str, List[str]], Action]:
    def parse(word: str, args: List[str]) -> Action:
        _count(word, args, 1, 1)
        k = args[0]
        if resolve(k)[0] == KEYS["CapsLock"]:
            # Its key-down toggles and its key-up does nothing: down and up are one tap.
            raise ScriptError(f"{word} of caps lock: write 'key capslock', which toggles it")
        return (lambda s: s.key_down(k)) if down else (lambda s: s.key_up(k))

    return parse


def _sleep(word: str, args: List[str]) -> Action:
    _count(word, args, 1, 1)
    seconds = _float(args[0], "the time to sleep")
    if seconds < 0:
        raise ScriptError(f"cannot sleep for a negative time ({args[0]})")

    def act(s: InputSynth) -> None:
        # From when what came before will have been done, typing included.
        s.wait()
        time.sleep(seconds)

    return act


PARSERS = {
    "move": _move,
    "move-rel": _move_rel,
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


def _text(data: bytes, column: int) -> str:
    # column: where data starts in its line, counted in bytes from 1.
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise ScriptError(
            f"not UTF-8 text: byte 0x{data[e.start]:02x} at column {column + e.start}"
        ) from None


def parse(line: Union[bytes, str]) -> Optional[Action]:
    """Returns the action of one script line (bytes or text, without its line ending), or None
    for a blank line or a comment. Raises ScriptError, or the client's ValueError or
    TypeError, for a line that cannot run; nothing has been written then."""
    raw = line.encode("utf-8", "surrogatepass") if isinstance(line, str) else line
    stripped = raw.lstrip(b" \t")
    if not stripped or stripped.startswith(b"#"):
        return None
    parts = _GAP.split(stripped, 1)
    at = len(raw) - len(stripped) + 1
    word = _text(parts[0], at)
    rest = stripped[len(parts[0]) :]
    at += len(parts[0])
    if word == "type":
        # Everything after the one space or tab that ends the word is the text.
        text = _text(rest[1:], at + 1)
        return lambda s: s.type(text, wait=False)
    parser = PARSERS.get(word)
    if parser is None:
        raise ScriptError(f"unknown action {word!r}")
    # Trailing comments are allowed everywhere but in typed text.
    head = rest.split(b"#", 1)[0]
    args = [a for a in _GAP.split(_text(head, at).encode("utf-8")) if a]
    return parser(word, [a.decode("utf-8") for a in args])


def lines(script: Iterable[bytes]) -> Iterable[bytes]:
    """The lines of a script read as bytes, without their line feed (or carriage return and
    line feed) and without a byte-order mark at the start. A carriage return anywhere else
    stays in its line."""
    for number, line in enumerate(script, 1):
        if number == 1 and line.startswith(_BOM):
            line = line[len(_BOM) :]
        if line.endswith(b"\n"):
            line = line[:-2] if line.endswith(b"\r\n") else line[:-1]
        yield line


def run(script: Iterable[Union[bytes, str]], synth: InputSynth, name: str, err: IO[str]) -> int:
    """Runs ``script`` (lines of bytes, or of text) line by line on ``synth``; returns the exit
    status for the runner."""
    data = (s.encode("utf-8", "surrogatepass") if isinstance(s, str) else s for s in script)
    for number, line in enumerate(lines(data), 1):
        try:
            action = parse(line)
            if action is not None:
                action(synth)
        except (ValueError, TypeError) as e:
            err.write(f"{name}:{number}: {e}\n")
            return 1
    return 0


def main(argv: Optional[List[str]] = None, program: str = "inputsynth") -> int:
    """The command line: ``inputsynth-run [--program PATH] [SCRIPT]``; returns the status.
    ``program`` is the default of ``--program``."""
    ap = argparse.ArgumentParser(
        prog="inputsynth-run", description="Run a plain inputsynth script (stdin when none)."
    )
    ap.add_argument("script", nargs="?", default="-", help="the script file, - for stdin")
    ap.add_argument("--program", default=program, help="the inputsynth to run")
    ap.add_argument("--version", action="version", version=f"inputsynth-run {__version__}")
    opts = ap.parse_args(argv)
    try:
        if opts.script == "-":
            script, name = sys.stdin.buffer, "<stdin>"
        else:
            script, name = open(opts.script, "rb"), opts.script
    except OSError as e:
        sys.stderr.write(f"inputsynth-run: {e}\n")
        return 2
    with script:
        return _drive(script, name, opts.program)


def _drive(script: IO[bytes], name: str, program: str) -> int:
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
        # Releases what the script left held and waits until the typing is done.
        end = synth.close()
    except InputSynthError as e:
        sys.stderr.write(f"inputsynth-run: {e}\n")
        synth.close()
        return 1
    except KeyboardInterrupt:
        # Ctrl-C: what is held is released; the program types what it already has, then
        # ends on its own. Quiet, with the status a shell gives a command SIGINT stopped.
        synth._abandon()
        return 128 + signal.SIGINT
    if status == 0 and end != 0:
        sys.stderr.write(f"inputsynth-run: inputsynth ended badly: exit status {end}\n")
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
