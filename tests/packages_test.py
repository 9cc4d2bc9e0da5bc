"""The clients as packages: the Python one installed into a fresh venv by the command the README
gives (offline: no package index is reachable from the tests), and the Node one packed by npm
and installed into a fresh folder; each then drives the build once.

Run by CTest with INPUTSYNTH_BIN naming the program and NPM and NODE their tools.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import pytestkit
from pytestkit import BIN, SOURCE, environment, untimed

NPM = os.environ.get("NPM", "npm")
NODE = os.environ.get("NODE", "node")


def readme_install():
    """The README's command that makes a venv and installs the client into it."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        found = re.findall(r"^ *(python3 -m venv (\S+) && \S+/pip install \./clients/python)$",
                           f.read(), re.M)
    assert len(found) == 1, found
    return found[0]


def traced(argv, env, stdin=None, cwd=None):
    """Runs argv with descriptor 3 on a file; returns the completed process and the trace
    without times or click counts."""
    done, lines = pytestkit.traced(argv, env, stdin, cwd, timeout=120)
    return done, untimed(lines, clicks=False)


WANT = [
    "source state=1",
    "trust prompt=1",
    "mouse type=5 x=10 y=20 button=0 flags=0x0 tap=0",
    "mouse type=1 x=10 y=20 button=0 flags=0x0 tap=0",
    "mouse type=2 x=10 y=20 button=0 flags=0x0 tap=0",
    "mouse type=1 x=10 y=20 button=0 flags=0x0 tap=0",
    "mouse type=2 x=10 y=20 button=0 flags=0x0 tap=0",
]


class Packages(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        # Building writes beside the sources: it happens in a copy.
        self.clients = os.path.join(self.tmp.name, "clients")
        shutil.copytree(os.path.join(SOURCE, "clients"), self.clients, symlinks=True)
        self.env = environment(drop=("PYTHONPATH",), PYTHONDONTWRITEBYTECODE="1")

    def run_ok(self, argv, **kwargs):
        done = subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)
        self.assertEqual(done.returncode, 0, f"{argv}\n{done.stdout}\n{done.stderr}")
        return done

    def test_the_readme_command_installs_the_client_and_runner_into_a_fresh_venv(self):
        command, venv = readme_install()
        # As a user runs it, from the top of the tree (here a copy of its clients).
        self.run_ok(["bash", "-c", command], cwd=self.tmp.name,
                    env=dict(self.env, PIP_NO_CACHE_DIR="1"))
        venv = os.path.join(self.tmp.name, venv)
        python = os.path.join(venv, "bin", "python")
        check = (
            "import importlib.resources as r, inputsynth, sys\n"
            "assert inputsynth.__file__.startswith(sys.prefix), inputsynth.__file__\n"
            "assert r.files('inputsynth').joinpath('py.typed').is_file()\n"
            "print(inputsynth.__version__, inputsynth.keycode('F20'))\n"
        )
        done = self.run_ok([python, "-c", check], env=self.env)
        version = os.environ.get("INPUTSYNTH_VERSION", done.stdout.split()[0])
        self.assertEqual(done.stdout.split(), [version, "90"])
        done, lines = traced(
            [os.path.join(venv, "bin", "inputsynth-run"), "--program", BIN],
            self.env,
            stdin="move 10 20\ndouble-click\n",
        )
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(lines, WANT)

    def test_npm_packs_a_tarball_that_installs_into_a_fresh_folder(self):
        packed = os.path.join(self.tmp.name, "packed")
        os.mkdir(packed)
        node = os.path.join(self.clients, "node")
        done = self.run_ok([NPM, "pack", "--json", "--pack-destination", packed], cwd=node)
        # Some npm versions print the prepack script's banner before the JSON.
        out = done.stdout
        report = json.loads(out if out.startswith("[") else out[out.index("\n[") :])
        files = {f["path"] for f in report[0]["files"]}
        want = {"package.json", "index.js", "index.d.ts", "record.js", "record.d.ts", "keys.json",
                "README.md"}
        self.assertEqual(files, want)
        # Packing leaves the source folder as it was.
        self.assertFalse(os.path.exists(os.path.join(node, "keys.json")))
        (tarball,) = os.listdir(packed)
        app = os.path.join(self.tmp.name, "app")
        os.mkdir(app)
        self.run_ok([NPM, "init", "-y"], cwd=app)
        self.run_ok(
            [NPM, "install", "--offline", "--no-audit", "--no-fund", os.path.join(packed, tarball)],
            cwd=app,
        )
        # The installed copy reads its own names, not those of the source tree.
        shutil.rmtree(self.clients)
        drive = (
            "const { InputSynth, version } = require('inputsynth');\n"
            "const s = new InputSynth({\n"
            "  path: process.argv[1], stdio: ['pipe', 'inherit', 'inherit', 'inherit'] });\n"
            "s.doubleClick('left', { at: [10, 20] });\n"
            "s.close().then((status) => console.log(version, status));\n"
        )
        done, lines = traced([NODE, "-e", drive, BIN], self.env, cwd=app)
        self.assertEqual(done.returncode, 0, done.stderr)
        version = os.environ.get("INPUTSYNTH_VERSION", done.stdout.split()[0])
        self.assertEqual(done.stdout.split(), [version, "0"])
        self.assertEqual(lines, WANT)
        node_dir = os.path.join(app, "node_modules", "inputsynth")
        self.assertTrue(os.path.isfile(os.path.join(node_dir, "index.d.ts")))


if __name__ == "__main__":
    unittest.main()
