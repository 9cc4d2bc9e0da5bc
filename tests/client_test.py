"""The Python client against the built program, observed through its trace on descriptor 3.

Run by CTest with INPUTSYNTH_BIN naming the program; the client is imported from
clients/python of this tree unless INPUTSYNTH_CLIENT_DIR names another directory.
"""

import os
import re
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(
    0, os.environ.get("INPUTSYNTH_CLIENT_DIR", os.path.join(HERE, "..", "clients", "python"))
)

import inputsynth  # noqa: E402
from inputsynth import ExitedError, InputSynth  # noqa: E402

BIN = os.environ.get("INPUTSYNTH_BIN", "inputsynth")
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


def untimed(lines):
    return [re.sub(r" t=\d+$", "", line) for line in lines]


def key(code, down, text="-", flags="0x0", kind=None):
    if kind is None:
        kind = 10 if down else 11
    return f"key type={kind} code={code} down={int(down)} text={text} flags={flags} tap=0"


def typed(units):
    return [
        key(0, True, units, "unset"),
        key(0, False, units, "unset"),
    ]


def mouse(kind, x, y, button=0, flags="0x0", clicks=None):
    """A press or release is a single click unless clicks says otherwise; moves carry none."""
    if clicks is None:
        clicks = 1 if kind in (1, 2, 3, 4, 25, 26) else "-"
    return f"mouse type={kind} x={x} y={y} button={button} clicks={clicks} flags={flags} tap=0"


class Commands(unittest.TestCase):
    def run_client(self, body):
        t = Traced()
        body(t.synth)
        status, trace = t.finish()
        self.assertEqual(status, 0)
        self.assertEqual(untimed(trace[:2]), START)
        return untimed(trace[2:])

    def test_every_command_reaches_the_trace_as_written(self):
        def body(s):
            s.move(100, 200.5)
            s.click()
            s.click("right", at=(-3.25, 1e300))
            s.press("center")
            s.release(1)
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
            "scroll type=22 unit=1 wheels=2 d1=0 d2=-2 d3=0 flags=unset tap=0",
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
        ]
        self.assertEqual(self.run_client(body), want)

    def test_keys_by_name_and_alias(self):
        cases = {
            "A": 0, "z": 6, "0": 29, "9": 25, "Return": 36, "enter": 36, "Tab": 48,
            "Space": 49, "Delete": 51, "backspace": 51, "ForwardDelete": 117, "Escape": 53,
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
        self.assertEqual(got, [key(90, True), key(92, True), key(114, True)])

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
            (ValueError, lambda s: s.press(2**63)),
            (ValueError, lambda s: s.release(-(2**63) - 1)),
            (ValueError, lambda s: s.click("forward")),
            (ValueError, lambda s: s.scroll(2**31)),
            (ValueError, lambda s: s.hscroll(-(2**31) - 1)),
            (TypeError, lambda s: s.scroll(1.5)),
            (TypeError, lambda s: s.move("10", 20)),
            (TypeError, lambda s: s.move(10, None)),
            (TypeError, lambda s: s.move(False, 1)),
            (ValueError, lambda s: s.drag(1, 1, steps=0)),
            (ValueError, lambda s: s.drag(1, 1, which=2**64)),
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


if __name__ == "__main__":
    unittest.main()
