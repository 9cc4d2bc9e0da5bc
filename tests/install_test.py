"""cmake --install into a fresh prefix, then the installed runner and client drive the
installed program.

Run by CTest with INPUTSYNTH_BUILD naming the build tree and CMAKE_COMMAND the cmake to use.
"""

import filecmp
import gzip
import os
import subprocess
import sys
import tempfile
import unittest

from pytestkit import SOURCE, environment, traced, untimed

BUILD = os.environ["INPUTSYNTH_BUILD"]
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
VERSION = os.environ.get("INPUTSYNTH_VERSION")
CLIENT = "lib/python3/dist-packages/inputsynth"
# The recorder is built where the X libraries are; it is installed with its page wherever it is.
RECORDER = os.path.exists(os.path.join(BUILD, "inputsynth-record"))
PROGRAMS = ["inputsynth", "inputsynth-run"] + (["inputsynth-record"] if RECORDER else [])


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
        # PATH holds the prefix alone; without DISPLAY nothing reaches a desktop.
        cls.env = environment(PATH=os.path.join(cls.prefix, "bin"), PYTHONDONTWRITEBYTECODE="1")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_files_land_under_the_prefix(self):
        for program in PROGRAMS:
            path = os.path.join(self.prefix, "bin", program)
            self.assertTrue(os.access(path, os.X_OK), path)
        for installed, source in (
            (f"{CLIENT}/__init__.py", "clients/python/inputsynth/__init__.py"),
            (f"{CLIENT}/run.py", "clients/python/inputsynth/run.py"),
            (f"{CLIENT}/keys.json", "clients/keys.json"),
            (f"{CLIENT}/py.typed", "clients/python/inputsynth/py.typed"),
        ):
            with self.subTest(file=installed):
                path = os.path.join(self.prefix, installed)
                self.assertTrue(filecmp.cmp(path, os.path.join(SOURCE, source), shallow=False))
        for page in PROGRAMS:
            with self.subTest(page=page):
                path = os.path.join(self.prefix, "share/man/man1", page + ".1.gz")
                with gzip.open(path, "rt", encoding="utf-8") as f:
                    first = f.readline()
                if VERSION:
                    self.assertIn(f'"inputsynth {VERSION}"', first)

    @unittest.skipUnless(RECORDER, "the recorder is not built")
    def test_installed_recorder_runs_from_path(self):
        done = subprocess.run(
            ["inputsynth-record", "--version"], env=self.env, capture_output=True, text=True
        )
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (0, f"inputsynth-record {VERSION}\n", ""))

    def traced(self, argv, stdin=None):
        done, lines = traced(argv, self.env, stdin)
        return done, untimed(lines)

    def test_installed_runner_drives_the_installed_program_from_path(self):
        done, lines = self.traced(["inputsynth-run"], stdin="move 100 200\nkey shift+h\ntype i\n")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(
            lines,
            [
                "source state=1",
                "trust prompt=1",
                "mouse type=5 x=100 y=200 button=0 clicks=- flags=0x0 tap=0",
                "key type=12 code=56 down=1 text=- flags=0x20000 tap=0",
                "key type=10 code=4 down=1 text=- flags=0x20000 tap=0",
                "key type=11 code=4 down=0 text=- flags=0x20000 tap=0",
                "key type=12 code=56 down=0 text=- flags=0x0 tap=0",
                "key type=10 code=0 down=1 text=0069 flags=unset tap=0",
                "key type=11 code=0 down=0 text=0069 flags=unset tap=0",
            ],
        )

    def test_installed_client_imports_from_its_folder(self):
        code = (
            "import sys; sys.path.insert(0, sys.argv[1]); import inputsynth\n"
            "assert inputsynth.__file__.startswith(sys.argv[1]), inputsynth.__file__\n"
            "print(inputsynth.__version__)\n"
            "with inputsynth.InputSynth(pass_fds=(3,)) as s: s.tap('!')\n"
        )
        done, lines = self.traced(
            [sys.executable, "-c", code, os.path.join(self.prefix, "lib/python3/dist-packages")]
        )
        self.assertEqual(done.returncode, 0, done.stderr)
        if VERSION:
            self.assertEqual(done.stdout.strip(), VERSION)
        self.assertEqual([line.split()[2] for line in lines[2:]],
                         ["code=56", "code=18", "code=18", "code=56"])


if __name__ == "__main__":
    unittest.main()
