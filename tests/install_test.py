"""cmake --install into a staging folder (DESTDIR) for the prefixes /usr/local and /usr: the
client must land where the runner's Python looks, and the installed runner and client drive the
installed program. The build tree's own runner runs as it is.

Run by CTest with INPUTSYNTH_BUILD naming the build tree and CMAKE_COMMAND the cmake to use.
"""

import filecmp
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from pytestkit import SOURCE, environment, traced, untimed

BUILD = os.environ["INPUTSYNTH_BUILD"]
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
VERSION = os.environ.get("INPUTSYNTH_VERSION")
# The recorder is built where the X libraries are; it is installed with its page wherever it is.
RECORDER = os.path.exists(os.path.join(BUILD, "inputsynth-record"))
PROGRAMS = ["inputsynth", "inputsynth-run"] + (["inputsynth-record"] if RECORDER else [])


def install(destdir, prefix):
    """Installs the build under destdir for prefix; returns the folder the client went to,
    under the prefix."""
    env = dict(os.environ, DESTDIR=destdir)
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    root = destdir + prefix
    found = [d for d, _, files in os.walk(root) if d.endswith("/inputsynth") and "run.py" in files]
    assert len(found) == 1, found
    return os.path.relpath(os.path.dirname(found[0]), root)


def searched(python):
    """The folders python looks for modules in, site folders included."""
    code = "import site, sys; print('\\n'.join(sys.path + site.getsitepackages()))"
    out = subprocess.run([python, "-c", code], check=True, capture_output=True, text=True)
    return [os.path.realpath(d) for d in out.stdout.splitlines() if d]


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.stage = os.path.join(cls.tmp.name, "local")
        cls.client = install(cls.stage, "/usr/local")
        cls.prefix = cls.stage + "/usr/local"
        cls.files = cls.client + "/inputsynth"
        with open(os.path.join(cls.prefix, "bin/inputsynth-run")) as f:
            cls.python = f.readline()[2:].strip().split()[-1]
        # PATH holds the prefix alone; without DISPLAY nothing reaches a desktop.
        cls.env = environment(PATH=os.path.join(cls.prefix, "bin"), PYTHONDONTWRITEBYTECODE="1")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_the_client_goes_where_the_runners_python_looks(self):
        python = self.python if os.path.isabs(self.python) else shutil.which(self.python)
        looks = searched(python)
        for prefix, client in (("/usr/local", self.client),
                               ("/usr", install(os.path.join(self.tmp.name, "usr"), "/usr"))):
            with self.subTest(prefix=prefix, client=client):
                path = os.path.realpath(os.path.join(prefix, client))
                # A prefix this Python does not search gets its standard layout instead.
                if not any(d.startswith(os.path.realpath(prefix) + "/") for d in looks):
                    self.skipTest(f"{python} searches nothing under {prefix}")
                self.assertIn(path, looks)

    def test_files_land_under_the_prefix(self):
        for program in ["bin/" + p for p in PROGRAMS]:
            path = os.path.join(self.prefix, program)
            self.assertTrue(os.access(path, os.X_OK), path)
        client = self.files
        for installed, source in (
            (f"{client}/__init__.py", "clients/python/inputsynth/__init__.py"),
            (f"{client}/run.py", "clients/python/inputsynth/run.py"),
            (f"{client}/keys.json", "clients/keys.json"),
            (f"{client}/py.typed", "clients/python/inputsynth/py.typed"),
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

    @unittest.skipUnless(RECORDER, "the recorder is not built")
    def test_installed_recorder_runs_from_path(self):
        done = subprocess.run(
            ["inputsynth-record", "--version"], env=self.env, capture_output=True, text=True
        )
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (0, f"inputsynth-record {VERSION}\n", ""))

    def test_installed_client_imports_from_its_folder(self):
        code = (
            "import sys; sys.path.insert(0, sys.argv[1]); import inputsynth\n"
            "assert inputsynth.__file__.startswith(sys.argv[1]), inputsynth.__file__\n"
            "print(inputsynth.__version__)\n"
            "with inputsynth.InputSynth(pass_fds=(3,)) as s: s.tap('!')\n"
        )
        done, lines = self.traced(
            [sys.executable, "-c", code, os.path.join(self.prefix, self.client)]
        )
        self.assertEqual(done.returncode, 0, done.stderr)
        if VERSION:
            self.assertEqual(done.stdout.strip(), VERSION)
        self.assertEqual([line.split()[2] for line in lines[2:]],
                         ["code=56", "code=18", "code=18", "code=56"])


    def test_the_build_trees_runner_drives_the_build(self):
        runner = os.path.join(BUILD, "inputsynth-run")
        self.assertTrue(os.access(runner, os.X_OK), runner)
        # Nothing on PATH: it finds the client of the sources and the program of the build.
        done, lines = traced([runner], environment(PATH="/nonexistent"), "move 5 6\nclick\n")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(len([line for line in lines if line.startswith("mouse ")]), 3)


if __name__ == "__main__":
    unittest.main()
