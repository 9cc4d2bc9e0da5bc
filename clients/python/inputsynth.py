"""Drive inputsynth from Python.

inputsynth reads commands on its standard input, one a line, and posts each as a synthetic
mouse, scroll or keyboard event. It never answers: a line it cannot use is skipped without a
word. This module starts the program, writes well-formed commands for it, and refuses on the
Python side every argument that the program would silently skip, so that a mistake raises
instead of doing nothing.

    from inputsynth import InputSynth

    with InputSynth() as synth:
        synth.move(400, 300)
        synth.click()
        with synth.hold("command"):
            synth.key("a")
        synth.type("Hello, world\\n")

Standard library only; one file, so that it can be copied next to the script that uses it.
"""

from __future__ import annotations

import base64
import contextlib
import math
import signal
import subprocess
import unicodedata
from typing import IO, Any, Dict, Iterator, Optional, Tuple, Union

__all__ = [
    "InputSynth",
    "InputSynthError",
    "ExitedError",
    "KEYS",
    "ALIASES",
    "BUTTONS",
    "LEFT",
    "CENTER",
    "RIGHT",
    "keycode",
    "button",
    "describe_status",
]

#: macOS virtual key codes by key name. The names are those of the platform's ``kVK_`` constants
#: without their prefix, and name physical key positions (of a US keyboard where the layout
#: matters): the key ``"A"`` is the one that types "a" on a US layout, whatever the layout in use
#: makes of it. Look names up with :func:`keycode`, which ignores case, ``_``, ``-`` and spaces.
KEYS: Dict[str, int] = {
    # Letters
    "A": 0, "B": 11, "C": 8, "D": 2, "E": 14, "F": 3, "G": 5, "H": 4, "I": 34,
    "J": 38, "K": 40, "L": 37, "M": 46, "N": 45, "O": 31, "P": 35, "Q": 12, "R": 15,
    "S": 1, "T": 17, "U": 32, "V": 9, "W": 13, "X": 7, "Y": 16, "Z": 6,
    # Digits of the main block
    "0": 29, "1": 18, "2": 19, "3": 20, "4": 21, "5": 23, "6": 22, "7": 26, "8": 28, "9": 25,
    # Punctuation
    "Minus": 27, "Equal": 24, "LeftBracket": 33, "RightBracket": 30, "Backslash": 42,
    "Semicolon": 41, "Quote": 39, "Grave": 50, "Comma": 43, "Period": 47, "Slash": 44,
    # Whitespace and editing
    "Return": 36, "Tab": 48, "Space": 49, "Delete": 51, "ForwardDelete": 117, "Escape": 53,
    "Help": 114, "Home": 115, "End": 119, "PageUp": 116, "PageDown": 121,
    # Modifiers
    "Command": 55, "RightCommand": 54, "Shift": 56, "RightShift": 60, "Option": 58,
    "RightOption": 61, "Control": 59, "RightControl": 62, "CapsLock": 57, "Function": 63,
    # Arrows
    "LeftArrow": 123, "RightArrow": 124, "DownArrow": 125, "UpArrow": 126,
    # Function keys
    "F1": 122, "F2": 120, "F3": 99, "F4": 118, "F5": 96, "F6": 97, "F7": 98, "F8": 100,
    "F9": 101, "F10": 109, "F11": 103, "F12": 111, "F13": 105, "F14": 107, "F15": 113,
    "F16": 106, "F17": 64, "F18": 79, "F19": 80, "F20": 90,
    # Keypad
    "Keypad0": 82, "Keypad1": 83, "Keypad2": 84, "Keypad3": 85, "Keypad4": 86,
    "Keypad5": 87, "Keypad6": 88, "Keypad7": 89, "Keypad8": 91, "Keypad9": 92,
    "KeypadDecimal": 65, "KeypadMultiply": 67, "KeypadPlus": 69, "KeypadClear": 71,
    "KeypadDivide": 75, "KeypadEnter": 76, "KeypadMinus": 78, "KeypadEquals": 81,
    # Sound
    "VolumeUp": 72, "VolumeDown": 73, "Mute": 74,
    # ISO and JIS keyboards
    "ISO_Section": 10, "JIS_Yen": 93, "JIS_Underscore": 94, "JIS_KeypadComma": 95,
    "JIS_Eisu": 102, "JIS_Kana": 104,
}

#: Other names for some keys: the short and the PC names that scripts tend to use.
ALIASES: Dict[str, str] = {
    "Enter": "Return",
    "Backspace": "Delete",
    "Esc": "Escape",
    "Cmd": "Command",
    "RightCmd": "RightCommand",
    "Opt": "Option",
    "Alt": "Option",
    "RightOpt": "RightOption",
    "RightAlt": "RightOption",
    "Ctrl": "Control",
    "RightCtrl": "RightControl",
    "Fn": "Function",
    "Left": "LeftArrow",
    "Right": "RightArrow",
    "Down": "DownArrow",
    "Up": "UpArrow",
}


def _fold(name: str) -> str:
    if len(name) == 1:
        return name.lower()
    folded = "".join(c for c in name.lower() if c not in "_- ")
    # The platform's own constant names are accepted as they are written: kVK_ANSI_A.
    if folded.startswith("kvk"):
        folded = folded[3:]
        if folded.startswith("ansi"):
            folded = folded[4:]
    return folded


_BY_NAME: Dict[str, int] = {_fold(n): c for n, c in KEYS.items()}
_BY_NAME.update({_fold(a): KEYS[n] for a, n in ALIASES.items()})

#: Button numbers of the protocol (not the platform's own numbering, in which 1 is right).
LEFT = 0
CENTER = 1
RIGHT = 2
BUTTONS: Dict[str, int] = {"left": LEFT, "center": CENTER, "middle": CENTER, "right": RIGHT}

# The program treats each of these key codes as a modifier: a press or release changes the
# flags that later events carry. Caps lock toggles on each press instead.
_CAPS_LOCK = 57

_INT64 = (-(2**63), 2**63 - 1)
_INT32 = (-(2**31), 2**31 - 1)

Key = Union[str, int]
Button = Union[str, int]
Number = Union[int, float]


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


def keycode(key: Key) -> int:
    """Returns the macOS virtual key code of ``key``.

    ``key`` is a code (an int from 0 to 65535) or a name from :data:`KEYS` or
    :data:`ALIASES`, in any case and with or without ``_``, ``-`` and spaces (``"PageUp"``,
    ``"page-up"``, ``"kVK_PageUp"``). Raises ValueError for an unknown name or a code out of
    range, TypeError for anything else.
    """
    if isinstance(key, str):
        code = _BY_NAME.get(_fold(key))
        if code is None:
            raise ValueError(f"unknown key name {key!r}")
        return code
    return _integer(key, "key code", 0, 65535)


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


class InputSynth:
    """A running inputsynth process, and the commands it can be given.

    The program is started at once; every method writes its commands and flushes them, and
    the program handles each line as soon as it arrives. Nothing comes back: the methods
    return once the commands are written, not once their events have been posted (typed text
    takes 4 ms a character). :meth:`close` ends the input and waits until every command has
    been handled and the program has exited. Used as a context manager, the instance is
    closed when the block ends.

    A method whose arguments the program would skip raises ValueError (or TypeError) and
    writes nothing. Writing to a program that has exited raises :class:`ExitedError`.
    """

    def __init__(self, path: str = "inputsynth", **popen: Any) -> None:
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

    # Lifecycle

    def close(self, timeout: Optional[float] = None) -> int:
        """Ends the program's input, waits for it to exit and returns its exit status.

        The program exits once it has handled every command written before, typing included.
        Closing twice returns the same status. ``timeout`` (seconds) bounds the wait, as in
        :meth:`subprocess.Popen.wait`.
        """
        if not self._closed:
            self._closed = True
            try:
                self._stdin.close()
            except BrokenPipeError:
                pass
        return self.process.wait(timeout)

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

    def send(self, *tokens: str) -> None:
        """Writes one command line made of ``tokens``, joined by single spaces.

        Use this for commands the methods do not cover. Raises ValueError for a token that
        would not arrive as one token (empty, or holding a space or a line feed, or joining
        the space next to it into one character), since the program would read the line
        differently or skip it.
        """
        if not tokens:
            raise ValueError("a command needs at least one token")
        n = len(tokens)
        line = " ".join(_token(t, i == 0, i == n - 1) for i, t in enumerate(tokens))
        self._write(line + "\n")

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
        # Nothing more can reach the program; what is left in the buffer is discarded.
        with contextlib.suppress(OSError, ValueError):
            self._stdin.close()

    # Pointer

    def move(self, x: Number, y: Number) -> None:
        """Moves the pointer to (x, y) in global display coordinates; a drag while the left or
        right button is held. Coordinates go out exactly, neither rounded nor clamped."""
        (tx, vx), (ty, vy) = _number(x, "x"), _number(y, "y")
        self._write(f"m {tx} {ty}\n")
        self._xy = (vx, vy)

    def press(self, which: Button = LEFT) -> None:
        """Presses a mouse button at the pointer's last commanded position."""
        self._write(f"d {button(which)}\n")

    def release(self, which: Button = LEFT) -> None:
        """Releases a mouse button at the pointer's last commanded position."""
        self._write(f"u {button(which)}\n")

    def click(self, which: Button = LEFT, at: Optional[Tuple[Number, Number]] = None) -> None:
        """Presses and releases a button, after moving to ``at`` when it is given.

        Every click stands alone: the program marks no click counts, so two clicks in a row
        are two single clicks to applications that look at the count.
        """
        n = button(which)
        if at is not None:
            self.move(*at)
        self._write(f"d {n}\nu {n}\n")

    def drag(
        self,
        x: Number,
        y: Number,
        which: Button = LEFT,
        start: Optional[Tuple[Number, Number]] = None,
        steps: int = 1,
    ) -> None:
        """Drags from ``start`` (or from where the pointer is) to (x, y) with a button held.

        The button is pressed, the pointer moves in ``steps`` equal steps, and the button is
        released at (x, y). Only the left and right buttons make drag events; with the center
        button the moves are plain moves.
        """
        n = button(which)
        steps = _integer(steps, "steps", 1, 1 << 20)
        (tx, vx), (ty, vy) = _number(x, "x"), _number(y, "y")
        if start is not None:
            self.move(*start)
        x0, y0 = self._xy
        lines = [f"d {n}\n"]
        for i in range(1, steps):
            px, py = x0 + (vx - x0) * i / steps, y0 + (vy - y0) * i / steps
            lines.append(f"m {px!r} {py!r}\n")
        lines.append(f"m {tx} {ty}\nu {n}\n")
        self._write("".join(lines))
        self._xy = (vx, vy)

    # Scrolling

    def scroll(self, lines: int) -> None:
        """Scrolls the vertical wheel by ``lines`` (a 32-bit signed count; its sign says the
        direction as the platform reads it)."""
        self._write(f"w {_integer(lines, 'scroll delta', *_INT32)}\n")

    def hscroll(self, lines: int) -> None:
        """Scrolls the horizontal wheel by ``lines`` (a 32-bit signed count)."""
        self._write(f"h {_integer(lines, 'scroll delta', *_INT32)}\n")

    # Keys

    def key_down(self, key: Key) -> None:
        """Presses a key, given by name or code (see :func:`keycode`). A modifier key stays
        applied to every later mouse and key event until it is released."""
        self._write(f"k {keycode(key)} 1\n")

    def key_up(self, key: Key) -> None:
        """Releases a key, given by name or code. Releasing either key of a modifier pair
        (Shift and RightShift, say) clears that modifier."""
        self._write(f"k {keycode(key)} 0\n")

    def key(self, key: Key) -> None:
        """Presses and releases a key. For caps lock, this toggles it."""
        code = keycode(key)
        self._write(f"k {code} 1\nk {code} 0\n")

    @contextlib.contextmanager
    def hold(self, *modifiers: Key) -> Iterator["InputSynth"]:
        """Holds keys down for the length of a ``with`` block.

        The keys are pressed in order when the block starts and released in reverse order
        when it ends, also when the block raises. Every name is checked before anything is
        pressed. Caps lock is refused: it toggles on a press and its release would not undo
        that. Holding a modifier that an enclosing block already holds releases it early,
        since the program tracks each modifier as a single flag.
        """
        codes = [keycode(m) for m in modifiers]
        if _CAPS_LOCK in codes:
            raise ValueError("caps lock toggles and cannot be held; use key('CapsLock')")
        pressed = []
        try:
            for code in codes:
                self.key_down(code)
                pressed.append(code)
            yield self
        except BaseException:
            # The block's own error is the one to see; a release that fails because the
            # program has gone adds nothing to it.
            with contextlib.suppress(InputSynthError):
                self._release(pressed)
            raise
        self._release(pressed)

    def _release(self, codes: "list[int]") -> None:
        while codes:
            self.key_up(codes.pop())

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
