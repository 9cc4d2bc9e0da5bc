"""The build backend of the Python client: it makes the wheel, the editable wheel and the source
archive with the standard library alone, so that ``pip install`` works in a fresh venv without
the network, where no setuptools or wheel can be fetched.

The package's metadata lives here, and its version in ``inputsynth/__init__.py``.
"""

import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = "inputsynth"
FILES = ["__init__.py", "__main__.py", "run.py", "py.typed", "keys.json"]
SUMMARY = "Drive inputsynth, the headless mouse, scroll and keyboard event synthesiser"
CLASSIFIERS = [
    "License :: OSI Approved :: MIT License",
    "Operating System :: MacOS",
    "Operating System :: POSIX :: Linux",
    "Programming Language :: Python :: 3",
    "Typing :: Typed",
]
# Archive members get one fixed time, so that a build gives the same bytes every time.
EPOCH = (1980, 1, 1, 0, 0, 0)


def _version():
    with open(os.path.join(HERE, NAME, "__init__.py"), encoding="utf-8") as f:
        return re.search(r'^__version__ = "([^"]+)"$', f.read(), re.M).group(1)


def _metadata(version):
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {NAME}",
        f"Version: {version}",
        f"Summary: {SUMMARY}",
        "License: MIT",
        "Requires-Python: >=3.8",
    ]
    lines += [f"Classifier: {c}" for c in CLASSIFIERS]
    return "\n".join(lines) + "\n"


def _source(name):
    # keys.json is a link to the file both clients share: the archive holds its content.
    with open(os.path.join(HERE, NAME, name), "rb") as f:
        return f.read()


def _wheel(directory, members):
    """Writes a wheel of members (archive path -> bytes) plus its metadata; returns its name."""
    version = _version()
    info = f"{NAME}-{version}.dist-info"
    members = dict(members)
    members[f"{info}/METADATA"] = _metadata(version).encode()
    members[f"{info}/WHEEL"] = (
        "Wheel-Version: 1.0\nGenerator: inputsynth build_backend\n"
        "Root-Is-Purelib: true\nTag: py3-none-any\n"
    ).encode()
    members[f"{info}/entry_points.txt"] = (
        "[console_scripts]\ninputsynth-run = inputsynth.run:main\n"
    ).encode()
    record = []
    for path, data in members.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record.append(f"{path},sha256={digest},{len(data)}")
    record.append(f"{info}/RECORD,,")
    members[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()
    filename = f"{NAME}-{version}-py3-none-any.whl"
    with zipfile.ZipFile(os.path.join(directory, filename), "w", zipfile.ZIP_DEFLATED) as z:
        for path, data in members.items():
            entry = zipfile.ZipInfo(path, EPOCH)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data)
    return filename


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _wheel(wheel_directory, {f"{NAME}/{n}": _source(n) for n in FILES})


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # A path file puts this folder on sys.path: the sources are imported where they are.
    return _wheel(wheel_directory, {f"{NAME}.pth": (HERE + "\n").encode()})


def build_sdist(sdist_directory, config_settings=None):
    version = _version()
    top = f"{NAME}-{version}"
    members = {
        "PKG-INFO": _metadata(version).encode(),
        "pyproject.toml": open(os.path.join(HERE, "pyproject.toml"), "rb").read(),
        "build_backend.py": open(os.path.abspath(__file__), "rb").read(),
    }
    members.update({f"{NAME}/{n}": _source(n) for n in FILES})
    filename = f"{top}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, filename), "w:gz", format=tarfile.PAX_FORMAT) as t:
        for path, data in members.items():
            entry = tarfile.TarInfo(f"{top}/{path}")
            entry.size, entry.mode, entry.mtime = len(data), 0o644, 315532800
            t.addfile(entry, io.BytesIO(data))
    return filename
