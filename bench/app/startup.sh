#!/usr/bin/env bash
# Start-up of lotdraw against a minimal Qt window, under Xvfb, in the same run:
#   bench/app/startup.sh [build-dir] [runs]
# Times from launch until the window is mapped (polled with xdotool), several runs each, and the
# memory of lotdraw with a 100,000-participant list open against the minimal program.
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
runs=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill "${xvfb:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1

cp -r "$build/lotdraw" "$work/folder"
big="$work/big"
cp -r "$build/lotdraw" "$big"
"$build/bench/bench_dbf" --make-table "$big/name.dbf" 100000

# Sets $elapsed to the milliseconds from launch to the mapped window and leaves the process
# running as $pid.
launch() { # <title> <folder> <program>
    local start end
    start=$(date +%s%N)
    (cd "$2" && exec "$3") >/dev/null 2>&1 &
    pid=$!
    # Polled every few milliseconds: xdotool's own --sync looks only twice a second.
    until xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do sleep 0.005; done
    end=$(date +%s%N)
    elapsed=$(( (end - start) / 1000000 ))
}
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; }
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

ours=(); minimal=()
for _ in $(seq "$runs"); do
    launch 'Жеребьевка участников' "$work/folder" ./lotdraw; ours+=("$elapsed"); stop
    launch 'minimal window' "$work" "$build/bench/minimal_window"; minimal+=("$elapsed"); stop
done
o=$(printf '%s\n' "${ours[@]}" | median)
m=$(printf '%s\n' "${minimal[@]}" | median)

launch 'Жеребьевка участников' "$big" ./lotdraw; sleep 1; big_rss=$(rss_kb "$pid"); stop
launch 'minimal window' "$work" "$build/bench/minimal_window"; sleep 1; min_rss=$(rss_kb "$pid"); stop
file_kb=$(( $(stat -c %s "$big/name.dbf") / 1024 ))

echo "start-up to the shown window, median of $runs: lotdraw ${o} ms, minimal Qt window ${m} ms, ratio $(awk -v a="$o" -v b="$m" 'BEGIN {printf "%.2f", a / b}')"
echo "memory with a 100,000-participant list (${file_kb} KiB): lotdraw ${big_rss} KiB, minimal ${min_rss} KiB," \
     "above the minimal $(( big_rss - min_rss )) KiB = $(awk -v a="$big_rss" -v b="$min_rss" -v f="$file_kb" 'BEGIN {printf "%.2f", (a - b) / f}') x the file"
