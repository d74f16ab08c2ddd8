#!/usr/bin/python3
"""Cases of the data check, each on a copy of the repository's data/, its template generator and
its table of sheet sizes, with the tables' tool of the dev build."""

import contextlib
import io
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_data  # noqa: E402

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAKE_TABLES = os.path.join(REPOSITORY, "build", "dev", "tools", "make_tables")
COPIED = ["data", "tools/report", "src/store/sheet_sizes.json"]


def change_byte(offset, to):
    def change(data):
        return data[:offset] + bytes([to]) + data[offset + 1:]
    return change


def replace(old, new):
    def change(data):
        assert old in data, old
        return data.replace(old, new, 1)
    return change


def add_size(root):
    path = os.path.join(root, "src", "store", "sheet_sizes.json")
    with open(path, encoding="utf-8") as f:
        sizes = json.load(f)
    row = dict(sizes["sheets"][0], places=2, button="ToolButton17", icon="places2",
               template="rep2.frf", rounds=["Финал", "Победитель"])
    sizes["sheets"].append(row)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(sizes, f, ensure_ascii=False)


# (what the case is, {file under the copy: how its bytes change (None: removed)}, or a function
# of the copy's root; the problems' beginnings)
CASES = [
    ("data/ as the tools write it", {}, []),
    ("a changed template",
     {"data/rep8.frf": replace(b'name="Round1"', b'name="Round01"')},
     ["data/rep8.frf is not as the tools write it"]),
    ("a template changed in one byte only",
     {"data/rep32.frf": replace(b'size="9"', b'size="8"')},
     ["data/rep32.frf is not as the tools write it"]),
    ("another day in a table's header", {"data/sort.dbf": change_byte(2, 12)}, []),
    ("a table's header changed past its date",
     {"data/name.dbf": change_byte(4, 1)},
     ["data/name.dbf is not as the tools write it"]),
    ("a table's field changed",
     {"data/sort.dbf": replace(b"FIO", b"FIX")},
     ["data/sort.dbf is not as the tools write it"]),
    ("a template missing", {"data/rep4.frf": None}, ["data/rep4.frf is missing"]),
    ("a template that no tool writes",
     {"data/rep64.frf": lambda _: b"<lotdraw-template/>"},
     ["data/rep64.frf is written by no tool"]),
    ("a size's picture missing",
     {"data/icons/places16.svg": None},
     ["data/icons/places16.svg, the picture of the 16 places, is missing"]),
    ("a new size without its template and picture", add_size,
     ["data/icons/places2.svg, the picture of the 2 places", "data/rep2.frf is missing"]),
]


def run_main(args):
    """The check's exit code and the problems it names (its last line, the total, dropped)."""
    err = io.StringIO()
    with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
        code = check_data.main(args)
    problems = [line for line in err.getvalue().splitlines() if line]
    return code, problems[:-1] if code == 1 else problems


@unittest.skipUnless(os.access(MAKE_TABLES, os.X_OK), "the dev build's make_tables is not built")
class DataCheck(unittest.TestCase):
    def setUp(self):
        base = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, base)
        self.root = os.path.join(base, "tree")
        self.pristine = os.path.join(base, "pristine")
        for path in COPIED:
            source, target = os.path.join(REPOSITORY, path), os.path.join(self.pristine, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if os.path.isdir(source):
                shutil.copytree(source, target)
            else:
                shutil.copy(source, target)
        shutil.copytree(self.pristine, self.root)

    def check(self):
        return run_main(["--root", self.root, "--make-tables", MAKE_TABLES])

    def test_cases(self):
        for what, changes, expected in CASES:
            with self.subTest(what):
                shutil.rmtree(self.root)
                shutil.copytree(self.pristine, self.root)
                if callable(changes):
                    changes(self.root)
                    changes = {}
                for path, change in changes.items():
                    full = os.path.join(self.root, path)
                    if change is None:
                        os.remove(full)
                        continue
                    old = check_data.read(full) if os.path.exists(full) else b""
                    with open(full, "wb") as f:
                        f.write(change(old))
                code, problems = self.check()
                self.assertEqual(code, 1 if expected else 0, problems)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, beginning in zip(sorted(problems), sorted(expected)):
                    self.assertTrue(problem.startswith(beginning), (problem, beginning))

    def test_a_tool_that_cannot_run_is_told_of(self):
        code, problems = run_main(["--root", self.root, "--make-tables",
                                   os.path.join(self.root, "no_such_tool")])
        self.assertEqual(code, 2)
        self.assertIn("no_such_tool", problems[0])


if __name__ == "__main__":
    unittest.main()
