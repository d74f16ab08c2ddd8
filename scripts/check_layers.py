#!/usr/bin/python3
"""Checks that every #include and every link keeps to the layers of docs/architecture.md.

Reads the table "folder | may include" of that page and fails, naming the file and line, when a
source file includes a header of a row that its own row does not allow, or when a
target_link_libraries of a CMakeLists.txt links a target of the project whose row its own row may
not include. Links are read in every CMakeLists.txt and cmake/*.cmake, in any letter case, through
the variables the file sets and inside generator expressions; a link_libraries links every target
made in its folder and below. Qt Widgets and Qt Print Support (their headers, and the targets Qt6::Widgets,
Qt6::PrintSupport and the other Qt6::...Widgets) are for the widget rows that the page names on
its line "Widget rows:", and for the rows that may include one of them. The headers are those of
Qt's installation (found by qtpaths6 or qmake6, or given by --qt-headers). Also fails when the
table itself is wrong: a row that names nothing in the tree, an entry that is not a row, two rows
that reach each other, or a folder of src/ without a row. Python 3 standard library only.

    /usr/bin/python3 scripts/check_layers.py [--root DIR] [--doc FILE] [--qt-headers DIR]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
CODE = re.compile(r"`([^`]*)`")


class TableError(Exception):
    pass


WIDGET_ROWS = re.compile(r"^\s*Widget rows:(.*)$")


def read_widget_rows(doc_path):
    """The rows named on the page's line "Widget rows: `...`, `...`"."""
    with open(doc_path, encoding="utf-8") as f:
        for line in f:
            m = WIDGET_ROWS.match(line)
            if m:
                return [name.strip("/") for name in CODE.findall(m.group(1))]
    raise TableError(f"{doc_path}: no line \"Widget rows: `...`\" that names the widget rows")


def read_table(doc_path):
    """The rows of the table, in order: (row, [entries]). Entries are row names or "*"."""
    with open(doc_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    rows = []
    in_table = False
    for number, line in enumerate(lines, 1):
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if "|" in line else None
        if not in_table:
            if cells and [c.lower() for c in cells] == ["folder", "may include"]:
                in_table = True
            continue
        if cells is None:
            break
        if all(set(c) <= set("-: ") for c in cells):
            continue  # the line under the head
        if len(cells) != 2:
            raise TableError(f"{doc_path}:{number}: a row needs two cells: {line.strip()}")
        names = CODE.findall(cells[0])
        if len(names) != 1:
            raise TableError(f"{doc_path}:{number}: the first cell names one folder in `...`")
        entries = CODE.findall(cells[1])
        rows.append((names[0].strip("/"), [e.strip("/") for e in entries], number))
    if not rows:
        raise TableError(f"{doc_path}: no table with the head | folder | may include |")
    return rows


def inside(path, row):
    """True when `path` (a file or a row, relative to the root) lies in `row`."""
    return path == row or path.startswith(row + "/")


def row_of(path, rows, root):
    """The longest row that holds the file `path`: a folder row holds what lies under it, a file
    row (a name without extension) the files of that name."""
    best = None
    stem = os.path.splitext(path)[0]
    for row in rows:
        if os.path.isdir(os.path.join(root, row)):
            holds = path.startswith(row + "/")
        else:
            holds = stem == row
        if holds and (best is None or len(row) > len(best)):
            best = row
    return best


def allowed(own, target, entries):
    if inside(target, own):
        return True
    return any(e == "*" or inside(target, e) for e in entries)


def check_table(rows, widget_rows, root):
    problems = []
    names = [r for r, _, _ in rows]
    for w in widget_rows:
        if w not in names:
            problems.append(f"widget row {w} is not a row")
    for row, entries, line in rows:
        if names.count(row) > 1:
            problems.append(f"row {row} is given twice")
        exists = os.path.isdir(os.path.join(root, row)) or any(
            os.path.splitext(f)[0] == os.path.basename(row)
            for f in _listdir(os.path.join(root, os.path.dirname(row)))
        )
        if not exists:
            problems.append(f"row {row} (line {line}) names nothing in the tree")
        for e in entries:
            if e != "*" and e not in names:
                problems.append(f"row {row} (line {line}) allows {e}, which is not a row")
    # Two rows that reach each other are a cycle; a row inside another reaches it anyway.
    table = {r: e for r, e, _ in rows}
    for a in names:
        for b in names:
            if a < b and not inside(a, b) and not inside(b, a):
                ab = any(x != "*" and inside(b, x) for x in table[a])
                ba = any(x != "*" and inside(a, x) for x in table[b])
                if ab and ba:
                    problems.append(f"rows {a} and {b} may include each other")
    src = os.path.join(root, "src")
    for entry in sorted(_listdir(src)):
        if os.path.isdir(os.path.join(src, entry)) and f"src/{entry}" not in names:
            problems.append(f"folder src/{entry} has no row")
    return problems


def _listdir(path):
    try:
        return os.listdir(path)
    except OSError:
        return []


def source_files(root, tops):
    for top in sorted(tops):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, includer, kind, name, src_folders):
    """The included file relative to the root, or None for a header from outside the project."""
    candidates = []
    if kind == '"':
        candidates.append(os.path.join(os.path.dirname(includer), name))
    candidates.append(os.path.join("src", name))
    for c in candidates:
        path = os.path.normpath(c).replace(os.sep, "/")
        if not path.startswith("../") and os.path.isfile(os.path.join(root, path)):
            return path
    # A header of a layer that does not exist still names its layer.
    first = name.split("/", 1)[0]
    if "/" in name and first in src_folders:
        return "src/" + name
    return None


def may_use_widgets(row, table, widget_rows):
    """A widget row, a row inside one, or a row that may include one."""
    return any(inside(row, w) or allowed(row, w, table[row]) for w in widget_rows)


def find_qt_headers():
    """The folder of Qt's headers as its tools report it, or None."""
    for tool, option in (("qtpaths6", "--query"), ("qmake6", "-query"), ("qtpaths", "--query")):
        if shutil.which(tool):
            try:
                out = subprocess.run([tool, option, "QT_INSTALL_HEADERS"], capture_output=True,
                                     text=True, timeout=60).stdout.strip()
            except (OSError, subprocess.SubprocessError):
                continue
            if out and os.path.isdir(out):
                return out
    return None


class WidgetHeaders:
    """The headers of Qt Widgets, Qt Print Support and the other Qt ...Widgets modules, and
    their CMake targets."""

    def __init__(self, qt_headers):
        modules = [m for m in _listdir(qt_headers) if os.path.isdir(os.path.join(qt_headers, m))]
        self.modules = sorted(m for m in modules if m == "QtPrintSupport" or m.endswith("Widgets"))
        if "QtWidgets" not in self.modules:
            raise TableError(f"{qt_headers}: no folder QtWidgets; give Qt's headers by "
                             "--qt-headers")
        # A bare name that another module holds too (QtWidgets keeps qaction.h for QtGui's
        # QAction) is not the widgets' own.
        others = set()
        for m in modules:
            if m not in self.modules:
                others.update(_listdir(os.path.join(qt_headers, m)))
        self.bare = {}
        for m in self.modules:
            for name in _listdir(os.path.join(qt_headers, m)):
                if name not in others:
                    self.bare.setdefault(name, m)
        self.targets = {prefix + m[2:] for m in self.modules for prefix in ("Qt6::", "Qt::")}

    def module_of(self, name):
        """The module of the included `name` when it is one of these headers, else None."""
        first, _, rest = name.partition("/")
        if rest:
            return first if first in self.modules else None
        return self.bare.get(name)


def check_includes(rows, widget_rows, widgets, root):
    table = {r: e for r, e, _ in rows}
    names = list(table)
    tops = {r.split("/", 1)[0] for r in names} | {"src"}
    src_folders = {e for e in _listdir(os.path.join(root, "src"))}
    problems = []
    for path in source_files(root, tops):
        own = row_of(path, names, root)
        if own is None:
            problems.append(f"{path}: no row of the table holds this file")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(root, path, m.group(1), m.group(2), src_folders)
                if target is None:
                    module = widgets.module_of(m.group(2))
                    if module and not may_use_widgets(own, table, widget_rows):
                        problems.append(
                            f"{path}:{number}: includes {m.group(2)} of {module}, which only "
                            f"the widget rows and the rows that may include one may use"
                        )
                    continue
                target_row = row_of(target, names, root)
                if target_row is None:
                    problems.append(
                        f"{path}:{number}: includes {m.group(2)}, which no row of the table holds"
                    )
                elif not allowed(own, target_row, table[own]):
                    problems.append(
                        f"{path}:{number}: includes {m.group(2)} ({target_row}), "
                        f"which {own} may not include"
                    )
    return problems


COMMAND = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\(")
# The commands that make a target: how to find its name and its sources in the arguments.
DEFINITIONS = {"add_library", "add_executable", "lotdraw_library", "lotdraw_benchmark"}
TARGET_KEYWORDS = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE", "EXCLUDE_FROM_ALL",
                   "WIN32", "MACOSX_BUNDLE", "IMPORTED", "GLOBAL", "ALIAS"}
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE",
                 "LINK_INTERFACE_LIBRARIES", "debug", "optimized", "general"}
# The project's helper that makes a target and links it in one call:
# lotdraw_fuzzer(<name> <source> <libraries...>).
LINKING_HELPERS = {"lotdraw_fuzzer": 2}


def cmake_commands(text):
    """The commands of a CMakeLists.txt: (line, name, [arguments]), comments and quotes gone."""
    commands = []
    i = 0
    line = 1
    while i < len(text):
        c = text[i]
        if c == "#":
            end = text.find("\n", i)
            i = len(text) if end < 0 else end
            continue
        starts_word = i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
        m = COMMAND.match(text, i) if starts_word else None
        if not m:
            line += c == "\n"
            i += 1
            continue
        start_line = line
        i = m.end()
        depth, args, word, quoted = 1, [], "", False
        while i < len(text) and depth:
            c = text[i]
            if c == "\n":
                line += 1
            if quoted:
                if c == "\\" and i + 1 < len(text):
                    word += text[i + 1]
                    i += 2
                    continue
                if c == '"':
                    quoted = False
                else:
                    word += c
            elif c == '"':
                quoted = True
            elif c == "#":
                end = text.find("\n", i)
                i = len(text) if end < 0 else end
                continue
            elif c == "(":
                depth += 1
                word += c
            elif c == ")":
                depth -= 1
                if depth:
                    word += c
            elif c.isspace():
                if word:
                    args.append(word)
                word = ""
            else:
                word += c
            i += 1
        if word:
            args.append(word)
        commands.append((start_line, m.group(1), args))
    return commands


def cmake_files(root, tops):
    """Every CMakeLists.txt under the tops, and the tree's own ones with its cmake/*.cmake, which
    may link a target of the project as well as any."""
    if os.path.isfile(os.path.join(root, "CMakeLists.txt")):
        yield "CMakeLists.txt"
    for name in sorted(_listdir(os.path.join(root, "cmake"))):
        if name.endswith(".cmake"):
            yield "cmake/" + name
    for top in sorted(tops):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            if "CMakeLists.txt" in files:
                yield os.path.relpath(os.path.join(folder, "CMakeLists.txt"), root).replace(
                    os.sep, "/")


def literal(arg):
    return "${" not in arg and "$<" not in arg


VARIABLE = re.compile(r"\$\{([A-Za-z0-9_]+)\}")
# Outside the file that sets it, the one variable a link is likely to spell a Qt target with.
KNOWN_VARIABLES = {"QT_VERSION_MAJOR": ["6"]}
GENEX_SEPARATORS = re.compile(r"\$<|>|(?<!:):(?!:)|[;,]")


def expand(args, variables):
    """The arguments with the variables this file set replaced by their values (a list value
    gives one argument a value); an argument that names a variable not set stays as it is."""
    out = []
    for arg in args:
        names = VARIABLE.findall(arg)
        if not names or any(n not in variables for n in names):
            out.append(arg)
        elif VARIABLE.fullmatch(arg):
            out.extend(variables[names[0]])
        else:
            out.append(VARIABLE.sub(lambda m: ";".join(variables[m.group(1)]), arg))
    return out


def linked_names(arg):
    """The names an argument of target_link_libraries may link: itself, or the words inside a
    generator expression ($<LINK_ONLY:Qt6::Widgets>, $<$<CONFIG:Debug>:lib>)."""
    if "$<" not in arg:
        return [arg] if literal(arg) else []
    return [w for w in GENEX_SEPARATORS.split(arg) if w and literal(w)]


def check_links(rows, widget_rows, widgets, root):
    table = {r: e for r, e, _ in rows}
    names = list(table)
    tops = {r.split("/", 1)[0] for r in names} | {"src"}
    problems = []
    rows_of_targets = {}  # target: (row, where it is made)
    links = []  # (where, target, [libraries])
    everywhere = []  # (where, folder, [libraries]): link_libraries, for the targets under folder
    folders_of_targets = {}
    for cmake in cmake_files(root, tops):
        folder = os.path.dirname(cmake)
        with open(os.path.join(root, cmake), encoding="utf-8", errors="replace") as f:
            commands = cmake_commands(f.read())
        variables = dict(KNOWN_VARIABLES)
        for line, command, args in commands:
            where = f"{cmake}:{line}"
            # Command names are not case-sensitive.
            command = command.lower()
            if command == "set" and args and literal(args[0]):
                values = [a for a in args[1:] if a not in ("PARENT_SCOPE", "CACHE")]
                variables[args[0]] = expand(values, variables)
                continue
            if command == "list" and len(args) > 2 and args[0] == "APPEND":
                variables[args[1]] = variables.get(args[1], []) + expand(args[2:], variables)
                continue
            args = expand(args, variables)
            if command in DEFINITIONS or command in LINKING_HELPERS:
                if not args or not literal(args[0]):
                    continue
                name = args[0]
                rest = args[1:]
                if command in LINKING_HELPERS:
                    sources = rest[: LINKING_HELPERS[command] - 1]
                    links.append((where, name, rest[LINKING_HELPERS[command] - 1 :]))
                else:
                    sources = [a for a in rest if a not in TARGET_KEYWORDS]
                if "ALIAS" in rest or "IMPORTED" in rest:
                    continue
                files = [os.path.normpath(os.path.join(folder, a)).replace(os.sep, "/")
                         for a in sources if literal(a)]
                source_rows = sorted({row_of(p, names, root) or folder for p in files}) or [
                    row_of(cmake, names, root) or folder]
                if len(source_rows) > 1:
                    problems.append(f"{where}: {name} is made of files of the rows "
                                    f"{', '.join(source_rows)}")
                rows_of_targets[name] = (source_rows[0], where)
                folders_of_targets[name] = folder
            elif command == "target_link_libraries" and args and literal(args[0]):
                links.append((where, args[0], args[1:]))
            elif command == "link_libraries":
                everywhere.append((where, folder, args))
    for where, folder, libraries in everywhere:
        for name, made_in in folders_of_targets.items():
            if folder == "" or made_in == folder or made_in.startswith(folder + "/"):
                links.append((where, name, libraries))
    for where, name, libraries in links:
        if name not in rows_of_targets:
            continue
        own = rows_of_targets[name][0]
        if own not in table:
            continue
        for lib in [n for arg in libraries for n in linked_names(arg)]:
            if lib in LINK_KEYWORDS:
                continue
            if lib in widgets.targets:
                if not may_use_widgets(own, table, widget_rows):
                    problems.append(f"{where}: {name} ({own}) links {lib}, which only the widget "
                                    f"rows and the rows that may include one may link")
            elif lib in rows_of_targets:
                target_row = rows_of_targets[lib][0]
                if not allowed(own, target_row, table[own]):
                    problems.append(f"{where}: {name} ({own}) links {lib} ({target_row}), "
                                    f"which {own} may not include")
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="the source tree")
    parser.add_argument("--doc", help="the page with the table (default: docs/architecture.md)")
    parser.add_argument("--qt-headers", help="Qt's include folder (default: as qtpaths6 says)")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    doc = args.doc or os.path.join(root, "docs", "architecture.md")
    try:
        rows = read_table(doc)
        widget_rows = read_widget_rows(doc)
        qt_headers = args.qt_headers or find_qt_headers()
        if not qt_headers:
            raise TableError("Qt's headers not found (no qtpaths6 or qmake6); give --qt-headers")
        widgets = WidgetHeaders(qt_headers)
    except (OSError, TableError) as e:
        print(f"layer check: {e}", file=sys.stderr)
        return 2
    problems = (check_table(rows, widget_rows, root)
                + check_includes(rows, widget_rows, widgets, root)
                + check_links(rows, widget_rows, widgets, root))
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"layer check: {len(problems)} problem(s); the layers are in {doc}", file=sys.stderr)
        return 1
    print(f"layer check: every include and link keeps to the {len(rows)} rows of the layer "
          f"table, and {', '.join(widgets.modules)} to the widget rows")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
