"""Drive inputsynth from Python.

inputsynth reads commands on its standard input, one a line, and posts each as a synthetic
mouse, scroll or keyboard event. It never answers: a line it cannot use is skipped without a
word. This module starts the program, writes well-formed commands for it, and refuses on the
Python side every argument that the program would silently skip, so that a mistake raises
instead of doing nothing. Every key and button it presses and has not released is released,
last pressed first, when it is closed, when a ``hold`` block raises, when Python exits, and
when SIGINT, SIGTERM or SIGHUP ends the script.

    from inputsynth import InputSynth

    with InputSynth() as synth:
        synth.move(400, 300)
        synth.double_click()
        synth.hotkey("cmd+shift+z")
        with synth.hold("shift"):
            synth.tap("a")
        synth.type("Hello, world\\n")   # returns once the text has been typed

Standard library only.
"""

from __future__ import annotations

import atexit
import base64
import contextlib
import json
import math
import os
import signal
import subprocess
import threading
import time
import unicodedata
from typing import IO, Any, Dict, Iterator, List, Optional, Sequence, Set, Tuple, Union

__version__ = "0.1.0"

__all__ = [
    "InputSynth",
    "InputSynthError",
    "ExitedError",
    "KEYS",
    "ALIASES",
    "CHARS",
    "BUTTONS",
    "MISSING",
    "LEFT",
    "MIDDLE",
    "CENTER",
    "RIGHT",
    "PAUSE",
    "POSTING",
    "characters",
    "typing_time",
    "combo",
    "keycode",
    "resolve",
    "button",
    "describe_status",
    "__version__",
]


def _load_names() -> Dict[str, Any]:
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "keys.json"), "rb") as f:
        return json.loads(f.read().decode("utf-8"))


_NAMES = _load_names()

#: macOS virtual key codes by key name: the platform's ``kVK_`` constants without that prefix
#: (and without ``ANSI_``). They name physical key positions of a US keyboard: the key ``"A"``
#: is the one that types "a" on a US layout, whatever the layout in use makes of it.
KEYS: Dict[str, int] = dict(_NAMES["keys"])

#: Other names for keys, the short and PC names scripts use (``"ctrl"``, ``"win"``, ``"pgdn"``).
#: An alias wins over a key of the same name: ``"Delete"`` is the forward delete key, as on a PC
#: keyboard, and the key macOS calls Delete is ``"Backspace"`` (or ``"kVK_Delete"``).
ALIASES: Dict[str, str] = dict(_NAMES["aliases"])

#: The single characters a US layout types with one key: the key's name, after ``shift+`` when
#: shift is needed (``"!"`` is ``"shift+1"``).
CHARS: Dict[str, str] = dict(_NAMES["chars"])

#: Keys that macOS has no key code for (``"PrintScreen"``, ``"Pause"``, ``"Menu"``), by name,
#: with the reason they are refused, or another name of this table whose reason they share.
MISSING: Dict[str, str] = dict(_NAMES["missing"])


def _fold(name: str) -> str:
    return "".join(c for c in name.lower() if c not in "_- ")


_BY_NAME: Dict[str, int] = {_fold(n): c for n, c in KEYS.items()}
_BY_NAME.update({_fold(a): KEYS[n] for a, n in ALIASES.items()})
# The platform's constant names always mean the platform's keys: kVK_Delete is backspace.
_BY_CONSTANT: Dict[str, int] = {_fold(n): c for n, c in KEYS.items()}
_MISSING: Dict[str, str] = {_fold(n): n for n in MISSING}

#: The program's name on PATH: Windows names it with its extension.
PROGRAM = "inputsynth.exe" if os.name == "nt" else "inputsynth"

#: The buttons, by name. Buttons are named, never numbered: tools number them differently
#: (the program's protocol has 0 left, 1 middle, 2 right; X11 and others 1, 2, 3).
LEFT = "left"
MIDDLE = "middle"
CENTER = "center"
RIGHT = "right"
#: The protocol's number of each button name.
BUTTONS: Dict[str, int] = {LEFT: 0, MIDDLE: 1, CENTER: 1, RIGHT: 2}

#: The program's pause after each typed character but a line feed, in seconds.
PAUSE = 0.004
#: What the clients allow on top for posting each character's events, in seconds: on Linux the
#: program takes 0.2 ms a character beyond its pauses with the trace alone, 0.3 to 0.7 ms into
#: an X server (Xvfb), where the first use of a character binds a keycode for it.
POSTING = 0.0005

_SHIFT = KEYS["Shift"]
_SHIFTS = (KEYS["Shift"], KEYS["RightShift"])
# Caps lock toggles on each press, so holding it and letting go would not undo anything.
_CAPS_LOCK = KEYS["CapsLock"]

_INT64 = (-(2**63), 2**63 - 1)
_INT32 = (-(2**31), 2**31 - 1)
# The horizontal delta goes out negated, and -(-2**31) has no 32-bit form.
_HSCROLL = (-(2**31) + 1, 2**31 - 1)
_MANY = 1 << 20

Key = Union[str, int]
Button = str
Number = Union[int, float]
# What a key press is made of: the key code, and whether shift must be held for it.
_Stroke = Tuple[int, bool]


class InputSynthError(RuntimeError):
    """Base of the errors this module raises about the program itself."""


class ExitedError(InputSynthError):
    """The program is no longer running, so a command could not be written.

    ``status`` is its exit status as :mod:`subprocess` reports it: the exit code, or the
    negated signal number when a signal ended it.
    """

    def __init__(self, status: int, closed: bool = False) -> None:
        self.status = status
        how = "was closed and" if closed else "is no longer running:"
        super().__init__(f"inputsynth {how} {describe_status(status)}")


def describe_status(status: int) -> str:
    """Returns how a process with this :mod:`subprocess` return code ended, in words."""
    if status >= 0:
        return f"it exited with status {status}"
    try:
        name = signal.Signals(-status).name
    except ValueError:
        name = "an unknown signal"
    return f"it was killed by signal {-status} ({name})"


def _integer(value: Any, what: str, lo: int, hi: int) -> int:
    # Returns a plain int of the value: a subclass (an IntEnum, say) may print or compare as
    # something else than its value.
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    v = int.__index__(value)
    if not lo <= v <= hi:
        raise ValueError(f"{what} {v} is outside {lo}..{hi}")
    return v


def _number(value: Any, what: str) -> Tuple[str, float]:
    # Returns the token and the double the program makes of it. Integers go out as written, so
    # that no digit is lost on this side; the program rounds them itself. Floats go out in
    # Python's shortest exact form, which the program's syntax accepts as it is (1e-05, inf).
    if isinstance(value, bool) or isinstance(value, (str, bytes)):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    if isinstance(value, int):
        n = int.__index__(value)
        try:
            return repr(n), float(n)
        except OverflowError:
            return repr(n), math.inf if n > 0 else -math.inf
    try:
        v = float.__float__(value) if isinstance(value, float) else float(value)
    except (TypeError, ValueError):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}") from None
    # A float of its own type, whatever type() gave: its repr is the exact shortest form.
    return float.__repr__(v), v


def resolve(key: Key) -> _Stroke:
    """Returns the key code of ``key`` and whether shift must be held to type it.

    ``key`` is a code (an int from 0 to 65535), a single character that a US layout types
    with one key (``"a"``, ``"A"`` and ``"!"`` need shift, ``" "`` is Space), or a name from
    :data:`KEYS` or :data:`ALIASES` in any case and with or without ``_``, ``-`` and spaces
    (``"PageUp"``, ``"page-up"``, ``"pgup"``); a name written ``kVK_...`` is the platform's
    constant. Raises ValueError for an unknown name, a name of :data:`MISSING` (with the
    reason) or a code out of range, TypeError for anything else.
    """
    if isinstance(key, str):
        if len(key) == 1:
            spelled = CHARS.get(key)
            if spelled is None:
                raise ValueError(
                    f"no key types {key!r} on a US layout; type() types any character"
                )
            shift = spelled.startswith("shift+")
            return KEYS[spelled[6:] if shift else spelled], shift
        folded = _fold(key)
        if folded.startswith("kvk"):
            rest = folded[3:]
            code = _BY_CONSTANT.get(rest[4:] if rest.startswith("ansi") else rest)
        else:
            code = _BY_NAME.get(folded)
        if code is None:
            raise ValueError(_unknown(key, folded))
        return code, False
    return _integer(key, "key code", 0, 65535), False


def _unknown(key: str, folded: str) -> str:
    name = _MISSING.get(folded)
    if name is None:
        hint = "; join keys with + only in hotkey() and tap()" if "+" in key else ""
        return f"unknown key name {key!r}{hint}"
    reason = MISSING[name]
    return f"no key code for {key!r}: {MISSING.get(reason, reason)}"


def combo(keys: str) -> List[str]:
    """Returns the keys of a hotkey string, in order: ``"ctrl+shift+z"`` gives ``["ctrl",
    "shift", "z"]``. A ``+`` at the end after another ``+`` is the key itself (``"ctrl++"``),
    and so is a lone ``"+"``. Raises ValueError for an empty key between the signs; the keys
    themselves are checked by :func:`resolve`."""
    if keys == "+":
        return ["+"]
    parts = keys.split("+")
    if keys.endswith("++"):
        parts = parts[:-2] + ["+"]
    if any(not p for p in parts):
        raise ValueError(f"{keys!r} has an empty key between its + signs")
    return parts


def _strokes(keys: Sequence[Key]) -> List[_Stroke]:
    # Strings holding a + between keys are hotkey strings; a key code or a character is one key.
    out: List[_Stroke] = []
    for k in keys:
        names = combo(k) if isinstance(k, str) and len(k) > 1 and "+" in k else [k]
        out.extend(resolve(n) for n in names)
    return out


def keycode(key: Key) -> int:
    """Returns the macOS virtual key code of ``key`` (see :func:`resolve`), without the shift
    that a character such as ``"!"`` also needs."""
    return resolve(key)[0]


def button(name: Button) -> int:
    """Returns the protocol's number for a mouse button named ``"left"``, ``"middle"`` (or
    ``"center"``) or ``"right"``, in any case.

    Numbers are refused with TypeError: tools number buttons differently (1, 2, 3 are left,
    middle, right in X11 and most libraries; the protocol's 1 is middle), so a number would
    press the wrong button for someone. Raises ValueError for another name.
    """
    if not isinstance(name, str):
        raise TypeError(
            f"a button is named 'left', 'middle' or 'right', not {type(name).__name__} {name!r}"
        )
    number = BUTTONS.get(name.lower())
    if number is None:
        raise ValueError(f"unknown button {name!r}; use left, middle (or center) or right")
    return number


def _joins_previous(c: str) -> bool:
    # Characters that join onto a space before them into one character, so that the program
    # sees no separator there: marks, joiners, emoji modifiers, tag characters, the half-width
    # sound marks and two vowel signs that are letters. Characters newer than this Python's
    # Unicode tables slip through.
    o = ord(c)
    return (
        unicodedata.category(c) in ("Mn", "Mc", "Me")
        or o in (0x0E33, 0x0EB3, 0x200C, 0x200D, 0xFF9E, 0xFF9F)
        or 0x1F3FB <= o <= 0x1F3FF
        or 0xE0020 <= o <= 0xE007F
    )


# The characters that join onto a space after them.
_PREPEND = frozenset(
    [0x0600, 0x0601, 0x0602, 0x0603, 0x0604, 0x0605, 0x06DD, 0x070F, 0x0890, 0x0891, 0x08E2,
     0x0D4E, 0x110BD, 0x110CD, 0x111C2, 0x111C3, 0x1193F, 0x11941, 0x11A3A, 0x11A84, 0x11A85,
     0x11A86, 0x11A87, 0x11A88, 0x11A89, 0x11D46, 0x11F02]
)


# Marks of the general category Mc that UAX #29 leaves outside the cluster before them.
_NOT_SPACING = frozenset(
    [0x102B, 0x102C, 0x1038, 0x1062, 0x1063, 0x1064, 0x1067, 0x1068, 0x1069, 0x106A, 0x106B,
     0x106C, 0x106D, 0x1083, 0x1087, 0x1088, 0x1089, 0x108A, 0x108B, 0x108C, 0x108F, 0x109A,
     0x109B, 0x109C, 0x1A61, 0x1A63, 0x1A64, 0xAA7B, 0xAA7D, 0x11720, 0x11721]
)


def _regional(c: str) -> bool:
    return 0x1F1E6 <= ord(c) <= 0x1F1FF


def characters(text: str) -> List[str]:
    """Returns ``text`` cut into the characters the client counts, each of which the program
    types whole, in one key press and one pause.

    The cut keeps together what always forms one character: a character and the marks,
    joiners and modifiers after it, a carriage return and line feed, a pair of regional
    indicators (a flag). It cuts where the program may not, inside Hangul syllables of
    separate jamo, after a zero-width joiner and between the parts of an Indic conjunct, so it
    never counts fewer characters than the program types, and at worst a few more.
    """
    out: List[str] = []
    for c in text:
        if out:
            prev = out[-1]
            last = prev[-1]
            control = unicodedata.category(last) == "Cc"
            if (
                (last == "\r" and c == "\n")
                or (not control and _joins_previous(c) and ord(c) not in _NOT_SPACING)
                or (ord(last) in _PREPEND and unicodedata.category(c) != "Cc")
                or (_regional(c) and len(prev) == 1 and _regional(last))
            ):
                out[-1] = prev + c
                continue
        out.append(c)
    return out


def typing_time(text: str) -> float:
    """Returns how long the client reckons the program takes to type ``text``, in seconds: a
    pause of :data:`PAUSE` after each character but a line feed, and :data:`POSTING` for every
    character."""
    cut = characters(text)
    return PAUSE * sum(1 for c in cut if c != "\n") + POSTING * len(cut)


def _token(tok: Any, first: bool, last: bool) -> str:
    if not isinstance(tok, str):
        raise TypeError(f"tokens must be str, not {type(tok).__name__}")
    if not tok:
        raise ValueError("a token must not be empty")
    for bad, name in ((" ", "a space"), ("\n", "a line feed")):
        if bad in tok:
            raise ValueError(f"token {tok!r} holds {name}, which would split it")
    if last and tok.endswith("\r"):
        raise ValueError(f"token {tok!r} ends the line with a carriage return, which is dropped")
    if not first and _joins_previous(tok[0]):
        raise ValueError(f"token {tok!r} starts with a character that joins the space before it")
    if not last and ord(tok[-1]) in _PREPEND:
        raise ValueError(f"token {tok!r} ends with a character that joins the space after it")
    try:
        tok.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(f"token {tok!r} is not valid Unicode text") from None
    return tok


# What the client holds pressed: ("k", key code) or ("b", button number), in press order.
_Held = Tuple[str, int]


class _Plan:
    """Lines to write together, and what is held once they have been written. Nothing is
    planned before every argument has been checked, so a plan never fails half-way."""

    def __init__(self, held: List[_Held], implied: Set[int]) -> None:
        self.lines: List[str] = []
        self.held = list(held)
        # The keys held that rely on a shift this client pressed for them: the shift goes up
        # with the last of them. A shift pressed by name belongs to the caller.
        self.implied = set(implied)

    def down(self, stroke: _Stroke) -> None:
        code, shift = stroke
        if shift and not any(("k", s) in self.held for s in _SHIFTS):
            self._down("k", _SHIFT)
            self.implied.add(code)
        elif shift and self.implied:
            self.implied.add(code)
        self._down("k", code)

    def up(self, stroke: _Stroke) -> None:
        code = stroke[0]
        self._up("k", code)
        if code in _SHIFTS:
            self.implied.clear()
        elif code in self.implied:
            self.implied.discard(code)
            if not self.implied:
                self._up("k", _SHIFT)

    def tap(self, stroke: _Stroke) -> None:
        self.down(stroke)
        self.up(stroke)

    def press(self, n: int) -> None:
        self._down("b", n)

    def release(self, n: int) -> None:
        self._up("b", n)

    def release_all(self) -> None:
        while self.held:
            kind, n = self.held[-1]
            self._up(kind, n)
        self.implied.clear()

    def _down(self, kind: str, n: int) -> None:
        self.lines.append(f"k {n} 1\n" if kind == "k" else f"d {n}\n")
        # A second press of a held key repeats it; one release still lets it go.
        if (kind, n) not in self.held:
            self.held.append((kind, n))

    def _up(self, kind: str, n: int) -> None:
        self.lines.append(f"k {n} 0\n" if kind == "k" else f"u {n}\n")
        if (kind, n) in self.held:
            self.held.remove((kind, n))


# Every client not yet closed, for the signal handlers, and whether one of them is in the middle
# of writing: a signal then waits until the line is whole, or a release would join a half line.
_open: Set["InputSynth"] = set()
_writing = 0
_caught: Optional[int] = None


def _watch_signals() -> None:
    # SIGINT raises KeyboardInterrupt, which unwinds through hold() and atexit as any error
    # does. SIGTERM and SIGHUP kill at once unless handled: they are handled here when nobody
    # else handles them, and only from the main thread, the one Python lets handle signals.
    if threading.current_thread() is not threading.main_thread():
        return
    for name in ("SIGTERM", "SIGHUP"):
        sig = getattr(signal, name, None)
        if sig is not None and signal.getsignal(sig) is signal.SIG_DFL:
            signal.signal(sig, _on_signal)


def _on_signal(sig: int, frame: Any) -> None:
    global _caught
    if _writing:
        _caught = sig
        return
    _stop(sig)


def _stop(sig: int) -> None:
    # Each program reads the releases, sees its input end and exits on its own, after whatever
    # it was typing; this process ends as the signal would have ended it.
    for synth in list(_open):
        synth._abandon()
    signal.signal(sig, signal.SIG_DFL)
    os.kill(os.getpid(), sig)


class InputSynth:
    """A running inputsynth process, and the commands it can be given.

    The program is started at once; every method writes its commands and flushes them, and
    the program handles each line as soon as it arrives. Nothing comes back: the methods
    return once the commands are written, except :meth:`type`, which returns once the text
    has been typed, and :meth:`wait`. :meth:`close` releases what is held, ends the input and
    waits until every command has been handled and the program has exited. Used as a context
    manager, the instance is closed when the block ends; one still open when Python exits is
    closed then.

    A method whose arguments the program would skip raises ValueError (or TypeError) and
    writes nothing. Writing to a program that has exited raises :class:`ExitedError`.
    """

    def __init__(self, path: str = PROGRAM, **popen: Any) -> None:
        """Starts the program at ``path`` (looked up on PATH when it holds no slash).

        Further keyword arguments go to :class:`subprocess.Popen` as they are (``env``,
        ``stderr``, ``pass_fds``, ...); standard input is always a pipe of this object's. The
        program runs in a session of its own (``start_new_session=True`` unless given), so
        that a Ctrl-C at the terminal reaches this script alone, which then releases what it
        holds before the program's input ends.
        """
        if "stdin" in popen:
            raise TypeError("standard input is the command pipe and cannot be given")
        popen.setdefault("start_new_session", True)
        self.process: subprocess.Popen = subprocess.Popen(
            [path], stdin=subprocess.PIPE, bufsize=0, **popen
        )
        self._stdin: IO[bytes] = self.process.stdin  # type: ignore[assignment]
        self._closed = False
        self._xy: Tuple[float, float] = (0.0, 0.0)
        self._moved = False
        self._held: List[_Held] = []
        self._implied: Set[int] = set()
        # When the program will have done what it has been sent, on the monotonic clock.
        self._ready = time.monotonic()
        atexit.register(self._at_exit)
        _open.add(self)
        _watch_signals()

    # Lifecycle

    def close(self, timeout: Optional[float] = None) -> int:
        """Releases every key and button still held, last pressed first, ends the program's
        input, waits for it to exit and returns its exit status.

        The program exits once it has handled every command written before, typing included.
        Closing twice returns the same status. ``timeout`` (seconds) bounds the wait, as in
        :meth:`subprocess.Popen.wait`.
        """
        if not self._closed:
            self._abandon()
        return self.process.wait(timeout)

    def _abandon(self) -> None:
        # Releases what is held and ends the input, without waiting for the program.
        atexit.unregister(self._at_exit)
        _open.discard(self)
        # A program that has gone holds nothing any more; its status tells the rest.
        with contextlib.suppress(InputSynthError):
            self.release_all()
        self._closed = True
        with contextlib.suppress(OSError):
            self._stdin.close()

    def _at_exit(self) -> None:
        with contextlib.suppress(InputSynthError, OSError, subprocess.TimeoutExpired):
            self.close(timeout=60)

    def __enter__(self) -> "InputSynth":
        return self

    def __exit__(self, kind: Any, value: Any, trace: Any) -> None:
        status = self.close()
        # A program that did not end well must not pass unnoticed, unless the block is
        # already failing for a reason of its own.
        if status != 0 and kind is None:
            raise ExitedError(status, closed=True)

    @property
    def position(self) -> Tuple[float, float]:
        """The pointer position the last move put it at; (0, 0) before the first one. The
        program never reads the real pointer back, and neither does this."""
        return self._xy

    @property
    def held(self) -> List[Tuple[str, int]]:
        """What this client has pressed and not released, in press order: ``("key", code)``
        and ``("button", number)`` pairs."""
        return [("key" if k == "k" else "button", n) for k, n in self._held]

    def wait(self) -> None:
        """Returns once the program will have done everything written so far, by the client's
        reckoning (:func:`typing_time`): typed text takes :data:`PAUSE` and :data:`POSTING` a
        character, everything else next to nothing.

        The program never says when it is done, so this is worked out on this side. It is
        late where posting takes less than :data:`POSTING` and by the characters this client
        counts where the program sees one (see :func:`characters`), early only where posting
        takes longer (a busy display server). :meth:`close` is the exact wait.
        """
        delay = self._ready - time.monotonic()
        if delay > 0:
            time.sleep(delay)

    def send(self, *tokens: str) -> None:
        """Writes one command line made of ``tokens``, joined by single spaces.

        Use this for commands the methods do not cover; what it presses is not tracked.
        Raises ValueError for a token that would not arrive as one token (empty, or holding
        a space or a line feed, or joining the space next to it into one character), since
        the program would read the line differently or skip it.
        """
        if not tokens:
            raise ValueError("a command needs at least one token")
        n = len(tokens)
        line = " ".join(_token(t, i == 0, i == n - 1) for i, t in enumerate(tokens))
        self._write(line + "\n")

    def _plan(self) -> _Plan:
        return _Plan(self._held, self._implied)

    def _run(self, plan: _Plan) -> None:
        self._write("".join(plan.lines))
        self._held, self._implied = plan.held, plan.implied

    def _write(self, text: str, busy: float = 0.0) -> None:
        # busy: how long the program will be occupied by these lines.
        global _writing, _caught
        if self._closed:
            raise ExitedError(self.process.wait(), closed=True)
        status = self.process.poll()
        if status is not None:
            self._drop()
            raise ExitedError(status)
        _writing += 1
        try:
            self._put(text.encode("utf-8"))
        finally:
            _writing -= 1
        self._ready = max(self._ready, time.monotonic()) + busy
        if _caught is not None and not _writing:
            sig, _caught = _caught, None
            _stop(sig)

    def _put(self, data: bytes) -> None:
        fd = self._stdin.fileno()
        done = 0
        try:
            while done < len(data):
                done += os.write(fd, data[done:])
        except BrokenPipeError:
            self._drop()
            # The reader is gone; the program is ending, if it has not been reaped yet.
            try:
                status = self.process.wait(5)
            except subprocess.TimeoutExpired:
                raise InputSynthError("inputsynth closed its input and is still running") from None
            raise ExitedError(status) from None
        except BaseException:
            # Interrupted (Ctrl-C) inside a line: the rest of it goes too, so that the
            # releases that follow begin a line of their own.
            with contextlib.suppress(OSError):
                while 0 < done < len(data):
                    done += os.write(fd, data[done:])
            raise

    def _drop(self) -> None:
        # Nothing more can reach the program, and what it held went with it.
        self._held, self._implied = [], set()
        _open.discard(self)
        with contextlib.suppress(OSError, ValueError):
            self._stdin.close()

    def release_all(self) -> None:
        """Releases every key and button this client holds, last pressed first."""
        plan = self._plan()
        plan.release_all()
        if plan.lines:
            self._run(plan)

    # Pointer

    def move(self, x: Number, y: Number) -> None:
        """Moves the pointer to (x, y) in global display coordinates; a drag while the left or
        right button is held. Coordinates go out exactly, neither rounded nor clamped."""
        (tx, vx), (ty, vy) = _number(x, "x"), _number(y, "y")
        self._write(f"m {tx} {ty}\n")
        self._xy, self._moved = (vx, vy), True

    def move_rel(self, dx: Number, dy: Number) -> None:
        """Moves the pointer by (dx, dy) from where the last move put it (:attr:`position`).

        The program never reads the pointer back, so there is nothing to move from before a
        first :meth:`move`: that raises ValueError.
        """
        (_, vdx), (_, vdy) = _number(dx, "dx"), _number(dy, "dy")
        if not self._moved:
            raise ValueError("move_rel() moves from the last move: move() to a point first")
        self.move(_whole(self._xy[0] + vdx), _whole(self._xy[1] + vdy))

    def mouse_down(self, button: Button = "left") -> None:
        """Presses a mouse button where the pointer is, and holds it until :meth:`mouse_up`.
        ``button`` is ``"left"``, ``"middle"`` (or ``"center"``) or ``"right"``."""
        plan = self._plan()
        plan.press(_button(button))
        self._run(plan)

    def mouse_up(self, button: Button = "left") -> None:
        """Releases a mouse button where the pointer is."""
        plan = self._plan()
        plan.release(_button(button))
        self._run(plan)

    def click(
        self, button: Button = "left", at: Optional[Tuple[Number, Number]] = None, count: int = 1
    ) -> None:
        """Clicks a button ``count`` times, after moving to ``at`` when it is given.

        The presses and releases are written at once, so that they arrive well within the
        system's double-click interval and applications see one click of count 2 or 3 (a
        double or triple click) rather than separate single clicks.
        """
        n = _button(button)
        count = _integer(count, "click count", 1, _MANY)
        to = _point(at)
        plan = self._plan()
        if to is not None:
            plan.lines.append(f"m {to[0][0]} {to[1][0]}\n")
        for _ in range(count):
            plan.press(n)
            plan.release(n)
        self._run(plan)
        self._went(to)

    def double_click(
        self, button: Button = "left", at: Optional[Tuple[Number, Number]] = None
    ) -> None:
        """Double-clicks a button: :meth:`click` with a count of 2."""
        self.click(button, at, 2)

    def triple_click(
        self, button: Button = "left", at: Optional[Tuple[Number, Number]] = None
    ) -> None:
        """Triple-clicks a button: :meth:`click` with a count of 3."""
        self.click(button, at, 3)

    def drag(
        self,
        x: Number,
        y: Number,
        button: Button = "left",
        start: Optional[Tuple[Number, Number]] = None,
        steps: int = 1,
    ) -> None:
        """Drags from ``start`` (or from where the pointer is) to (x, y) with a button held.

        The button is pressed, the pointer moves in ``steps`` equal steps, and the button is
        released at (x, y). Only the left and right buttons make drag events; with the middle
        button the moves are plain moves.
        """
        n = _button(button)
        steps = _integer(steps, "steps", 1, _MANY)
        (tx, vx), (ty, vy) = _number(x, "x"), _number(y, "y")
        from_ = _point(start, "start")
        plan = self._plan()
        if from_ is not None:
            plan.lines.append(f"m {from_[0][0]} {from_[1][0]}\n")
            x0, y0 = from_[0][1], from_[1][1]
        else:
            x0, y0 = self._xy
        plan.press(n)
        for i in range(1, steps):
            px = _number(_whole(x0 + (vx - x0) * i / steps), "x")[0]
            py = _number(_whole(y0 + (vy - y0) * i / steps), "y")[0]
            plan.lines.append(f"m {px} {py}\n")
        plan.lines.append(f"m {tx} {ty}\n")
        plan.release(n)
        self._run(plan)
        self._xy, self._moved = (vx, vy), True

    def _went(self, to: Optional[Tuple[Tuple[str, float], Tuple[str, float]]]) -> None:
        if to is not None:
            self._xy, self._moved = (to[0][1], to[1][1]), True

    # Scrolling

    def scroll(self, dy: int, at: Optional[Tuple[Number, Number]] = None) -> None:
        """Scrolls the vertical wheel by ``dy`` lines, after moving to ``at`` when it is
        given: positive scrolls up (the content moves down, as when the wheel turns away from
        the user), negative scrolls down. ``dy`` is a 32-bit signed count."""
        self._wheel(f"w {_integer(dy, 'scroll delta', *_INT32)}\n", at)

    def hscroll(self, dx: int, at: Optional[Tuple[Number, Number]] = None) -> None:
        """Scrolls the horizontal wheel by ``dx`` lines, after moving to ``at`` when it is
        given: positive scrolls right, negative scrolls left. ``dx`` lies within
        -2147483647..2147483647."""
        self._wheel(f"h {-_integer(dx, 'scroll delta', *_HSCROLL)}\n", at)

    def _wheel(self, line: str, at: Optional[Tuple[Number, Number]]) -> None:
        to = _point(at)
        move = "" if to is None else f"m {to[0][0]} {to[1][0]}\n"
        self._write(move + line)
        self._went(to)

    # Keys

    def key_down(self, key: Key) -> None:
        """Presses a key (see :func:`resolve`), with shift first when a character needs it. A
        modifier key stays applied to every later mouse and key event until it is released."""
        stroke = resolve(key)
        plan = self._plan()
        plan.down(stroke)
        self._run(plan)

    def key_up(self, key: Key) -> None:
        """Releases a key, and the shift that :meth:`key_down` added for it. Releasing either
        key of a modifier pair (Shift and RightShift, say) clears that modifier."""
        stroke = resolve(key)
        plan = self._plan()
        plan.up(stroke)
        self._run(plan)

    def tap(self, key: Key, count: int = 1) -> None:
        """Presses and releases a key ``count`` times, written at once. ``key`` may be a
        hotkey string (``"ctrl+c"``), pressed in order and released in reverse each time. For
        caps lock, each tap toggles it."""
        strokes = _strokes([key])
        count = _integer(count, "tap count", 1, _MANY)
        plan = self._plan()
        for _ in range(count):
            for s in strokes:
                plan.down(s)
            for s in reversed(strokes):
                plan.up(s)
        self._run(plan)

    key = tap

    def hotkey(self, *keys: Key) -> None:
        """Presses ``keys`` in order, then releases them in reverse order: ``hotkey("cmd",
        "shift", "z")``, or the same as one string, ``hotkey("cmd+shift+z")``. Every key is
        checked before anything is written."""
        if not keys:
            raise ValueError("hotkey needs at least one key")
        strokes = _strokes(keys)
        plan = self._plan()
        for s in strokes:
            plan.down(s)
        for s in reversed(strokes):
            plan.up(s)
        self._run(plan)

    @contextlib.contextmanager
    def hold(self, *keys: Key) -> Iterator["InputSynth"]:
        """Holds keys down for the length of a ``with`` block.

        The keys are pressed in order when the block starts and released in reverse order
        when it ends, also when the block raises. Every key is checked before anything is
        pressed. Caps lock is refused: it toggles on a press and its release would not undo
        that. Holding a modifier that an enclosing block already holds releases it early,
        since the program tracks each modifier as a single flag.
        """
        strokes = _strokes(keys)
        if any(code == _CAPS_LOCK for code, _ in strokes):
            raise ValueError("caps lock toggles and cannot be held; use tap('CapsLock')")
        plan = self._plan()
        for s in strokes:
            plan.down(s)
        self._run(plan)
        try:
            yield self
        except BaseException:
            # The block's own error is the one to see; a release that fails because the
            # program has gone adds nothing to it.
            with contextlib.suppress(InputSynthError):
                self._let_go(strokes)
            raise
        self._let_go(strokes)

    def _let_go(self, strokes: Sequence[_Stroke]) -> None:
        plan = self._plan()
        for s in reversed(strokes):
            # The block may have released some itself.
            if ("k", s[0]) in plan.held:
                plan.up(s)
        if plan.lines:
            self._run(plan)

    # Text

    def type(self, text: str, interval: Optional[Number] = None, wait: bool = True) -> None:
        """Types ``text`` and returns once it has been typed (see :meth:`wait` for how exact
        that is); with ``wait=False`` it returns at once.

        Any Unicode text will do: spaces, line breaks (a line feed is typed as Return) and
        every script. The program types 250 characters a second at most, and no command
        behind the text is handled before it is typed. ``interval`` (seconds) types slower:
        the characters (as :func:`characters` cuts them) go out one at a time, that far
        apart; an interval below the program's own pace changes nothing. Typed text carries
        no modifiers, whatever keys are held. Text with lone surrogates raises ValueError; an
        empty text writes nothing.
        """
        if not isinstance(text, str):
            raise TypeError(f"text must be str, not {type(text).__name__}")
        try:
            text.encode("utf-8")
        except UnicodeEncodeError:
            raise ValueError("text holds lone surrogates, which are not UTF-8") from None
        gap = None if interval is None else _number(interval, "interval")[1]
        if gap is not None and not (gap >= 0 and math.isfinite(gap)):
            raise ValueError(f"interval must be a finite number of seconds >= 0, not {gap!r}")
        if text and gap is None:
            self._type(text)
        elif text:
            # Each character is due that long after the first, so that the pace does not drift;
            # one sent early waits in the program's input until it is typed.
            start = time.monotonic()
            for i, c in enumerate(characters(text)):
                delay = start + i * gap - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                self._type(c)
        if wait:
            self.wait()

    def _type(self, text: str) -> None:
        data = base64.b64encode(text.encode("utf-8")).decode("ascii")
        self._write(f"t {data}\n", typing_time(text))


def _whole(v: float) -> Number:
    # A sum that is a whole number goes out as one (6, not 6.0), as the moves before it did.
    return int(v) if v.is_integer() and abs(v) <= 2**53 else v


# The methods' own parameter is called button, as users expect; this is the function.
_button = button


def _point(
    at: Optional[Tuple[Number, Number]], what: str = "at"
) -> Optional[Tuple[Tuple[str, float], Tuple[str, float]]]:
    if at is None:
        return None
    if not isinstance(at, (tuple, list)) or len(at) != 2:
        raise TypeError(f"{what} must be an (x, y) pair")
    return _number(at[0], "x"), _number(at[1], "y")
