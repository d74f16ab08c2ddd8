#!/usr/bin/python3
"""Cases of the layer check, each on a small made-up tree."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

TABLE = """# Layers

| folder | may include |
|---|---|
| `src/base` | |
| `src/mid/part` | `src/base` |
| `src/mid` | `src/base` |
| `src/top` | `src/mid`, `src/base` |
| `tests` | `*` |
"""

FILES = {
    "src/base/base.h": "#pragma once\n#include <QString>\n",
    "src/mid/part.h": '#include "base/base.h"\n',
    "src/mid/part.cpp": '#include "mid/part.h"\n',
    "src/mid/mid.cpp": '#include "mid/part.h"\n#include "base/base.h"\n',
    "src/top/top.cpp": '#include "mid/part.h"\n#include "top.h"\n',
    "src/top/top.h": "#pragma once\n",
    "tests/top_test.cpp": '#include "top/top.h"\n#include "fixture.h"\n',
    "tests/fixture.h": '#include "mid/part.h"\n',
}

# (what the case is, files changed or added (None: removed), table, the problems' beginnings)
CASES = [
    ("the tree keeps its layers", {}, TABLE, []),
    (
        "an include of a higher row",
        {"src/base/base.cpp": '#include "top/top.h"\n'},
        TABLE,
        ["src/base/base.cpp:1: includes top/top.h (src/top), which src/base may not include"],
    ),
    (
        "a part of a folder that includes the rest of it",
        {"src/mid/part.cpp": '#include "mid/part.h"\n  #  include "mid/mid.h"\n'},
        TABLE,
        ["src/mid/part.cpp:2: includes mid/mid.h (src/mid), which src/mid/part may not include"],
    ),
    (
        "a relative path upwards",
        {"src/mid/mid.cpp": '#include "../top/top.h"\n'},
        TABLE,
        ["src/mid/mid.cpp:1: includes ../top/top.h (src/top)"],
    ),
    (
        "angle brackets",
        {"src/base/base.cpp": "#include <mid/part.h>\n"},
        TABLE,
        ["src/base/base.cpp:1: includes mid/part.h (src/mid/part)"],
    ),
    (
        "a header of a layer that does not exist",
        {"src/base/base.cpp": '#include "top/gone.h"\n'},
        TABLE,
        ["src/base/base.cpp:1: includes top/gone.h (src/top)"],
    ),
    (
        "a folder of src without a row",
        {"src/extra/extra.h": "#pragma once\n"},
        TABLE,
        ["folder src/extra has no row", "src/extra/extra.h: no row of the table holds this file"],
    ),
    (
        "two rows that reach each other",
        {},
        TABLE.replace("| `src/base` | |", "| `src/base` | `src/top` |"),
        ["rows src/base and src/top may include each other"],
    ),
    (
        "an entry that is not a row",
        {},
        TABLE.replace("| `src/mid` | `src/base` |", "| `src/mid` | `src/base`, `src/gone` |"),
        ["row src/mid (line 7) allows src/gone, which is not a row"],
    ),
    (
        "a row that names nothing",
        {},
        TABLE + "| `src/top/none` | `src/base` |\n",
        ["row src/top/none (line 10) names nothing in the tree"],
    ),
]


class LayerCheck(unittest.TestCase):
    def run_check(self, files, table):
        with tempfile.TemporaryDirectory() as root:
            merged = dict(FILES)
            merged.update(files)
            merged["docs/architecture.md"] = table
            for path, text in merged.items():
                if text is None:
                    continue
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(text)
            err = io.StringIO()
            with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
                code = check_layers.main(["--root", root])
            problems = [line for line in err.getvalue().splitlines() if line]
            return code, problems[:-1] if code else problems

    def test_cases(self):
        for what, files, table, expected in CASES:
            with self.subTest(what):
                code, problems = self.run_check(files, table)
                self.assertEqual(code, 1 if expected else 0, problems)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, beginning in zip(sorted(problems), sorted(expected)):
                    self.assertTrue(problem.startswith(beginning), (problem, beginning))

    def test_a_page_without_the_table_is_refused(self):
        code, _ = self.run_check({}, "# Layers\n\nNo table here.\n")
        self.assertEqual(code, 2)


if __name__ == "__main__":
    unittest.main()
