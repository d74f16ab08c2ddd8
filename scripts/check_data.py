#!/usr/bin/python3
"""Checks that data/ holds what the tools write: the report templates as
tools/report/make_templates.py writes them and the empty tables as tools/make_tables writes them,
regenerated into a scratch folder and compared byte for byte, but for the date of the last change
in a table's header (bytes 1 to 3), which is the day the table was written. Also fails on a
template or table in data/ that no tool writes (it would ship all the same), and on a sheet size
of src/store/sheet_sizes.json whose picture is not in data/icons. Python 3 standard library only.

    /usr/bin/python3 scripts/check_data.py [--root DIR] [--make-tables PROGRAM]

The tables' tool is a program of the build (default: build/dev/tools/make_tables under the root).
Exits 0 when data/ is as the tools write it, 1 when it is not, 2 when a tool cannot run.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

# The kinds of file in data/ that the tools write; the rest (icons, the menu entry) is drawn by
# hand.
GENERATED = (".frf", ".dbf")
DATE = slice(1, 4)  # YY MM DD of a dBASE header


class ToolError(Exception):
    pass


def run(command):
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=300)
    except (OSError, subprocess.SubprocessError) as e:
        raise ToolError(f"{command[0]}: {e}")
    if done.returncode != 0:
        raise ToolError(f"{' '.join(command)} failed ({done.returncode}): "
                        f"{(done.stderr or done.stdout).strip()}")


def regenerate(root, make_tables, out):
    run([sys.executable, os.path.join(root, "tools", "report", "make_templates.py"), out])
    if not os.access(make_tables, os.X_OK):
        raise ToolError(f"{make_tables} is not there; build the project first or give "
                        "--make-tables")
    run([make_tables, out])


def same(name, shipped, written):
    if name.endswith(".dbf") and len(shipped) > DATE.stop and len(written) > DATE.stop:
        shipped = shipped[:DATE.start] + written[DATE] + shipped[DATE.stop:]
    return shipped == written


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check(root, make_tables):
    data = os.path.join(root, "data")
    problems = []
    with tempfile.TemporaryDirectory() as out:
        regenerate(root, make_tables, out)
        written = sorted(os.listdir(out))
        for name in written:
            path = os.path.join(data, name)
            if not os.path.isfile(path):
                problems.append(f"data/{name} is missing; the tools write it")
            elif not same(name, read(path), read(os.path.join(out, name))):
                problems.append(f"data/{name} is not as the tools write it")
    for name in sorted(os.listdir(data)):
        if name.endswith(GENERATED) and name not in written:
            problems.append(f"data/{name} is written by no tool")
    with open(os.path.join(root, "src", "store", "sheet_sizes.json"), encoding="utf-8") as f:
        sizes = json.load(f)["sheets"]
    for size in sizes:
        icon = os.path.join("data", "icons", size["icon"] + ".svg")
        if not os.path.isfile(os.path.join(root, icon)):
            problems.append(f"{icon}, the picture of the {size['places']} places, is missing")
    return problems, written


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here), help="the source tree")
    parser.add_argument("--make-tables", help="the tables' tool (default: the dev build's)")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    make_tables = args.make_tables or os.path.join(root, "build", "dev", "tools", "make_tables")
    try:
        problems, written = check(root, make_tables)
    except (OSError, ValueError, KeyError, ToolError) as e:
        print(f"data check: {e}", file=sys.stderr)
        return 2
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        print(f"data check: {len(problems)} problem(s); run tools/report/make_templates.py and "
              "make_tables data/ to write data/ anew", file=sys.stderr)
        return 1
    print(f"data check: the {len(written)} files of data/ that tools write are as they write them")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
