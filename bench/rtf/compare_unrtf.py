#!/usr/bin/env python3
"""Times the RTF reader and writer on documents of about 1 MB and 10 MB and compares loading
with `unrtf --html` on the same 1 MB file, in the same run. A load is what the operator waits for
when the program starts with such a Header.rtf: the file read, put into the header editor and
laid out there; the read alone is shown beside it.

    bench/rtf/compare_unrtf.py [build-dir]      (default: build/release)

Build the programs first, for instance:
    cmake --preset release && cmake --build --preset release --target rtf_generate rtf_bench

Prints the times and the ratios: ours/unrtf for loading 1 MB (goal: below 1), and 10 MB/1 MB for
loading and for writing (goal: at most 11). Each ratio is of medians. Each time is the median of several runs, the runs of
the different measurements interleaved, so that other work on the machine disturbs the ratios
least.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 7


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "release")
    generate = os.path.join(build, "bench", "rtf_generate")
    bench = os.path.join(build, "bench", "rtf_bench")
    for program in (generate, bench):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is missing: build the targets rtf_generate and rtf_bench first")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")

    with tempfile.TemporaryDirectory() as tmp:
        small = os.path.join(tmp, "doc1mb.rtf")
        large = os.path.join(tmp, "doc10mb.rtf")
        subprocess.run([generate, "1000000", small], check=True, env=env)
        subprocess.run([generate, "10000000", large], check=True, env=env)

        unrtf = None
        if shutil.which("unrtf"):
            times = []
            for _ in range(RUNS):
                start = time.perf_counter()
                subprocess.run(["unrtf", "--html", small], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                times.append((time.perf_counter() - start) * 1000)
            unrtf = statistics.median(times)

        out = subprocess.run([bench, small, large, f"--benchmark_repetitions={RUNS}",
                              "--benchmark_enable_random_interleaving=true",
                              "--benchmark_min_time=1",
                              "--benchmark_format=json"],
                             check=True, env=env, capture_output=True, text=True).stdout
        runs = {}
        for b in json.loads(out)["benchmarks"]:
            if b.get("error_occurred"):
                sys.exit(f"{b['run_name']}: {b.get('error_message')}")
            if b.get("run_type") == "iteration":
                assert b["time_unit"] == "ms"
                name = b["run_name"].split("/real_time")[0]
                runs.setdefault(name, []).append(b["real_time"])
        ours = {name: statistics.median(times) for name, times in runs.items()}

        size = lambda p: os.path.getsize(p) / 1e6
        print(f"documents: {size(small):.2f} MB and {size(large):.2f} MB, median of {RUNS} runs; "
              f"load average {os.getloadavg()[0]:.2f}")
        print(f"  load  1 MB, laid out in the header editor: {ours['Load/doc1mb.rtf']:8.1f} ms "
              f"(read alone {ours['Read/doc1mb.rtf']:.1f} ms)")
        print(f"  load 10 MB, laid out in the header editor: {ours['Load/doc10mb.rtf']:8.1f} ms "
              f"(read alone {ours['Read/doc10mb.rtf']:.1f} ms)")
        print(f"  write  1 MB: {ours['Write/doc1mb.rtf']:7.1f} ms")
        print(f"  write 10 MB: {ours['Write/doc10mb.rtf']:7.1f} ms")
        if unrtf is not None:
            print(f"  unrtf --html 1 MB: {unrtf:.1f} ms")
            print(f"ratio load 1 MB, ours/unrtf: {ours['Load/doc1mb.rtf'] / unrtf:.2f} (goal < 1)")
        else:
            print("unrtf is not installed: no comparison")
        print(f"ratio load 10 MB/1 MB: {ours['Load/doc10mb.rtf'] / ours['Load/doc1mb.rtf']:.2f} "
              "(goal <= 11)")
        print(f"ratio write 10 MB/1 MB: {ours['Write/doc10mb.rtf'] / ours['Write/doc1mb.rtf']:.2f} "
              "(goal <= 11)")


if __name__ == "__main__":
    main()
