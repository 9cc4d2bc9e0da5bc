"""The Python client and its script runner against the built program, observed through the
trace on descriptor 3.

Run by CTest with INPUTSYNTH_BIN naming the program; the client is imported from
clients/python of this tree unless INPUTSYNTH_CLIENT_DIR names another directory.
"""

import base64
import io
import json
import os
import re
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from pytestkit import BIN, HERE, traced, untimed

sys.path.insert(
    0, os.environ.get("INPUTSYNTH_CLIENT_DIR", os.path.join(HERE, "..", "clients", "python"))
)

import inputsynth  # noqa: E402
from inputsynth import ExitedError, InputSynth  # noqa: E402
from inputsynth import run as runner  # noqa: E402

# The program must not reach a real desktop from here, whatever display the caller has.
os.environ.pop("DISPLAY", None)
START = ["source state=1", "trust prompt=1"]


class Traced:
    """The client on the program, with a pipe as the program's descriptor 3. The trace is
    drained as it comes, so that a long one cannot stall the program."""

    def __init__(self, path=BIN):
        r, w = os.pipe()
        # The pipe ends are not inherited; only the copy made at 3 in the child is.
        self.synth = InputSynth(path, preexec_fn=lambda: os.dup2(w, 3), close_fds=False)
        os.close(w)
        self.chunks = []
        self.reader = threading.Thread(target=self._drain, args=(r,), daemon=True)
        self.reader.start()

    def _drain(self, r):
        with os.fdopen(r, "rb") as f:
            for chunk in iter(lambda: f.read1(65536), b""):
                self.chunks.append(chunk)

    def finish(self):
        """Closes the client; returns the exit status and the timed trace lines."""
        status = self.synth.close(timeout=30)
        self.reader.join(30)
        return status, b"".join(self.chunks).decode().splitlines()


def script(d, body):
    """A stand-in for the program: a shell script in directory d; returns its path."""
    path = os.path.join(d, "program")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, stat.S_IRWXU)
    return path


def bare(lines):
    """The trace lines without their time, and mouse lines without the click count, which
    clicks_of() reads on its own, so that the shared table needs no count in its lines."""
    return untimed(lines, clicks=False)


PRESSES = {"1", "2", "3", "4", "25", "26"}


def clicks_of(lines):
    """The click counts of the presses and releases in the trace, or None when the trace
    carries no counts."""
    found = [re.search(r"^mouse type=(\d+) .* clicks=(\S+)", line) for line in lines]
    if not any(found):
        return None
    return [int(f.group(2)) for f in found if f and f.group(1) in PRESSES]


def teed(d):
    """A program that logs the protocol lines it is given to its own path + ".log" and hands
    them on to the build; returns its path."""
    return script(d, f'tee "$0.log" | exec "{BIN}"')


def logged(program):
    """The lines teed() logged, carriage returns inside them kept."""
    with open(program + ".log", encoding="utf-8", newline="") as f:
        return f.read().split("\n")[:-1]


with open(os.path.join(HERE, "client_cases.json"), encoding="utf-8") as f:
    CASES = json.load(f)


def call(synth, op):
    """Calls one operation of the shared table on the client."""
    name, *args = op
    kwargs = args.pop() if args and isinstance(args[-1], dict) else {}
    return getattr(synth, name)(*args, **kwargs)


def key(code, down, text="-", flags="0x0", kind=None):
    if kind is None:
        kind = 10 if down else 11
    return f"key type={kind} code={code} down={int(down)} text={text} flags={flags} tap=0"


def typed(units):
    return [
        key(0, True, units, "unset"),
        key(0, False, units, "unset"),
    ]


def mouse(kind, x, y, button=0, flags="0x0"):
    """A mouse line as bare() leaves it: without its click count."""
    return f"mouse type={kind} x={x} y={y} button={button} flags={flags} tap=0"


class Commands(unittest.TestCase):
    def run_client(self, body):
        t = Traced()
        body(t.synth)
        status, trace = t.finish()
        self.assertEqual(status, 0)
        self.assertEqual(bare(trace[:2]), START)
        return bare(trace[2:])

    def test_every_command_reaches_the_trace_as_written(self):
        def body(s):
            s.move(100, 200.5)
            s.click()
            s.click("right", at=(-3.25, 1e300))
            s.mouse_down("center")
            s.mouse_up("middle")
            s.drag(30, 40, start=(10, 20), steps=2)
            s.drag(0, 0, "right")
            s.scroll(3)
            s.scroll(-2147483648)
            s.hscroll(-2)
            s.key("Escape")
            s.key(122)
            s.key_down("shift")
            s.key_up("RightShift")
            s.type("a\u00e9\n\U0001F600e\u0301")
            s.move(10**400, -(10**400))
            self.assertEqual(s.position, (float("inf"), float("-inf")))
            s.send("m", "7", "8")

        want = [
            mouse(5, 100, 200.5),
            mouse(1, 100, 200.5),
            mouse(2, 100, 200.5),
            mouse(5, -3.25, "1.0000000000000001e+300"),
            mouse(3, -3.25, "1.0000000000000001e+300", 1),
            mouse(4, -3.25, "1.0000000000000001e+300", 1),
            mouse(25, -3.25, "1.0000000000000001e+300", 2),
            mouse(26, -3.25, "1.0000000000000001e+300", 2),
            mouse(5, 10, 20),
            mouse(1, 10, 20),
            mouse(6, 20, 30),
            mouse(6, 30, 40),
            mouse(2, 30, 40),
            mouse(3, 30, 40, 1),
            mouse(7, 0, 0, 1),
            mouse(4, 0, 0, 1),
            "scroll type=22 unit=1 wheels=1 d1=3 d2=0 d3=0 flags=unset tap=0",
            "scroll type=22 unit=1 wheels=1 d1=-2147483648 d2=0 d3=0 flags=unset tap=0",
            "scroll type=22 unit=1 wheels=2 d1=0 d2=2 d3=0 flags=unset tap=0",
            key(53, True),
            key(53, False),
            key(122, True),
            key(122, False),
            key(56, True, flags="0x20000", kind=12),
            key(60, False, flags="0x0", kind=12),
            *typed("0061"),
            *typed("00e9"),
            key(36, True, flags="unset"),
            key(36, False, flags="unset"),
            *typed("d83d,de00"),
            *typed("0065,0301"),
            mouse(5, "inf", "-inf"),
            mouse(5, 7, 8),
            # Shift itself was never released: closing does it.
            key(56, False, flags="0x0", kind=12),
        ]
        self.assertEqual(self.run_client(body), want)

    def test_keys_by_name_and_alias(self):
        cases = {
            "A": 0, "z": 6, "0": 29, "9": 25, "Return": 36, "enter": 36, "Tab": 48,
            "Space": 49, "Delete": 117, "backspace": 51, "kVK_Delete": 51, "ForwardDelete": 117,
            "Escape": 53, "del": 117, "insert": 114, "pgup": 116, "PgDn": 121, "super": 55,
            "win": 55, "meta": 55, "!": 18, "~": 50, " ": 49,
            "Command": 55, "cmd": 55, "RightOption": 61, "right-alt": 61, "Control": 59,
            "Function": 63, "LeftArrow": 123, "up": 126, "F1": 122, "f13": 105, "F20": 90,
            "Keypad0": 82, "keypad_9": 92, "KeypadEnter": 76, "KeypadEquals": 81,
            "kVK_ANSI_KeypadDecimal": 65, "kVK_JIS_Kana": 104, "iso-section": 10,
        }
        for name, code in cases.items():
            with self.subTest(name=name):
                self.assertEqual(inputsynth.keycode(name), code)
        # Through the program too: the codes arrive as they were looked up.
        got = self.run_client(lambda s: [s.key_down(n) for n in ("F20", "keypad9", "Help")])
        self.assertEqual(
            got,
            [key(90, True), key(92, True), key(114, True)]
            + [key(114, False), key(92, False), key(90, False)],
        )

    def test_hold_applies_modifiers_to_the_block_only(self):
        def body(s):
            with s.hold("command", "shift") as held:
                self.assertIs(held, s)
                s.key("s")
                s.click()
            s.key("s")

        want = [
            key(55, True, flags="0x100000", kind=12),
            key(56, True, flags="0x120000", kind=12),
            key(1, True, flags="0x120000"),
            key(1, False, flags="0x120000"),
            mouse(1, 0, 0, flags="0x120000"),
            mouse(2, 0, 0, flags="0x120000"),
            key(56, False, flags="0x100000", kind=12),
            key(55, False, flags="0x0", kind=12),
            key(1, True),
            key(1, False),
        ]
        self.assertEqual(self.run_client(body), want)

    def test_hold_releases_when_the_block_raises(self):
        class Boom(Exception):
            pass

        def body(s):
            with self.assertRaises(Boom):
                with s.hold("control", "option"):
                    s.key("c")
                    raise Boom()
            s.click()

        got = self.run_client(body)
        self.assertEqual(
            got[-4:],
            [
                key(58, False, flags="0x40000", kind=12),
                key(59, False, flags="0x0", kind=12),
                mouse(1, 0, 0),
                mouse(2, 0, 0),
            ],
        )

    def test_hold_checks_every_key_before_pressing_any(self):
        def body(s):
            for bad in (("shift", "hyper"), ("shift", "CapsLock"), ("shift", 70000)):
                with self.subTest(keys=bad), self.assertRaises(ValueError):
                    with s.hold(*bad):
                        self.fail("the block ran")

        self.assertEqual(self.run_client(body), [])

    def test_arguments_the_program_would_skip_are_refused(self):
        cases = [
            (ValueError, lambda s: s.key(65536)),
            (ValueError, lambda s: s.key_down(-1)),
            (ValueError, lambda s: s.key_up("Hyper")),
            (TypeError, lambda s: s.key(1.0)),
            (TypeError, lambda s: s.key(True)),
            (TypeError, lambda s: s.mouse_down(2)),
            (TypeError, lambda s: s.mouse_up(inputsynth.BUTTONS["left"])),
            (ValueError, lambda s: s.click("forward")),
            (ValueError, lambda s: s.scroll(2**31)),
            (ValueError, lambda s: s.hscroll(-(2**31) - 1)),
            (TypeError, lambda s: s.scroll(1.5)),
            (TypeError, lambda s: s.move("10", 20)),
            (TypeError, lambda s: s.move(10, None)),
            (TypeError, lambda s: s.move(False, 1)),
            (ValueError, lambda s: s.drag(1, 1, steps=0)),
            (TypeError, lambda s: s.drag(1, 1, button=3)),
            (ValueError, lambda s: s.type("abc", interval=float("inf"))),
            (TypeError, lambda s: s.type("abc", interval="1")),
            (ValueError, lambda s: s.type("\ud800")),
            (TypeError, lambda s: s.type(b"hi")),
            (ValueError, lambda s: s.send()),
            (ValueError, lambda s: s.send("m", "1 2", "3")),
            (ValueError, lambda s: s.send("m", "1\n", "3")),
            (ValueError, lambda s: s.send("m", "", "3")),
            (ValueError, lambda s: s.send("m", "1", "2\r")),
            (ValueError, lambda s: s.send("t", "\u0301x")),
            (ValueError, lambda s: s.send("t", "\u200dx")),
            (ValueError, lambda s: s.send("\u0600", "x")),
            (TypeError, lambda s: s.send("m", 1, 2)),
        ]

        def body(s):
            for i, (error, call) in enumerate(cases):
                with self.subTest(case=i), self.assertRaises(error):
                    call(s)
            # Empty text is no command at all.
            s.type("")

        self.assertEqual(self.run_client(body), [])

    def test_tokens_the_program_keeps_whole_are_accepted(self):
        # A carriage return inside a token and a mark that does not follow the separator are
        # ordinary token characters; the program skips these lines for their content alone.
        def body(s):
            s.send("m", "1\r", "2")
            s.send("m", "e\u0301", "2")
            s.send("m", "3", "4")

        self.assertEqual(self.run_client(body), [mouse(5, 3, 4)])

    def test_numbers_go_out_as_their_values(self):
        # A subclass may print as something else than its value: the value is what counts.
        import enum

        class Pos(enum.IntEnum):
            X = 5

        class Px(int):
            def __str__(self):
                return f"{int(self)}px"

            __repr__ = __format__ = lambda self, *a: "px"

        class Half(float):
            def __repr__(self):
                return "half"

            __str__ = __format__ = __repr__

        with tempfile.TemporaryDirectory() as d:
            program = teed(d)
            t = Traced(program)
            t.synth.move(Pos.X, Px(0))
            t.synth.move(Half(0.5), 2)
            t.synth.tap(Pos.X)
            t.synth.scroll(Px(3))
            self.assertEqual(t.finish()[0], 0)
            self.assertEqual(logged(program), ["m 5 0", "m 0.5 2", "k 5 1", "k 5 0", "w 3"])

    def test_keys_without_a_macos_code_are_refused_with_a_hint(self):
        for name, hint in (("PrintScreen", "F13"), ("prtsc", "F13"), ("Scroll_Lock", "F14"),
                           ("pause", "F15"), ("Break", "F15"), ("apps", "Menu"),
                           ("ctrl+c", "hotkey")):
            with self.subTest(name=name):
                with self.assertRaisesRegex(ValueError, hint):
                    inputsynth.keycode(name)

    def test_characters_as_the_client_counts_them(self):
        cases = [
            ("abc", ["a", "b", "c"]),
            ("e\u0301\u0302x", ["e\u0301\u0302", "x"]),
            ("a\r\nb\n", ["a", "\r\n", "b", "\n"]),
            ("\n\u0301", ["\n", "\u0301"]),
            ("\U0001F1E9\U0001F1EA\U0001F1EB", ["\U0001F1E9\U0001F1EA", "\U0001F1EB"]),
            ("\U0001F44D\U0001F3FD!", ["\U0001F44D\U0001F3FD", "!"]),
            ("\u0600x", ["\u0600x"]),
            ("\u1000\u102b", ["\u1000", "\u102b"]),
            # More than the program's one character: the count errs long, never short.
            ("\U0001F468\u200d\U0001F469", ["\U0001F468\u200d", "\U0001F469"]),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(inputsynth.characters(text), want)
        # Five pauses (none after the line feed), and posting for all six.
        self.assertAlmostEqual(inputsynth.typing_time("ab\ncd\r\n"),
                               5 * inputsynth.PAUSE + 6 * inputsynth.POSTING)


class Lifecycle(unittest.TestCase):
    def test_close_waits_until_the_typing_is_done(self):
        t = Traced()
        t.synth.type("abc")
        status, trace = t.finish()
        self.assertEqual(status, 0)
        self.assertEqual(t.synth.close(), 0)
        times = [int(line.rsplit("t=", 1)[1]) for line in trace[2:]]
        self.assertEqual(len(times), 6)
        # Two pauses of 4000 us lie between the first key and the last.
        self.assertGreaterEqual(times[-1] - times[0], 8000)

    def test_type_returns_once_the_text_has_been_typed(self):
        t = Traced()
        begin = time.monotonic()
        t.synth.type("abcdefghij")
        typed = time.monotonic() - begin
        t.synth.type("klmnopqrst", wait=False)
        queued = time.monotonic() - begin - typed
        t.synth.wait()
        waited = time.monotonic() - begin
        status, trace = t.finish()
        self.assertEqual(status, 0)
        # Ten pauses of 4 ms for each text; writing alone takes no time at all.
        self.assertGreaterEqual(typed, 0.04)
        self.assertLess(queued, typed)
        self.assertGreaterEqual(waited, 0.08)

    def test_an_interval_spaces_the_characters(self):
        with tempfile.TemporaryDirectory() as d:
            program = teed(d)
            t = Traced(program)
            begin = time.monotonic()
            t.synth.type("ab\u0301c", interval=0.05)
            took = time.monotonic() - begin
            status, trace = t.finish()
            self.assertEqual(status, 0)
            # One line a character, each written 50 ms after the one before at the earliest.
            self.assertEqual(logged(program), ["t YQ==", "t YsyB", "t Yw=="])
            self.assertGreaterEqual(took, 0.1)
            self.assertEqual(len([line for line in trace if "type=10" in line]), 3)

    def test_move_rel_needs_a_first_move(self):
        s = InputSynth(BIN)
        with self.assertRaisesRegex(ValueError, "move\\(\\) to a point first"):
            s.move_rel(1, 1)
        s.click(at=(10, 20))
        s.move_rel(-1, 2.5)
        self.assertEqual(s.position, (9, 22.5))
        self.assertEqual(s.close(), 0)

    def test_context_manager_closes_also_when_the_block_raises(self):
        with self.assertRaises(KeyError):
            with InputSynth(BIN) as s:
                raise KeyError("x")
        self.assertEqual(s.process.returncode, 0)
        with InputSynth(BIN) as s:
            s.move(1, 2)
        self.assertEqual(s.process.returncode, 0)

    def test_writing_after_close_names_the_status(self):
        s = InputSynth(BIN)
        self.assertEqual(s.close(), 0)
        with self.assertRaisesRegex(ExitedError, "closed.*status 0") as caught:
            s.move(1, 1)
        self.assertEqual(caught.exception.status, 0)

    def test_writing_to_an_exited_program_names_its_status(self):
        with tempfile.TemporaryDirectory() as d:
            path = script(d, "exit 3")
            s = InputSynth(path)
            s.process.wait()
            with self.assertRaisesRegex(ExitedError, "exited with status 3") as caught:
                s.key("a")
            self.assertEqual(caught.exception.status, 3)
            # The block's error stays the one raised out of a context manager.
            with self.assertRaises(ExitedError):
                with InputSynth(path) as s2:
                    s2.process.wait()
                    s2.click()

    def test_a_killed_program_is_reported_with_its_signal(self):
        s = InputSynth(BIN)
        s.move(1, 1)
        s.process.send_signal(signal.SIGKILL)
        s.process.wait()
        with self.assertRaisesRegex(ExitedError, r"killed by signal 9 \(SIGKILL\)") as caught:
            s.type("late")
        self.assertEqual(caught.exception.status, -9)

    def test_a_program_that_dies_inside_hold(self):
        class Boom(Exception):
            pass

        # The block's own error is the one that comes out; without one, the failed release is.
        for error, end in ((Boom, Boom), (ExitedError, None)):
            with self.subTest(error=error.__name__):
                s = InputSynth(BIN)
                with self.assertRaises(error):
                    with s.hold("shift"):
                        s.process.kill()
                        s.process.wait()
                        if end:
                            raise end()

    def test_a_broken_pipe_is_reported_as_an_exit(self):
        # The program closes its input but has not exited yet when the write fails: the
        # client learns of it through the pipe and waits for the status.
        with tempfile.TemporaryDirectory() as d:
            path = script(d, "exec 0<&-; echo closed; sleep 0.3; exit 5")
            s = InputSynth(path, stdout=subprocess.PIPE)
            self.assertEqual(s.process.stdout.readline(), b"closed\n")
            self.assertIsNone(s.process.poll())
            with self.assertRaisesRegex(ExitedError, "exited with status 5"):
                s.move(1, 1)
            s.process.stdout.close()

    def test_nonzero_exit_fails_the_context_manager(self):
        with tempfile.TemporaryDirectory() as d:
            path = script(d, "cat >/dev/null; exit 4")
            with self.assertRaisesRegex(ExitedError, "status 4"):
                with InputSynth(path) as s:
                    s.move(1, 1)

    def test_stdin_cannot_be_replaced(self):
        with self.assertRaises(TypeError):
            InputSynth(BIN, stdin=None)

class SharedTable(unittest.TestCase):
    """The operations both clients share, from tests/client_cases.json."""

    def test_each_operation_writes_its_lines_and_posts_its_events(self):
        for case in CASES["cases"]:
            with self.subTest(case=case["name"]), tempfile.TemporaryDirectory() as d:
                program = teed(d)
                t = Traced(program)
                for op in case["calls"]:
                    call(t.synth, op)
                status, trace = t.finish()
                self.assertEqual(status, 0)
                self.assertEqual(logged(program), case["lines"])
                self.assertEqual(bare(trace[:2]), START)
                self.assertEqual(bare(trace[2:]), case["events"])
                counts = clicks_of(trace)
                if counts is not None and "clicks" in case:
                    self.assertEqual(counts, case["clicks"])

    def test_refused_calls_raise_and_write_nothing(self):
        errors = {"value": ValueError, "type": TypeError}
        with tempfile.TemporaryDirectory() as d:
            program = teed(d)
            t = Traced(program)
            for case in CASES["refused"]:
                with self.subTest(call=case["call"]):
                    with self.assertRaises(errors[case["error"]]) as caught:
                        call(t.synth, case["call"])
                    # The message says why.
                    self.assertTrue(str(caught.exception))
                    self.assertEqual(t.synth.held, [])
            status, trace = t.finish()
            self.assertEqual(status, 0)
            with open(program + ".log", encoding="utf-8") as f:
                self.assertEqual(f.read(), "")
            self.assertEqual(bare(trace), START)


def run_python(code, *args, stdin=None):
    """Runs Python code with the client importable and descriptor 3 on a file; returns the
    completed process and the trace, times included."""
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(inputsynth.__file__)))
    return traced([sys.executable, *code, *args], env, stdin)


def writing(pid):
    """Waits until process pid is blocked writing to a pipe; True once it is, False where the
    system does not say (then after a fifth of a second)."""
    for _ in range(1000):
        try:
            with open(f"/proc/{pid}/wchan") as f:
                where = f.read()
        except OSError:
            where = "0"
        if "pipe_write" in where:
            return True
        if where == "0":
            time.sleep(0.2)
            return False
        time.sleep(0.01)
    return False


def signalled(code, sig, how="pid", blocked=False):
    """Runs Python code that holds keys and says "held" on standard output, sends it sig
    (to its process, or to its process group as a terminal's Ctrl-C does; with blocked, once
    it is blocked writing to the program), and returns its exit status, its standard error and
    the trace."""
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(inputsynth.__file__)))
    with tempfile.TemporaryFile() as trace:
        fd = trace.fileno()
        child = subprocess.Popen(
            [sys.executable, "-c", code], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=lambda: (
                os.dup2(fd, 3) if fd != 3 else os.set_inheritable(3, True), os.setpgrp()
            ),
            close_fds=False,
        )
        self_check = child.stdout.readline()
        assert self_check == b"held\n", self_check
        if blocked:
            writing(child.pid)
        if how == "group":
            os.killpg(child.pid, sig)
        else:
            child.send_signal(sig)
        err = child.stderr.read().decode()
        child.wait(30)
        child.stdout.close()
        child.stderr.close()
        # The program finishes on its own once its input has ended.
        for _ in range(300):
            trace.seek(0)
            lines = trace.read().decode().splitlines()
            if len(lines) >= 8:
                break
            time.sleep(0.01)
        return child.returncode, err, lines


HOLDING = (
    "import sys, time\n"
    "from inputsynth import InputSynth\n"
    f"s = InputSynth({BIN!r}, pass_fds=(3,))\n"
    "s.mouse_down()\n"
    "with s.hold('shift'):\n"
    "    s.key_down('a')\n"
    "    print('held', flush=True)\n"
    "    time.sleep(30)\n"
)


class NothingLeftHeld(unittest.TestCase):
    def test_released_when_a_signal_ends_the_script(self):
        # Released last pressed first, and the script ends as the signal would end it.
        want = [key(0, False, flags="0x20000"), key(56, False, kind=12), mouse(2, 0, 0)]
        # KeyboardInterrupt unwinds through the with block, which lets its shift go first.
        unwound = [key(56, False, kind=12), key(0, False), mouse(2, 0, 0)]
        for sig, how, status in (
            (signal.SIGTERM, "pid", -signal.SIGTERM),
            (signal.SIGHUP, "pid", -signal.SIGHUP),
            (signal.SIGINT, "pid", -signal.SIGINT),
            # Ctrl-C at a terminal signals the whole group; the program is not in it.
            (signal.SIGINT, "group", -signal.SIGINT),
        ):
            with self.subTest(signal=sig.name, to=how):
                got, err, trace = signalled(HOLDING, sig, how)
                self.assertEqual(got, status, err)
                self.assertEqual(bare(trace[2:])[-3:], unwound if sig == signal.SIGINT else want)

    def test_a_signal_while_a_line_is_written_waits_for_its_end(self):
        # The program is typing when the signal comes, and a line too long for the pipe is
        # being written: the release follows that line whole, and the script still ends.
        with tempfile.TemporaryDirectory() as d:
            program = teed(d)
            code = (
                "from inputsynth import InputSynth\n"
                f"s = InputSynth({program!r}, pass_fds=(3,))\n"
                "s.key_down('shift')\n"
                "s.type('a' * 30, wait=False)\n"
                "print('held', flush=True)\n"
                "s.send('x' * 300000)\n"
                "import time; time.sleep(30)\n"
            )
            got, err, trace = signalled(code, signal.SIGTERM, blocked=True)
            self.assertEqual(got, -signal.SIGTERM, err)
            # The program ends on its own once it has read its input to the end.
            for _ in range(500):
                if len(logged(program)) == 4:
                    break
                time.sleep(0.01)
            self.assertEqual(logged(program)[2:], ["x" * 300000, "k 56 0"])

    def test_an_error_in_the_with_block_releases_everything(self):
        t = Traced()
        with self.assertRaises(KeyError):
            with t.synth as s:
                s.key_down("cmd")
                s.mouse_down()
                with s.hold("alt"):
                    raise KeyError("x")
        status, trace = t.finish()
        self.assertEqual(status, 0)
        self.assertEqual(
            bare(trace[2:])[-3:],
            [
                key(58, False, flags="0x100000", kind=12),
                mouse(2, 0, 0, flags="0x100000"),
                key(55, False, flags="0x0", kind=12),
            ],
        )

    def test_what_the_block_released_itself_is_not_released_again(self):
        def body(s):
            with s.hold("shift", "ctrl"):
                s.key_up("shift")
            self.assertEqual(s.held, [])

        got = Commands.run_client(self, body)
        self.assertEqual(
            got,
            [
                key(56, True, flags="0x20000", kind=12),
                key(59, True, flags="0x60000", kind=12),
                key(56, False, flags="0x40000", kind=12),
                key(59, False, flags="0x0", kind=12),
            ],
        )

    def test_released_when_python_exits(self):
        press = (
            "from inputsynth import InputSynth\n"
            f"s = InputSynth({BIN!r}, pass_fds=(3,))\n"
            "s.key_down('ctrl'); s.mouse_down('right'); s.type('ab')\n"
        )
        # A script that ends, and one that dies of an uncaught error: atexit runs for both.
        for end, status in (("", 0), ("raise SystemExit(7)", 7), ("1 / 0", 1)):
            with self.subTest(end=end):
                done, trace = run_python(["-c", press + end])
                self.assertEqual(done.returncode, status, done.stderr)
                got = bare(trace[2:])
                # The typing has finished before Python was done waiting.
                self.assertEqual(len(got), 8)
                self.assertEqual(
                    got[-2:],
                    [mouse(4, 0, 0, button=1, flags="0x40000"), key(59, False, kind=12)],
                )


RUNNER = ["-m", "inputsynth"]
SCRIPT = """\
# every action, once
move 100 200
click
click right
double-click
triple-click center
mouse-down
move 110 210   # a drag
mouse-up
type Hi,  you # all of it
key cmd+shift+z
key ctrl++
key-down alt
key-up alt
key-down shift
scroll 3
hscroll 2
sleep 0.01
"""


class Runner(unittest.TestCase):
    def run_script(self, text, *args):
        with tempfile.TemporaryDirectory() as d:
            program = teed(d)
            path = os.path.join(d, "script.txt")
            with open(path, "wb") as f:
                f.write(text if isinstance(text, bytes) else text.encode("utf-8"))
            done, trace = run_python(RUNNER, "--program", program, path, *args)
            with open(program + ".log", encoding="utf-8") as f:
                lines = f.read().splitlines()
        return done, lines, trace

    def test_a_script_of_every_action(self):
        done, lines, trace = self.run_script(SCRIPT)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        text = "Hi,  you # all of it"
        self.assertEqual(
            lines,
            [
                "m 100 200",
                "d 0", "u 0",
                "d 2", "u 2",
                "d 0", "u 0", "d 0", "u 0",
                "d 1", "u 1", "d 1", "u 1", "d 1", "u 1",
                "d 0", "m 110 210", "u 0",
                "t " + base64.b64encode(text.encode()).decode(),
                "k 55 1", "k 56 1", "k 6 1", "k 6 0", "k 56 0", "k 55 0",
                "k 59 1", "k 56 1", "k 24 1", "k 24 0", "k 56 0", "k 59 0",
                "k 58 1", "k 58 0",
                "k 56 1",
                "w 3", "h -2",
                # Left held at the end: released when the script is done.
                "k 56 0",
            ],
        )
        got = bare(trace[2:])
        self.assertEqual(got[:4], [mouse(5, 100, 200), mouse(1, 100, 200), mouse(2, 100, 200),
                                   mouse(3, 100, 200, 1)])
        self.assertEqual(got[16:18], [mouse(6, 110, 210), mouse(2, 110, 210)])
        # The runner waited until the whole text was typed.
        self.assertEqual(len([g for g in got if "code=0 " in g and "text=" in g]), 2 * len(text))
        self.assertEqual(got[-3:], [
            "scroll type=22 unit=1 wheels=1 d1=3 d2=0 d3=0 flags=unset tap=0",
            "scroll type=22 unit=1 wheels=2 d1=0 d2=-2 d3=0 flags=unset tap=0",
            key(56, False, kind=12),
        ])
        counts = clicks_of(trace)
        if counts is not None:
            self.assertEqual(counts[:10], [1, 1, 1, 1, 1, 1, 2, 2, 1, 1])

    def test_a_bad_line_stops_the_script_before_it_sends_anything(self):
        cases = [
            ("key cmd+nope", "unknown key name 'nope'"),
            ("move 1", "move takes 2 argument"),
            ("move 1 x", "x"),
            ("click forward", "unknown button 'forward'"),
            ("scroll 1.5", "whole number"),
            ("hscroll -2147483648", "outside"),
            ("sleep -1", "negative"),
            ("sleep nan", "finite"),
            ("key ctrl+", "empty key"),
            ("key é", "US layout"),
            ("jump 3", "unknown action 'jump'"),
        ]
        for bad, message in cases:
            with self.subTest(line=bad):
                done, lines, trace = self.run_script(f"key-down shift\nclick\n\n{bad}\nclick\n")
                self.assertEqual(done.returncode, 1)
                self.assertRegex(done.stderr, r"script\.txt:4: ")
                self.assertIn(message, done.stderr)
                # Before it: run; the line itself and what follows: nothing; then the release.
                self.assertEqual(lines, ["k 56 1", "d 0", "u 0", "k 56 0"])
                self.assertEqual(len(trace), 2 + 4)

    def test_lines_as_users_write_them(self):
        cases = [
            # A byte-order mark, tabs between words, an invalid byte in a comment.
            (b"\xef\xbb\xbfmove\t1\t2\n# caf\xe9\nclick\t# \xff\n", ["m 1 2", "d 0", "u 0"]),
            # A carriage return inside typed text is typed; CR LF ends a line.
            (b"type a\rb\r\nkey\tenter\r\n",
             ["t " + base64.b64encode(b"a\rb").decode(), "k 36 1", "k 36 0"]),
            (b"type\tx y\n", ["t " + base64.b64encode(b"x y").decode()]),
            (b"key tab 3\nkey ctrl+c 2\n",
             ["k 48 1", "k 48 0"] * 3 + ["k 59 1", "k 8 1", "k 8 0", "k 59 0"] * 2),
            (b"move 10 20\nmove-rel 5 -2.5\nscroll -1 7 8\nhscroll 2\n",
             ["m 10 20", "m 15 17.5", "m 7 8", "w -1", "h -2"]),
            (b"key-down ctrl_r\nkey-up Control_R\nkey KP_Enter\nclick right\n",
             ["k 62 1", "k 62 0", "k 76 1", "k 76 0", "d 2", "u 2"]),
        ]
        for data, want in cases:
            with self.subTest(script=data):
                done, lines, _ = self.run_script(data)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertEqual(lines, want)

    def test_bad_bytes_and_numbers_stop_the_script_at_their_line(self):
        cases = [
            (b"click\ntype caf\xe9\n", "2: not UTF-8 text: byte 0xe9 at column 9"),
            (b"click\nkey \xff\n", "2: not UTF-8 text: byte 0xff at column 5"),
            (b"click\nmove 1_000 2\n", "2: x must be a finite decimal number, not '1_000'"),
            (b"click\nscroll \xd9\xa3\n", "2: the scroll delta must be a whole number"),
            (b"click\nsleep 0x10\n", "2: the time to sleep must be a finite decimal number"),
            (b"click\nkey-down capslock\n", "2: key-down of caps lock: write 'key capslock'"),
            (b"click\nkey tab 0\n", "2: the repeat count 0 is outside"),
            (b"click\nclick 3\n", "2: unknown button '3'"),
            (b"click\nkey printscreen\n", "2: no key code for 'printscreen'"),
            (b"click\nmove-rel\t1 2 3\n", "2: move-rel takes 2 argument"),
        ]
        for data, message in cases:
            with self.subTest(script=data):
                done, lines, _ = self.run_script(data)
                self.assertEqual(done.returncode, 1)
                self.assertIn("script.txt:" + message, done.stderr)
                self.assertEqual(lines, ["d 0", "u 0"])

    def test_sleep_counts_from_the_end_of_the_typing(self):
        done, lines, trace = self.run_script("type " + "x" * 50 + "\nkey enter\nsleep 0.5\nclick\n")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        times = {line.split()[1]: int(line.rsplit("t=", 1)[1]) for line in trace[2:]}
        # Enter comes 200 ms after the typing began; half a second after that, the click.
        # Written the moment the text was sent, sleep would end before the typing does.
        self.assertGreaterEqual(times["type=1"] - times["type=11"], 250000)

    def test_ctrl_c_releases_quietly_and_exits_130(self):
        with tempfile.TemporaryDirectory() as d:
            program = teed(d)
            env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(inputsynth.__file__)))
            r, w = os.pipe()
            child = subprocess.Popen(
                [sys.executable, *RUNNER, "--program", program], env=env, stdin=r,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=os.setpgrp,
            )
            os.close(r)
            os.write(w, b"key-down shift\nmouse-down right\n")
            # The presses are written once the program's log has them.
            for _ in range(500):
                if os.path.exists(program + ".log") and len(logged(program)) == 2:
                    break
                time.sleep(0.01)
            os.killpg(child.pid, signal.SIGINT)
            out, err = child.communicate(timeout=30)
            os.close(w)
            self.assertEqual((child.returncode, out, err), (130, b"", b""))
            for _ in range(500):
                if len(logged(program)) == 4:
                    break
                time.sleep(0.01)
            self.assertEqual(logged(program), ["k 56 1", "d 2", "u 2", "k 56 0"])

    def test_reads_stdin(self):
        with tempfile.TemporaryDirectory() as d:
            program = teed(d)
            done, trace = run_python(RUNNER, "--program", program, stdin="click\nscroll 1\n")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(bare(trace[2:]), [mouse(1, 0, 0), mouse(2, 0, 0),
                         "scroll type=22 unit=1 wheels=1 d1=1 d2=0 d3=0 flags=unset tap=0"])

    def test_sleep_paces_the_writes(self):
        class Clocked:
            def __init__(self):
                self.calls = []

            def click(self, *args, **kwargs):
                self.calls.append(time.monotonic())

            def wait(self):
                pass

        synth = Clocked()
        script_lines = io.StringIO("click\nsleep 0.2\nclick\nclick\n")
        self.assertEqual(runner.run(script_lines, synth, "s", io.StringIO()), 0)
        self.assertEqual(len(synth.calls), 3)
        self.assertGreaterEqual(synth.calls[1] - synth.calls[0], 0.2)

    def test_command_line_errors(self):
        done, _ = run_python(RUNNER, "/nonexistent/script")
        self.assertEqual(done.returncode, 2)
        self.assertIn("/nonexistent/script", done.stderr)
        done, _ = run_python(RUNNER, "--program", "/nonexistent/inputsynth", stdin="click\n")
        self.assertEqual(done.returncode, 2)
        self.assertIn("cannot start", done.stderr)
        done, _ = run_python(RUNNER, "--version")
        self.assertEqual(done.stdout.strip(), "inputsynth-run " + inputsynth.__version__)


class Version(unittest.TestCase):
    def test_the_client_carries_the_build_version(self):
        want = os.environ.get("INPUTSYNTH_VERSION")
        if want is None:
            self.skipTest("INPUTSYNTH_VERSION is set by CTest")
        self.assertEqual(inputsynth.__version__, want)
        with open(os.path.join(HERE, "..", "clients", "node", "package.json")) as f:
            self.assertEqual(json.load(f)["version"], want)
        with open(os.path.join(HERE, "..", "packaging", "homebrew", "inputsynth.rb")) as f:
            self.assertIn(f"/inputsynth-{want}.tar.gz", f.read())
        # The manual pages as they stand in the tree, read with man -l: this version, and
        # one date, in the form mandoc reads.
        dates = set()
        for page in ("inputsynth.1", "inputsynth-run.1", "inputsynth-record.1"):
            with open(os.path.join(HERE, "..", "man", page), encoding="utf-8") as f:
                th = f.readline()
            with self.subTest(page=page):
                found = re.match(r'\.TH \S+ 1 (\d{4}-\d{2}-\d{2}) "inputsynth ([^"]+)" ', th)
                self.assertIsNotNone(found, th)
                self.assertEqual(found.group(2), want)
                dates.add(found.group(1))
        self.assertEqual(len(dates), 1, dates)


if __name__ == "__main__":
    unittest.main()
