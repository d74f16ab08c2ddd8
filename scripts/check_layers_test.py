#!/usr/bin/python3
"""Cases of the layer check, each on a small made-up tree, and the deliberate faults of the
issue on a copy of the real one."""

import contextlib
import io
import os
import shutil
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

Widget rows: `src/top`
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
    "src/base/CMakeLists.txt": (
        "add_library(base STATIC base.h)\ntarget_link_libraries(base PUBLIC Qt6::Core)\n"
    ),
    "src/mid/CMakeLists.txt": (
        "# the part is a library of its own\n"
        "add_library(part STATIC part.h part.cpp)\n"
        'target_link_libraries(part PUBLIC base "Qt6::Gui")\n'
        "add_library(mid STATIC mid.cpp)\n"
        "target_link_libraries(mid\n    PUBLIC part base\n"
        "    PRIVATE $<$<CONFIG:Debug>:Qt6::Test>)\n"
    ),
    "src/top/CMakeLists.txt": (
        "add_library(top STATIC top.h top.cpp)\n"
        "target_link_libraries(top PUBLIC mid part Qt6::Widgets Qt6::PrintSupport)\n"
    ),
    "tests/CMakeLists.txt": (
        "add_executable(top_test top_test.cpp)\n"
        "target_link_libraries(top_test top Qt6::Widgets)\n"
    ),
    # Qt's include folder, as far as the cases need it.
    "qt/QtCore/QString": "",
    "qt/QtGui/qaction.h": "",
    "qt/QtWidgets/QWidget": "",
    "qt/QtWidgets/qwidget.h": "",
    "qt/QtWidgets/QDialog": "",
    "qt/QtWidgets/qaction.h": "",  # kept for QtGui's QAction
    "qt/QtPrintSupport/QPrinter": "",
    "qt/QtSvgWidgets/QSvgWidget": "",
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
        TABLE.replace("| `tests` | `*` |\n",
                      "| `tests` | `*` |\n| `src/top/none` | `src/base` |\n"),
        ["row src/top/none (line 10) names nothing in the tree"],
    ),
    (
        "widget headers below the widget rows, by bare name, module path and lower case",
        {
            "src/base/base.cpp": "#include <QWidget>\n#include <QtWidgets/QDialog>\n",
            "src/mid/mid.cpp": '#include "qwidget.h"\n#include <QPrinter>\n#include <QSvgWidget>\n',
        },
        TABLE,
        [
            "src/base/base.cpp:1: includes QWidget of QtWidgets, which only the widget rows",
            "src/base/base.cpp:2: includes QtWidgets/QDialog of QtWidgets",
            "src/mid/mid.cpp:1: includes qwidget.h of QtWidgets",
            "src/mid/mid.cpp:2: includes QPrinter of QtPrintSupport",
            "src/mid/mid.cpp:3: includes QSvgWidget of QtSvgWidgets",
        ],
    ),
    (
        "a header that another module holds too is not the widgets' own",
        {"src/base/base.cpp": "#include <qaction.h>\n#include <QString>\n"},
        TABLE,
        [],
    ),
    (
        "widget headers in the widget row and in a row that may include every row",
        {"src/top/top.cpp": "#include <QWidget>\n#include <QPrinter>\n",
         "tests/top_test.cpp": "#include <QtWidgets/QDialog>\n"},
        TABLE,
        [],
    ),
    (
        "a link upwards",
        {"src/base/CMakeLists.txt": "add_library(base STATIC base.h)\n"
                                    "target_link_libraries(base PRIVATE top)\n"},
        TABLE,
        ["src/base/CMakeLists.txt:2: base (src/base) links top (src/top), which src/base may not"],
    ),
    (
        "a library of a part of a folder that links the rest of it",
        {"src/mid/CMakeLists.txt": "add_library(part STATIC part.h part.cpp)\n"
                                   "add_library(mid mid.cpp)\n"
                                   "target_link_libraries(part INTERFACE mid)\n"},
        TABLE,
        ["src/mid/CMakeLists.txt:3: part (src/mid/part) links mid (src/mid), which src/mid/part"],
    ),
    (
        "Qt Widgets and Print Support linked below the widget rows",
        {"src/mid/CMakeLists.txt": "add_library(mid STATIC mid.cpp)\n"
                                   "target_link_libraries(mid PUBLIC Qt6::Widgets\n"
                                   "  Qt::PrintSupport)\n"},
        TABLE,
        ["src/mid/CMakeLists.txt:2: mid (src/mid) links Qt6::Widgets, which only the widget rows",
         "src/mid/CMakeLists.txt:2: mid (src/mid) links Qt::PrintSupport"],
    ),
    (
        "links spelled with a variable, in upper case, or inside a generator expression",
        {"src/base/CMakeLists.txt": "add_library(base STATIC base.h)\n"
                                    "set(libs Qt6::Core top)\n"
                                    "TARGET_LINK_LIBRARIES(base PUBLIC ${libs})\n"
                                    "target_link_libraries(base PRIVATE Qt${QT_VERSION_MAJOR}::Widgets"
                                    " $<LINK_ONLY:mid> $<$<CONFIG:Debug>:Qt6::Test>)\n"},
        TABLE,
        ["src/base/CMakeLists.txt:3: base (src/base) links top (src/top)",
         "src/base/CMakeLists.txt:4: base (src/base) links Qt6::Widgets",
         "src/base/CMakeLists.txt:4: base (src/base) links mid (src/mid)"],
    ),
    (
        "links made in the tree's own CMakeLists.txt and in cmake/",
        {"CMakeLists.txt": "add_subdirectory(src)\ntarget_link_libraries(base PRIVATE top)\n",
         "cmake/extra.cmake": "target_link_libraries(part PRIVATE Qt6::Widgets)\n"},
        TABLE,
        ["CMakeLists.txt:2: base (src/base) links top (src/top)",
         "cmake/extra.cmake:1: part (src/mid/part) links Qt6::Widgets"],
    ),
    (
        "link_libraries, which links every target made below it",
        {"src/mid/CMakeLists.txt": "link_libraries(top)\n"
                                   "add_library(part STATIC part.h part.cpp)\n"
                                   "add_library(mid STATIC mid.cpp)\n"},
        TABLE,
        ["src/mid/CMakeLists.txt:1: mid (src/mid) links top (src/top)",
         "src/mid/CMakeLists.txt:1: part (src/mid/part) links top (src/top)"],
    ),
    (
        "a library made of files of two rows",
        {"src/top/CMakeLists.txt": "add_library(top STATIC top.cpp ../base/base.h)\n"},
        TABLE,
        ["src/top/CMakeLists.txt:1: top is made of files of the rows src/base, src/top"],
    ),
    (
        "a widget row that is not a row",
        {},
        TABLE.replace("Widget rows: `src/top`", "Widget rows: `src/top`, `src/gone`"),
        ["widget row src/gone is not a row"],
    ),
]


def run_main(args):
    """The check's exit code and the problems it names (its last line, the total, dropped)."""
    err = io.StringIO()
    with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
        code = check_layers.main(args)
    problems = [line for line in err.getvalue().splitlines() if line]
    return code, problems[:-1] if code == 1 else problems


class LayerCheck(unittest.TestCase):
    def run_check(self, files, table, qt_headers="qt"):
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
            return run_main(["--root", root, "--qt-headers", os.path.join(root, qt_headers)])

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

    def test_a_page_without_the_widget_rows_is_refused(self):
        code, problems = self.run_check({}, TABLE.replace("Widget rows: `src/top`", ""))
        self.assertEqual(code, 2)
        self.assertIn("Widget rows", problems[0])

    def test_a_folder_that_is_not_qts_headers_is_refused(self):
        code, problems = self.run_check({}, TABLE, qt_headers="src")
        self.assertEqual(code, 2)
        self.assertIn("QtWidgets", problems[0])


REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Deliberate faults in a copy of the repository's own tree: (what, file, text it replaces (None:
# put at the top), the text, the problem's beginning).
REAL_FAULTS = [
    ("a Qt Widgets header in the report engine", "src/report/report.h", None,
     "#include <QtWidgets/QWidget>\n",
     "src/report/report.h:1: includes QtWidgets/QWidget of QtWidgets"),
    ("a link from the table engine to the store above it", "src/dbf/CMakeLists.txt",
     "lotdraw_common Qt6::Core", "lotdraw_common lotdraw_store Qt6::Core",
     "src/dbf/CMakeLists.txt:8: lotdraw_dbf (src/dbf) links lotdraw_store (src/store)"),
    ("a link from the table engine to Qt Widgets", "src/dbf/CMakeLists.txt",
     "lotdraw_common Qt6::Core", "lotdraw_common Qt6::Core Qt6::Widgets",
     "src/dbf/CMakeLists.txt:8: lotdraw_dbf (src/dbf) links Qt6::Widgets"),
    ("a Qt Print Support header in a fuzzer", "fuzz/dbf/dbf_fuzzer.cpp", None,
     "#include <QPrinter>\n", "fuzz/dbf/dbf_fuzzer.cpp:1: includes QPrinter of QtPrintSupport"),
]


@unittest.skipUnless(check_layers.find_qt_headers(), "Qt's headers are not installed")
class RealTree(unittest.TestCase):
    """The repository's sources and layer table, with Qt's installed headers."""

    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        wanted = check_layers.SOURCE_SUFFIXES + ("CMakeLists.txt", ".md")
        for top in ("src", "docs", "fuzz", "tools", "tests", "bench"):
            for folder, _, files in os.walk(os.path.join(REPOSITORY, top)):
                for name in files:
                    if name.endswith(wanted):
                        path = os.path.relpath(os.path.join(folder, name), REPOSITORY)
                        os.makedirs(os.path.join(self.root, os.path.dirname(path)), exist_ok=True)
                        shutil.copy(os.path.join(REPOSITORY, path), os.path.join(self.root, path))

    def check(self):
        return run_main(["--root", self.root])

    def test_the_copy_keeps_its_layers(self):
        self.assertEqual(self.check(), (0, []))

    def test_each_deliberate_fault_fails(self):
        for what, path, old, new, beginning in REAL_FAULTS:
            with self.subTest(what):
                full = os.path.join(self.root, path)
                with open(full, encoding="utf-8") as f:
                    text = f.read()
                self.assertTrue(old is None or old in text, f"{path} no longer holds {old!r}")
                with open(full, "w", encoding="utf-8") as f:
                    f.write(new + text if old is None else text.replace(old, new, 1))
                try:
                    code, problems = self.check()
                finally:
                    with open(full, "w", encoding="utf-8") as f:
                        f.write(text)
                self.assertEqual(code, 1, problems)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(beginning), problems)


if __name__ == "__main__":
    unittest.main()
