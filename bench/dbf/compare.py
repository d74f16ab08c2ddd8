#!/usr/bin/python3
"""Table engine against the durable floor and python3-dbf on a list of 100,000 participants.

    bench/dbf/compare.py <build-dir> [--no-python]   (bench_dbf from <build-dir>/bench/)

Prints each operation's time for lotdraw, its ratio to the durable floor of a rewrite of the same
file (read it, write a new file, fsync, rename, fsync the folder: BM_DurableFloor, measured by
bench_dbf in the same process and run as the operations), python3-dbf doing the same work, and the
memory an open table costs against its file size. The cache is warm throughout.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RECORDS = 100_000


def median_time(fn, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000.0


def python_dbf(path, work):
    import dbf

    def fresh():
        copy = os.path.join(work, "py.dbf")
        shutil.copyfile(path, copy)
        return copy

    results = {}
    p = fresh()
    results["BM_Open"] = median_time(lambda: dbf.Table(p, codepage="cp866").open().close(), 3)

    t = dbf.Table(fresh(), codepage="cp866")
    t.open(dbf.READ_WRITE)
    results["BM_AppendOne"] = median_time(lambda: t.append(("Новый Участник", 9999)), 5)
    t.close()

    def delete_pack_renumber():
        t = dbf.Table(fresh(), codepage="cp866")
        t.open(dbf.READ_WRITE)
        dbf.delete(t[len(t) // 2])
        t.pack()
        for i, r in enumerate(t):
            if i >= 9999:
                break  # as ours: a 4-wide field holds 9999 at most
            dbf.write(r, place=i + 1)
        t.close()

    results["BM_DeletePackRenumber"] = median_time(delete_pack_renumber, 1)

    def copy():
        t = dbf.Table(p, codepage="cp866")
        t.open()
        target = os.path.join(work, "pysave.dbf")
        n = t.new(target)
        n.open(dbf.READ_WRITE)
        for r in t:
            n.append(r)
        n.close()
        t.close()

    results["BM_Copy"] = median_time(copy, 1)

    def read_all():
        t = dbf.Table(p, codepage="cp866")
        t.open()
        chars = 0
        for r in t:
            chars += len(r.fio)
            _ = r.place
        t.close()

    results["BM_ReadAll"] = median_time(read_all, 1)
    return results


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    build = args[0] if args else "build/release"
    bench = os.path.join(build, "bench", "bench_dbf")
    work = tempfile.mkdtemp(prefix="lotdraw-bench-")
    try:
        table = os.path.join(work, "name.dbf")
        subprocess.run([bench, "--make-table", table, str(RECORDS)], check=True)
        size = os.path.getsize(table)

        out = subprocess.run([bench, "--table", table, "--benchmark_format=json",
                              "--benchmark_min_time=0.5"],
                             check=True, capture_output=True, text=True).stdout
        ours = {b["name"]: b for b in json.loads(out)["benchmarks"]}

        floor = ours["BM_DurableFloor"]["real_time"]

        py = {}
        if "--no-python" not in sys.argv:
            try:
                py = python_dbf(table, work)
            except ImportError:
                pass

        print(f"table: {RECORDS} records, {size} bytes; its durable floor (read, write a new "
              f"file, fsync, rename, fsync the folder, in the same run): {floor:.2f} ms")
        print("The cache is warm: each file was read just before it is measured.")
        print(f"{'operation':24} {'lotdraw ms':>11} {'x floor':>8} {'python3-dbf ms':>15} "
              f"{'dbf/ours':>9}")
        for name in ["BM_Open", "BM_Reopen", "BM_AppendOne", "BM_DeletePackRenumber", "BM_Copy",
                     "BM_ReadAll"]:
            ms = ours[name]["real_time"]
            pyms = py.get(name)
            pycol = f"{pyms:15.1f} {pyms / ms:9.1f}" if pyms else f"{'-':>15} {'-':>9}"
            print(f"{name[3:]:24} {ms:11.3f} {ms / floor:8.2f} {pycol}")
        print(f"memory of an open table / file size: {ours['BM_Open']['memory_per_file_size']:.2f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
