"""cmake --install into a fresh prefix, then the installed client drives the installed program.

Run by CTest with INPUTSYNTH_BUILD naming the build tree and CMAKE_COMMAND the cmake to use.
"""

import filecmp
import importlib.util
import os
import re
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BUILD = os.environ["INPUTSYNTH_BUILD"]
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = cls.tmp.name
        subprocess.run(
            [CMAKE, "--install", BUILD, "--prefix", cls.prefix],
            check=True,
            stdout=subprocess.DEVNULL,
        )

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_files_land_under_the_prefix(self):
        program = os.path.join(self.prefix, "bin", "inputsynth")
        self.assertTrue(os.access(program, os.X_OK), program)
        for installed, source in (
            ("share/man/man1/inputsynth.1", "man/inputsynth.1"),
            ("share/inputsynth/inputsynth.py", "clients/python/inputsynth.py"),
        ):
            with self.subTest(file=installed):
                path = os.path.join(self.prefix, installed)
                self.assertTrue(filecmp.cmp(path, os.path.join(SOURCE, source), shallow=False))

    def test_installed_program_runs_from_path(self):
        found = importlib.util.spec_from_file_location(
            "installed_inputsynth", os.path.join(self.prefix, "share/inputsynth/inputsynth.py")
        )
        client = importlib.util.module_from_spec(found)
        found.loader.exec_module(client)
        # The client's default finds the program on PATH, which here holds the prefix alone;
        # without DISPLAY it cannot reach a desktop.
        env = dict(os.environ, PATH=os.path.join(self.prefix, "bin"))
        env.pop("DISPLAY", None)
        with tempfile.TemporaryFile() as trace:
            fd = trace.fileno()
            with client.InputSynth(env=env, preexec_fn=lambda: os.dup2(fd, 3), close_fds=False) as s:
                s.move(100, 200)
                s.key("Shift")
                s.type("hi")
            trace.seek(0)
            lines = [re.sub(r" t=\d+$", "", line) for line in trace.read().decode().splitlines()]
        self.assertEqual(
            lines,
            [
                "source state=1",
                "trust prompt=1",
                "mouse type=5 x=100 y=200 button=0 clicks=- flags=0x0 tap=0",
                "key type=12 code=56 down=1 text=- flags=0x20000 tap=0",
                "key type=12 code=56 down=0 text=- flags=0x0 tap=0",
                "key type=10 code=0 down=1 text=0068 flags=unset tap=0",
                "key type=11 code=0 down=0 text=0068 flags=unset tap=0",
                "key type=10 code=0 down=1 text=0069 flags=unset tap=0",
                "key type=11 code=0 down=0 text=0069 flags=unset tap=0",
            ],
        )


if __name__ == "__main__":
    unittest.main()
