#!/usr/bin/python3
"""Cases of the package's launcher (packaging/launcher.sh), each in a made-up install tree whose
program is a stand-in that records where and how it was started."""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.join(HERE, "..", "..", "packaging", "launcher.sh")
SHIPPED = {
    "sort.dbf": b"shipped sheet",
    "name.dbf": b"shipped list",
    "rep4.frf": b"<template 4/>",
    "rep8.frf": b"<template 8/>",
    "rep16.frf": b"<template 16/>",
    "rep32.frf": b"<template 32/>",
}
# The stand-in writes its current directory and its arguments beside the tree.
PROGRAM = """#!/bin/sh
pwd -P > "$RECORD"
for argument in "$@"; do echo "$argument"; done >> "$RECORD"
"""

# (what the case is, XDG_DATA_HOME (None: unset; relative to the scratch folder when it begins
# with "/"), files already in the user's folder, shipped files missing, where the user's folder
# must be, relative to the scratch folder)
CASES = [
    (
        "a first start makes the folder and copies everything",
        None,
        {},
        [],
        "home/.local/share/lotdraw",
    ),
    ("an absolute XDG_DATA_HOME holds the folder", "/data", {}, [], "data/lotdraw"),
    ("a relative XDG_DATA_HOME is ignored", "data", {}, [], "home/.local/share/lotdraw"),
    ("an empty XDG_DATA_HOME is ignored", "", {}, [], "home/.local/share/lotdraw"),
    (
        "files already there are kept, the missing ones copied",
        None,
        {"sort.dbf": b"the user's sheet", "rep4.frf": b"the user's template"},
        [],
        "home/.local/share/lotdraw",
    ),
    (
        "a link that leads nowhere is not replaced",
        None,
        {"name.dbf": "->gone.dbf"},
        [],
        "home/.local/share/lotdraw",
    ),
    (
        "a shipped file that is missing is told of, the rest copied, the program started",
        None,
        {},
        ["rep32.frf"],
        "home/.local/share/lotdraw",
    ),
]


class Launcher(unittest.TestCase):
    def setUp(self):
        self.make_tree()

    def make_tree(self):
        """A fresh install tree and an empty home in a scratch folder of their own."""
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        self.prefix = os.path.join(self.scratch, "usr")
        for folder in ("bin", "lib/lotdraw", "share/lotdraw"):
            os.makedirs(os.path.join(self.prefix, folder))
        shutil.copy(LAUNCHER, os.path.join(self.prefix, "bin", "lotdraw"))
        program = os.path.join(self.prefix, "lib", "lotdraw", "lotdraw")
        with open(program, "w") as f:
            f.write(PROGRAM)
        os.chmod(program, 0o755)
        for name, data in SHIPPED.items():
            with open(os.path.join(self.prefix, "share", "lotdraw", name), "wb") as f:
                f.write(data)
        self.home = os.path.join(self.scratch, "home")
        os.mkdir(self.home)
        self.record = os.path.join(self.scratch, "record")

    def launch(self, *args, xdg=None, command=None):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "RECORD": self.record}
        if xdg is not None:
            env["XDG_DATA_HOME"] = self.scratch + xdg if xdg.startswith("/") else xdg
        return subprocess.run(
            [command or os.path.join(self.prefix, "bin", "lotdraw"), *args],
            env=env,
            cwd=self.scratch,
            capture_output=True,
            text=True,
        )

    def started(self):
        """The directory the program was started in and its arguments, or None."""
        if not os.path.exists(self.record):
            return None
        with open(self.record) as f:
            lines = f.read().splitlines()
        return lines[0], lines[1:]

    def test_cases(self):
        for what, xdg, present, missing, folder in CASES:
            with self.subTest(what):
                self.make_tree()
                folder = os.path.join(self.scratch, folder)
                if present:
                    os.makedirs(folder)
                for name, data in present.items():
                    path = os.path.join(folder, name)
                    if isinstance(data, str):
                        os.symlink(data[2:], path)
                    else:
                        with open(path, "wb") as f:
                            f.write(data)
                for name in missing:
                    os.remove(os.path.join(self.prefix, "share", "lotdraw", name))

                result = self.launch(xdg=xdg)

                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.started(), (os.path.realpath(folder), []))
                for name, data in SHIPPED.items():
                    path = os.path.join(folder, name)
                    if name in present and isinstance(present[name], str):
                        self.assertEqual(os.readlink(path), present[name][2:])
                    elif name in missing:
                        self.assertFalse(os.path.exists(path), name)
                        self.assertIn(name, result.stderr)
                    else:
                        with open(path, "rb") as f:
                            self.assertEqual(f.read(), present.get(name, data), name)
                self.assertEqual(
                    [n for n in os.listdir(folder) if n.startswith(".")], [], "a part left"
                )
                if not missing:
                    self.assertEqual(result.stderr, "")

    def test_arguments_reach_the_program(self):
        result = self.launch("-style", "fusion")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.started()[1], ["-style", "fusion"])

    def test_a_link_to_the_launcher_finds_the_package(self):
        link = os.path.join(self.scratch, "lotdraw-link")
        os.symlink(os.path.join(self.prefix, "bin", "lotdraw"), link)
        result = self.launch(command=link)
        self.assertEqual(result.returncode, 0, result.stderr)
        folder = os.path.join(self.home, ".local", "share", "lotdraw")
        self.assertEqual(self.started(), (os.path.realpath(folder), []))
        self.assertEqual(sorted(os.listdir(folder)), sorted(SHIPPED))

    def test_a_folder_that_cannot_be_made_stops_the_start(self):
        with open(os.path.join(self.home, ".local"), "w") as f:
            f.write("a file where the folder would go")
        result = self.launch()
        self.assertEqual(result.returncode, 1)
        self.assertIn("не удалось создать папку", result.stderr)
        self.assertIsNone(self.started())

    def test_no_home_stops_the_start(self):
        result = subprocess.run(
            [os.path.join(self.prefix, "bin", "lotdraw")],
            env={"PATH": "/usr/bin:/bin", "RECORD": self.record},
            capture_output=True,
            text=True,
        )
        self.assertEqual(result.returncode, 1)
        self.assertIn("HOME", result.stderr)
        self.assertIsNone(self.started())


if __name__ == "__main__":
    unittest.main()
