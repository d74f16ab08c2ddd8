#!/usr/bin/python3
"""Installs the Debian package into a scratch root (dpkg -x) and uses it as a user would.

    /usr/bin/python3 tests/package/install_test.py <lotdraw_<version>_<arch>.deb> [--shots DIR]

Under Xvfb with openbox, as an ordinary user (nobody, when run as root) with a fresh home, it
starts the package's launcher and checks that the window shows, that the user's folder holds the
shipped tables and templates, that every file the running program has mapped comes from a
package the .deb depends on (directly or through those packages' own dependencies), and that a
draw made with the window's buttons writes sort.dbf into the user's folder and nothing into the
installed tree. It says what it saw; screenshots go to DIR when given.
"""

import argparse
import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile
import time

import dbfread

TITLE = "Жеребьевка участников"
SHIPPED = ["sort.dbf", "name.dbf", "rep4.frf", "rep8.frf", "rep16.frf", "rep32.frf"]
NAMES = ["Иванов Иван", "Петров Пётр", "Сидоров"]
# Where the buttons and the list grid lie, from the window's top left corner, as Qt lays the
# window out with DejaVu Sans (the package depends on it). Each click's outcome is checked, so a
# click that misses fails with a screenshot to look at.
EXIT_BUTTON = (20, 17)
DRAW_BUTTON = (116, 17)  # "Жеребьевка..."
FOUR_BUTTON = (167, 17)  # "4 участника..."
LIST_FIRST_ROW = (150, 125)
# Packages whose libraries Qt opens only when they are there, and does without otherwise; a
# package need not depend on them.
OPTIONAL = {
    "libxcursor1": "the X11 platform's cursor themes",
    "libxrender1": "what libxcursor1 needs",
}
# The longest any one step may take before the test gives up: a limit, not a measure.
PATIENCE = 30.0


class Failure(Exception):
    pass


def wait_for(what, check, patience=PATIENCE):
    """Polls `check` until it gives something true; fails naming `what` after `patience`."""
    end = time.monotonic() + patience
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"waited {patience:.0f} s for {what}")
        time.sleep(0.1)


def records(path):
    """The (PLACE, FIO) of each record, or None while the table cannot be read."""
    try:
        return [(r["PLACE"], r["FIO"]) for r in dbfread.DBF(path, encoding="cp866")]
    except Exception:  # a table caught between two writes is read again at the next poll
        return None


def tree_state(top):
    """Every path under `top` with its kind, size, time and mode."""
    state = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            state[os.path.relpath(path, top)] = (st.st_mode, st.st_size, st.st_mtime_ns)
    return state


def depends_closure(deb):
    """The packages the .deb names, and those with everything they depend on in turn."""
    named = set()
    for field in ("Pre-Depends", "Depends"):
        value = subprocess.run(["dpkg-deb", "-f", deb, field], capture_output=True, text=True,
                               check=True).stdout
        for alternative in re.split(r"[,|]", value):
            name = re.sub(r"[\s(:\[].*", "", alternative.strip())
            if name:
                named.add(name)
    out = subprocess.run(
        ["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
         "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances", *sorted(named)],
        capture_output=True, text=True, check=True,
    ).stdout
    closure = {line.strip("<>").split(":")[0] for line in out.splitlines()
               if line and not line.startswith(" ")}
    return sorted(named), closure


def owners(paths):
    """The installed package that holds each of `paths`, for those a package holds."""
    # Merged /usr: dpkg may know a file of /usr/lib by its older name under /lib.
    names = {p: [p, p[len("/usr"):]] if p.startswith("/usr/") else [p] for p in paths}
    found = subprocess.run(["dpkg-query", "-S", *sorted({n for ns in names.values() for n in ns})],
                           capture_output=True, text=True).stdout
    holder = {}
    for line in found.splitlines():
        packages, _, path = line.partition(": ")
        holder[path] = packages.split(",")[0].split(":")[0].strip()
    return {p: next(holder[n] for n in ns if n in holder)
            for p, ns in names.items() if any(n in holder for n in ns)}


def essential(packages):
    """Those of `packages` that every Debian system has (their files need no dependency)."""
    found = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Essential}\n", *packages],
                           capture_output=True, text=True).stdout
    return {line.split()[0] for line in found.splitlines() if line.endswith(" yes")}


class Session:
    """The scratch root, the display, the window manager and the user who runs the program."""

    def __init__(self, deb, shots):
        self.deb = os.path.abspath(deb)
        self.shots = shots
        self.processes = []
        self.display = None
        self.log = None
        self.work = tempfile.mkdtemp(prefix="lotdraw-install-")
        os.chmod(self.work, 0o755)  # the user must reach the scratch root
        self.root = os.path.join(self.work, "root")
        subprocess.run(["dpkg", "-x", self.deb, self.root], check=True)
        if os.geteuid() == 0:
            user = pwd.getpwnam("nobody")
            self.as_user = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        else:
            user = pwd.getpwuid(os.geteuid())
            self.as_user = []
        self.uid = user.pw_uid
        self.home = os.path.join(self.work, "home")
        self.runtime = os.path.join(self.work, "runtime")
        for folder in (self.home, self.runtime):
            os.mkdir(folder, 0o700)
            os.chown(folder, user.pw_uid, user.pw_gid)
        self.folder = os.path.join(self.home, ".local", "share", "lotdraw")

    def start_display(self):
        read, write = os.pipe()
        self.processes.append(subprocess.Popen(
            # -noreset: the server keeps the layout after setxkbmap, its only client, has left.
            ["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        self.display = ":" + number
        # The Russian layout, so that xdotool types the names with its keys, as a keyboard
        # does. Without it, xdotool remaps a spare key for each letter, and the program may read
        # that key before the new mapping reaches it: the letter comes out wrong or not at all.
        subprocess.run(["setxkbmap", "-display", self.display, "-layout", "ru"], check=True)
        wm_home = os.path.join(self.work, "wm-home")
        os.mkdir(wm_home)
        self.processes.append(subprocess.Popen(
            ["openbox", "--sm-disable"], env={"DISPLAY": self.display, "HOME": wm_home,
                                              "PATH": os.environ["PATH"]},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def x(self, *args):
        return subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display},
                              capture_output=True, text=True)

    def shot(self, name):
        if self.shots:
            os.makedirs(self.shots, exist_ok=True)
            path = os.path.join(self.shots, name + ".png")
            subprocess.run(["import", "-window", "root", path],
                           env={**os.environ, "DISPLAY": self.display}, check=True)
            print(f"   screenshot {path}")

    def start(self, what):
        """Runs the launcher as the user; the window's id once it shows and has the focus."""
        self.launch()
        wid = wait_for(f"the window {TITLE} of {what}", self.window)
        # The store opens when the window first takes the focus; the buttons wait for that.
        wait_for(f"the window of {what} to take the focus",
                 lambda: self.x("getactivewindow").stdout.strip() == wid)
        return wid

    def launch(self):
        if self.log:
            self.log.close()
        env = ["env", "-i", "HOME=" + self.home, "PATH=/usr/bin:/bin", "DISPLAY=" + self.display,
               "LANG=C.UTF-8", "XDG_RUNTIME_DIR=" + self.runtime]
        self.log = open(os.path.join(self.work, "program.log"), "w+")
        self.program = subprocess.Popen(
            [*self.as_user, *env, os.path.join(self.root, "usr", "bin", "lotdraw")],
            cwd="/", stdout=self.log, stderr=subprocess.STDOUT)
        self.processes.append(self.program)

    def window(self):
        found = self.x("search", "--onlyvisible", "--name", TITLE)
        return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None

    def click(self, wid, where):
        self.x("mousemove", "--window", wid, str(where[0]), str(where[1]), "click", "1")

    def close(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def run(deb, shots):
    s = Session(deb, shots)
    try:
        installed = tree_state(s.root)
        print(f"== unpacked {os.path.basename(deb)}: {len(installed)} paths; "
              f"running as uid {s.uid}")
        s.start_display()
        wid = s.start("the first start")
        print(f"== the window shows ({TITLE}) and has the focus")
        s.shot("1-started")

        present = sorted(os.listdir(s.folder))
        print(f"== the user's folder holds: {' '.join(present)}")
        for name in SHIPPED:
            with open(os.path.join(s.folder, name), "rb") as a, \
                    open(os.path.join(s.root, "usr", "share", "lotdraw", name), "rb") as b:
                if a.read() != b.read():
                    raise Failure(f"{name} in the user's folder differs from the shipped one")
        cwd = os.readlink(f"/proc/{s.program.pid}/cwd")
        if cwd != os.path.realpath(s.folder):
            raise Failure(f"the program runs in {cwd}, not in the user's folder")
        print("== the program runs in the user's folder, from "
              + os.path.relpath(os.readlink(f"/proc/{s.program.pid}/exe"), s.root))

        named, closure = depends_closure(s.deb)
        with open(f"/proc/{s.program.pid}/maps") as f:
            fields = [line.split(None, 5) for line in f]
        mapped = sorted({f[5].strip() for f in fields if len(f) == 6 and f[5].startswith("/")})
        held = owners([p for p in mapped if not p.startswith(s.work) and os.path.exists(p)])
        packages = sorted(set(held.values()))
        extra = sorted(p for p in packages if p not in closure)
        allowed = essential(extra) | set(OPTIONAL)
        outside = sorted(f"{path} ({package})" for path, package in held.items()
                         if package in extra and package not in allowed)
        if outside:
            raise Failure("the program maps files of packages the .deb does not depend on: "
                          + ", ".join(outside))
        print(f"== it maps {len(mapped)} files of {len(packages)} packages, all of them within "
              f"what {', '.join(named)} bring, but for {', '.join(extra) or 'none'} "
              "(essential, or opened only when there)")

        s.click(wid, FOUR_BUTTON)
        sheet = os.path.join(s.folder, "sort.dbf")
        wait_for("sort.dbf with 4 places after \"4 участника...\"",
                 lambda: records(sheet) == [(n, "") for n in range(1, 5)])
        print("== \"4 участника...\": sort.dbf holds places 1 to 4")
        s.shot("2-sheet")

        s.click(wid, LIST_FIRST_ROW)
        for i, name in enumerate(NAMES):
            s.x("type", "--delay", "20", name)
            s.x("key", "Down" if i + 1 < len(NAMES) else "Up")
        s.click(wid, DRAW_BUTTON)

        def drawn_sheet():
            placed = records(sheet)
            if not placed or [p for p, _ in placed] != [1, 2, 3, 4]:
                return None
            return placed if sorted(f for _, f in placed if f) == sorted(NAMES) else None

        drawn = wait_for("the names in sort.dbf after \"Жеребьевка...\"", drawn_sheet)
        print(f"== \"Жеребьевка...\": sort.dbf holds {drawn}")
        listed = records(os.path.join(s.folder, "name.dbf"))
        if listed != list(enumerate(NAMES, 1)):
            raise Failure(f"name.dbf holds {listed}")
        print(f"== name.dbf holds {listed}")
        s.shot("3-drawn")

        s.click(wid, EXIT_BUTTON)
        try:
            code = s.program.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            s.shot("4-not-closed")
            raise Failure("the window did not close after \"Выход...\"")
        if code != 0:
            raise Failure(f"the program ended with {code}")
        final = sorted(os.listdir(s.folder))
        print(f"== closed with exit code 0; the user's folder holds: {' '.join(final)}")
        if "Header.rtf" not in final:
            raise Failure("no Header.rtf in the user's folder after the close")
        strangers = [n for n in final if os.stat(os.path.join(s.folder, n)).st_uid != s.uid]
        if strangers:
            raise Failure(f"files in the user's folder not the user's own: {strangers}")

        # The next start keeps what the first one left: the launcher copies nothing over it.
        wid = s.start("the second start")
        if records(sheet) != drawn or records(os.path.join(s.folder, "name.dbf")) != listed:
            raise Failure("the second start did not keep the tables of the first")
        s.click(wid, EXIT_BUTTON)
        try:
            code = s.program.wait(PATIENCE)
        except subprocess.TimeoutExpired:
            raise Failure("the window of the second start did not close after \"Выход...\"")
        if code != 0:
            raise Failure(f"the second start ended with {code}")
        print("== a second start keeps both tables as the draw left them")

        after = tree_state(s.root)
        changed = sorted(p for p in set(installed) | set(after) if installed.get(p) != after.get(p))
        if changed:
            raise Failure(f"the installed tree changed: {changed}")
        print(f"== nothing under the installed tree changed ({len(after)} paths as unpacked)")
        elsewhere = sorted(os.path.relpath(os.path.join(d, n), s.home)
                           for d, _, files in os.walk(s.home) for n in files
                           if not os.path.join(d, n).startswith(s.folder + os.sep))
        print(f"== in the home outside the folder: {' '.join(elsewhere) or 'nothing'}")
    except Failure:
        if s.log:
            s.log.seek(0)
            print("-- the program's output:\n" + s.log.read(), file=sys.stderr)
        if s.display:
            s.shot("failure")
        raise
    finally:
        s.close()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("deb")
    parser.add_argument("--shots", help="a folder for the screenshots")
    args = parser.parse_args(argv)
    try:
        run(args.deb, args.shots and os.path.abspath(args.shots))
    except Failure as e:
        print(f"install test: {e}", file=sys.stderr)
        return 1
    print("install test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
