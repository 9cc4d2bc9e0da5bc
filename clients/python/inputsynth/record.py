"""Start inputsynth-record, stop it, and read what it recorded as a list of actions.

    from inputsynth.record import start_recording, stop_recording

    recorder = start_recording("--no-moves")
    ...                                   # what happens on the display is recorded
    for action in stop_recording(recorder):
        print(action.kind, *action.args)  # move 100 200, click left, type Hello, sleep 0.25

A recording is a script of ``inputsynth-run``: :func:`read_actions` reads one from a file as well.
"""

from __future__ import annotations

import subprocess
from typing import IO, Any, List, NamedTuple, Optional, Tuple, Union

from inputsynth import InputSynthError, describe_status
from inputsynth.run import ScriptError, _keys

__all__ = ["Action", "start_recording", "stop_recording", "read_actions"]


class Action(NamedTuple):
    """One line of a script: the runner's word for it and its arguments, as numbers where
    they are numbers. ``key`` has each key of its combination as an argument of its own
    (``Action("key", ("ctrl", "c"))``); the buttons of clicks and presses are always named."""

    kind: str
    args: Tuple[Union[int, float, str], ...]


def start_recording(
    *options: str, program: str = "inputsynth-record", **popen: Any
) -> subprocess.Popen:
    """Starts the recorder with ``options`` (``"--no-moves"``, ``"--coalesce", "50"``, ...)
    and returns it once it records. Further keyword arguments go to :class:`subprocess.Popen`.
    Raises :class:`InputSynthError`, with the recorder's message, when it ends instead."""
    process = subprocess.Popen(
        [program, *options],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        **popen,
    )
    out: IO[bytes] = process.stdout  # type: ignore[assignment]
    # Its first line, a comment, comes once the recording has begun.
    if not out.readline():
        _, err = process.communicate()
        raise InputSynthError(
            f"{program} did not start recording: {describe_status(process.returncode)}: "
            f"{err.decode('utf-8', 'replace').strip()}"
        )
    return process


def stop_recording(process: subprocess.Popen, timeout: Optional[float] = None) -> List[Action]:
    """Stops a recorder that :func:`start_recording` started (by ending its input) and returns
    what it recorded. Raises :class:`InputSynthError` when it did not end well, as when it
    lost its display; what it wrote until then is in the exception's ``actions``."""
    out, err = process.communicate(timeout=timeout)
    actions = read_actions(out.decode("utf-8"))
    if process.returncode != 0:
        e = InputSynthError(
            f"the recorder ended badly: {describe_status(process.returncode)}: "
            f"{err.decode('utf-8', 'replace').strip()}"
        )
        e.actions = actions  # type: ignore[attr-defined]
        raise e
    return actions


def _number(text: str) -> Union[int, float]:
    try:
        return int(text, 10)
    except ValueError:
        return float(text)


_BUTTONED = ("click", "double-click", "triple-click", "mouse-down", "mouse-up")


def _action(word: str, rest: str) -> Action:
    if word == "type":
        return Action(word, (rest,))
    args = rest.split("#", 1)[0].split()
    if word in ("move", "scroll", "hscroll", "sleep"):
        return Action(word, tuple(_number(a) for a in args))
    if word in _BUTTONED:
        return Action(word, (args[0] if args else "left",))
    if word == "key" and len(args) == 1:
        return Action(word, tuple(_keys(args[0])))
    if word in ("key-down", "key-up") and len(args) == 1:
        return Action(word, (args[0],))
    raise ScriptError(f"cannot read {word!r} with {rest!r}")


def read_actions(script: str) -> List[Action]:
    """Returns the actions of a script's text, comments and blank lines left out. Raises
    ValueError for a line that is not one of the runner's actions."""
    actions = []
    for line in script.splitlines():
        stripped = line.rstrip("\r").lstrip(" \t")
        if not stripped or stripped.startswith("#"):
            continue
        word, _, rest = stripped.partition(" ")
        try:
            actions.append(_action(word, rest))
        except ValueError as e:
            raise ScriptError(f"{line!r}: {e}") from None
    return actions
