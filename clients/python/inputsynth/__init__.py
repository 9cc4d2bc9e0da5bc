"""Drive inputsynth from Python.

inputsynth reads commands on its standard input, one a line, and posts each as a synthetic
mouse, scroll or keyboard event. It never answers: a line it cannot use is skipped without a
word. This module starts the program, writes well-formed commands for it, and refuses on the
Python side every argument that the program would silently skip, so that a mistake raises
instead of doing nothing. Every key and button it presses and has not released is released,
last pressed first, when it is closed, when a ``hold`` block raises, and when Python exits.

    from inputsynth import InputSynth

    with InputSynth() as synth:
        synth.move(400, 300)
        synth.double_click()
        synth.hotkey("cmd", "shift", "z")
        with synth.hold("shift"):
            synth.tap("a")
        synth.type("Hello, world\\n")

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
    "LEFT",
    "CENTER",
    "RIGHT",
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


def _fold(name: str) -> str:
    return "".join(c for c in name.lower() if c not in "_- ")


_BY_NAME: Dict[str, int] = {_fold(n): c for n, c in KEYS.items()}
_BY_NAME.update({_fold(a): KEYS[n] for a, n in ALIASES.items()})
# The platform's constant names always mean the platform's keys: kVK_Delete is backspace.
_BY_CONSTANT: Dict[str, int] = {_fold(n): c for n, c in KEYS.items()}

#: The program's name on PATH: Windows names it with its extension.
PROGRAM = "inputsynth.exe" if os.name == "nt" else "inputsynth"

#: Button numbers of the protocol (not the platform's own numbering, in which 1 is right).
LEFT = 0
CENTER = 1
RIGHT = 2
BUTTONS: Dict[str, int] = {"left": LEFT, "center": CENTER, "middle": CENTER, "right": RIGHT}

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
Button = Union[str, int]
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
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    if not lo <= value <= hi:
        raise ValueError(f"{what} {value} is outside {lo}..{hi}")
    return value


def _number(value: Any, what: str) -> Tuple[str, float]:
    # Returns the token and the double the program makes of it. Integers go out as written, so
    # that no digit is lost on this side; the program rounds them itself. Floats go out in
    # Python's shortest exact form, which the program's syntax accepts as it is (1e-05, inf).
    if isinstance(value, bool) or isinstance(value, (str, bytes)):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    if isinstance(value, int):
        try:
            return str(value), float(value)
        except OverflowError:
            return str(value), math.inf if value > 0 else -math.inf
    try:
        v = float(value)
    except (TypeError, ValueError):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}") from None
    return repr(v), v


def resolve(key: Key) -> _Stroke:
    """Returns the key code of ``key`` and whether shift must be held to type it.

    ``key`` is a code (an int from 0 to 65535), a single character that a US layout types
    with one key (``"a"``, ``"A"`` and ``"!"`` need shift, ``" "`` is Space), or a name from
    :data:`KEYS` or :data:`ALIASES` in any case and with or without ``_``, ``-`` and spaces
    (``"PageUp"``, ``"page-up"``, ``"pgup"``); a name written ``kVK_...`` is the platform's
    constant. Raises ValueError for an unknown name or a code out of range, TypeError for
    anything else.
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
            raise ValueError(f"unknown key name {key!r}")
        return code, False
    return _integer(key, "key code", 0, 65535), False


def keycode(key: Key) -> int:
    """Returns the macOS virtual key code of ``key`` (see :func:`resolve`), without the shift
    that a character such as ``"!"`` also needs."""
    return resolve(key)[0]


def button(which: Button) -> int:
    """Returns the protocol's number for a mouse button.

    ``which`` is ``"left"``, ``"center"`` (or ``"middle"``), ``"right"``, or a number. Any
    number that is not 1 or 2 presses the left button; the program keeps track of 0 and 2
    only, for drags.
    """
    if isinstance(which, str):
        number = BUTTONS.get(which.lower())
        if number is None:
            raise ValueError(f"unknown button {which!r}; use left, center, middle or right")
        return number
    return _integer(which, "button", *_INT64)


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


class InputSynth:
    """A running inputsynth process, and the commands it can be given.

    The program is started at once; every method writes its commands and flushes them, and
    the program handles each line as soon as it arrives. Nothing comes back: the methods
    return once the commands are written, not once their events have been posted (typed text
    takes 4 ms a character). :meth:`close` releases what is held, ends the input and waits
    until every command has been handled and the program has exited. Used as a context
    manager, the instance is closed when the block ends; one still open when Python exits is
    closed then.

    A method whose arguments the program would skip raises ValueError (or TypeError) and
    writes nothing. Writing to a program that has exited raises :class:`ExitedError`.
    """

    def __init__(self, path: str = PROGRAM, **popen: Any) -> None:
        """Starts the program at ``path`` (looked up on PATH when it holds no slash).

        Further keyword arguments go to :class:`subprocess.Popen` as they are (``env``,
        ``stderr``, ``pass_fds``, ...); standard input is always a pipe of this object's.
        """
        if "stdin" in popen:
            raise TypeError("standard input is the command pipe and cannot be given")
        self.process: subprocess.Popen = subprocess.Popen([path], stdin=subprocess.PIPE, **popen)
        self._stdin: IO[bytes] = self.process.stdin  # type: ignore[assignment]
        self._closed = False
        self._xy: Tuple[float, float] = (0.0, 0.0)
        self._held: List[_Held] = []
        self._implied: Set[int] = set()
        atexit.register(self._at_exit)

    # Lifecycle

    def close(self, timeout: Optional[float] = None) -> int:
        """Releases every key and button still held, last pressed first, ends the program's
        input, waits for it to exit and returns its exit status.

        The program exits once it has handled every command written before, typing included.
        Closing twice returns the same status. ``timeout`` (seconds) bounds the wait, as in
        :meth:`subprocess.Popen.wait`.
        """
        if not self._closed:
            atexit.unregister(self._at_exit)
            # A program that has gone holds nothing any more; its status tells the rest.
            with contextlib.suppress(InputSynthError):
                self.release_all()
            self._closed = True
            with contextlib.suppress(BrokenPipeError):
                self._stdin.close()
        return self.process.wait(timeout)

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

    def _write(self, text: str) -> None:
        if self._closed:
            raise ExitedError(self.process.wait(), closed=True)
        status = self.process.poll()
        if status is not None:
            self._drop()
            raise ExitedError(status)
        try:
            self._stdin.write(text.encode("utf-8"))
            self._stdin.flush()
        except BrokenPipeError:
            self._drop()
            # The reader is gone; the program is ending, if it has not been reaped yet.
            try:
                status = self.process.wait(5)
            except subprocess.TimeoutExpired:
                raise InputSynthError("inputsynth closed its input and is still running") from None
            raise ExitedError(status) from None

    def _drop(self) -> None:
        # Nothing more can reach the program, and what it held went with it.
        self._held, self._implied = [], set()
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
        self._xy = (vx, vy)

    def mouse_down(self, which: Button = "left") -> None:
        """Presses a mouse button where the pointer is, and holds it until :meth:`mouse_up`."""
        plan = self._plan()
        plan.press(button(which))
        self._run(plan)

    def mouse_up(self, which: Button = "left") -> None:
        """Releases a mouse button where the pointer is."""
        plan = self._plan()
        plan.release(button(which))
        self._run(plan)

    def click(
        self, which: Button = "left", at: Optional[Tuple[Number, Number]] = None, count: int = 1
    ) -> None:
        """Clicks a button ``count`` times, after moving to ``at`` when it is given.

        The presses and releases are written at once, so that they arrive well within the
        system's double-click interval and applications see one click of count 2 or 3 (a
        double or triple click) rather than separate single clicks.
        """
        n = button(which)
        count = _integer(count, "click count", 1, _MANY)
        if at is not None:
            if not isinstance(at, (tuple, list)) or len(at) != 2:
                raise TypeError("at must be an (x, y) pair")
            (tx, vx), (ty, vy) = _number(at[0], "x"), _number(at[1], "y")
        plan = self._plan()
        if at is not None:
            plan.lines.append(f"m {tx} {ty}\n")
        for _ in range(count):
            plan.press(n)
            plan.release(n)
        self._run(plan)
        if at is not None:
            self._xy = (vx, vy)

    def double_click(
        self, which: Button = "left", at: Optional[Tuple[Number, Number]] = None
    ) -> None:
        """Double-clicks a button: :meth:`click` with a count of 2."""
        self.click(which, at, 2)

    def triple_click(
        self, which: Button = "left", at: Optional[Tuple[Number, Number]] = None
    ) -> None:
        """Triple-clicks a button: :meth:`click` with a count of 3."""
        self.click(which, at, 3)

    def drag(
        self,
        x: Number,
        y: Number,
        which: Button = "left",
        start: Optional[Tuple[Number, Number]] = None,
        steps: int = 1,
    ) -> None:
        """Drags from ``start`` (or from where the pointer is) to (x, y) with a button held.

        The button is pressed, the pointer moves in ``steps`` equal steps, and the button is
        released at (x, y). Only the left and right buttons make drag events; with the center
        button the moves are plain moves.
        """
        n = button(which)
        steps = _integer(steps, "steps", 1, _MANY)
        (tx, vx), (ty, vy) = _number(x, "x"), _number(y, "y")
        if start is not None:
            self.move(*start)
        x0, y0 = self._xy
        plan = self._plan()
        plan.press(n)
        for i in range(1, steps):
            px, py = x0 + (vx - x0) * i / steps, y0 + (vy - y0) * i / steps
            plan.lines.append(f"m {px!r} {py!r}\n")
        plan.lines.append(f"m {tx} {ty}\n")
        plan.release(n)
        self._run(plan)
        self._xy = (vx, vy)

    # Scrolling

    def scroll(self, dy: int) -> None:
        """Scrolls the vertical wheel by ``dy`` lines: positive scrolls up (the content moves
        down, as when the wheel turns away from the user), negative scrolls down. ``dy`` is a
        32-bit signed count."""
        self._write(f"w {_integer(dy, 'scroll delta', *_INT32)}\n")

    def hscroll(self, dx: int) -> None:
        """Scrolls the horizontal wheel by ``dx`` lines: positive scrolls right, negative
        scrolls left. ``dx`` lies within -2147483647..2147483647."""
        self._write(f"h {-_integer(dx, 'scroll delta', *_HSCROLL)}\n")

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

    def tap(self, key: Key) -> None:
        """Presses and releases a key. For caps lock, this toggles it."""
        stroke = resolve(key)
        plan = self._plan()
        plan.tap(stroke)
        self._run(plan)

    key = tap

    def hotkey(self, *keys: Key) -> None:
        """Presses ``keys`` in order, then releases them in reverse order: ``hotkey("cmd",
        "shift", "z")``. Every key is checked before anything is written."""
        if not keys:
            raise ValueError("hotkey needs at least one key")
        strokes = [resolve(k) for k in keys]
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
        strokes = [resolve(k) for k in keys]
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

    def type(self, text: str) -> None:
        """Types ``text``, one character at a time.

        Any Unicode text will do: spaces, line breaks (a line feed is typed as Return) and
        every script. The program types 250 characters a second at most, so a long text
        holds back the commands that follow it; :meth:`close` waits for the end. Typed text
        carries no modifiers, whatever keys are held. Text with lone surrogates raises
        ValueError; an empty text writes nothing.
        """
        if not isinstance(text, str):
            raise TypeError(f"text must be str, not {type(text).__name__}")
        if not text:
            return
        try:
            data = text.encode("utf-8")
        except UnicodeEncodeError:
            raise ValueError("text holds lone surrogates, which are not UTF-8") from None
        self._write("t " + base64.b64encode(data).decode("ascii") + "\n")
