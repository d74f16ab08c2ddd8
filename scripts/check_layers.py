#!/usr/bin/python3
"""Checks that every #include keeps to the layers of docs/architecture.md.

Reads the table "folder | may include" of that page and fails, naming the file and line, when a
source file includes a header of a row that its own row does not allow. Also fails when the table
itself is wrong: a row that names nothing in the tree, an entry that is not a row, two rows that
reach each other, or a folder of src/ without a row. Python 3 standard library only.

    /usr/bin/python3 scripts/check_layers.py [--root DIR] [--doc FILE]
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
CODE = re.compile(r"`([^`]*)`")


class TableError(Exception):
    pass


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


def check_table(rows, root):
    problems = []
    names = [r for r, _, _ in rows]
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


def check_includes(rows, root):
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


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="the source tree")
    parser.add_argument("--doc", help="the page with the table (default: docs/architecture.md)")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    doc = args.doc or os.path.join(root, "docs", "architecture.md")
    try:
        rows = read_table(doc)
    except (OSError, TableError) as e:
        print(f"layer check: {e}", file=sys.stderr)
        return 2
    problems = check_table(rows, root) + check_includes(rows, root)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"layer check: {len(problems)} problem(s); the layers are in {doc}", file=sys.stderr)
        return 1
    print(f"layer check: every include keeps to the {len(rows)} rows of the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
