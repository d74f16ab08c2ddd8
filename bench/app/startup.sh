#!/usr/bin/env bash
# Start-up of lotdraw against a bare Qt window with two table views, under Xvfb with a window
# manager, in the same run:
#   bench/app/startup.sh [build-dir] [runs] [folder for the screenshots]
# Each start is timed from launch to the window painted and idle (bench/app/idle_probe: nothing
# drawn for a while and the event loop answering), on the program's folder as it ships, its
# name.dbf filled by the table's own write with 0, 100,000 and 1,000,000 names, and once more
# with no names and a Header.rtf of 900 KB as the program writes it (many short paragraphs in
# mixed formats): what the header's load and layout add to the start. The runs take turns, so
# that a change in the machine's load falls on every program alike; the medians are compared.
# Also the memory that the long lists cost.
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
runs=${2:-31}
shots=${3:-}
probe="$build/bench/idle_probe"
[ -x "$probe" ] || { echo "no $probe: build the release preset with libx11-dev and libxdamage-dev" >&2; exit 1; }
work=$(mktemp -d)
cleanup() {
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display no one else uses.
for n in $(seq 90 190); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done
# The window manager maps the window and gives it the focus, as on the operator's desktop.
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 0.5
    manager=openbox
else
    manager="no window manager (openbox is not installed)"
fi
# The pointer away from every window: no hint or tooltip changes what is painted.
xdotool mousemove 0 0

sizes=(0 100000 1000000)
for n in "${sizes[@]}"; do
    cp -r "$build/lotdraw" "$work/f$n"
    "$build/bench/bench_dbf" --make-shipped "$work/f$n" "$n"
done
cp -r "$work/f0" "$work/fheader"
QT_QPA_PLATFORM=offscreen "$build/bench/rtf_generate" 900000 "$work/fheader/Header.rtf" 2>/dev/null

lotdraw_title='Жеребьевка участников'
# One start: prints "idle_ms rss_kb". The probe fails unless the program holds both tables open
# by then, so that every time is of a start that opened them.
start_lotdraw() { # <names, or "header"> [probe options]
    local n=$1
    shift
    (cd "$work/f$n" && "$probe" --title "$lotdraw_title" --expect-open sort.dbf \
        --expect-open name.dbf "$@" -- ./lotdraw 2>/dev/null)
}
start_minimal() {
    (cd "$work" && "$probe" --title 'minimal window' -- "$build/bench/minimal_window" 2>/dev/null)
}
field() { sed "s/.*$1=\([0-9.]*\).*/\1/"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $manager; $runs runs each, taking turns"
declare -A idle rss cpu
programs=(minimal "${sizes[@]}" header)
for r in $(seq "$runs"); do
    # Each round starts with another program.
    for i in "${!programs[@]}"; do
        p=${programs[$(( (i + r) % ${#programs[@]} ))]}
        if [ "$p" = minimal ]; then line=$(start_minimal); else line=$(start_lotdraw "$p"); fi
        idle[$p]+="$(echo "$line" | field idle_ms) "
        rss[$p]+="$(echo "$line" | field rss_kb) "
        cpu[$p]+="$(echo "$line" | field cpu_ms) "
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

med() { printf '%s\n' ${idle[$1]} | median; }
cpu_med() { printf '%s\n' ${cpu[$1]} | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
m=$(med minimal)
echo "bare Qt window with two table views: painted and idle in $m ms (median; its main thread" \
     "ran $(cpu_med minimal) ms of it)"
for n in "${sizes[@]}"; do
    o=$(med "$n")
    case $n in 0) goal="" ;; 100000) goal=" (goal <= 1.20)" ;; *) goal=" (goal <= 1.30)" ;; esac
    printf 'lotdraw with %s names: %s ms, ratio %s%s; main thread %s ms\n' "$n" "$o" \
        "$(ratio "$o" "$m")" "$goal" "$(cpu_med "$n")"
done

# The header case ran the path it names: its first paint differs from the empty one's.
start_lotdraw 0 --shot "$work/none.ppm" >/dev/null
start_lotdraw header --shot "$work/header.ppm" >/dev/null
differ=$(compare -metric AE "$work/none.ppm" "$work/header.ppm" null: 2>&1 || true)
[ "${differ%% *}" != 0 ] || { echo "the Header.rtf was not shown" >&2; exit 1; }
h=$(med header)
printf 'lotdraw with no names and a Header.rtf of %s KiB: %s ms, %s ms above none\n' \
    "$(( $(stat -c %s "$work/fheader/Header.rtf") / 1024 ))" "$h" \
    "$(awk -v a="$h" -v b="$(med 0)" 'BEGIN {printf "%.1f", a - b}')"

# What the list costs in memory: lotdraw with it against lotdraw with an empty list.
empty_rss=$(printf '%s\n' ${rss[0]} | median)
for n in 100000 1000000; do
    r=$(printf '%s\n' ${rss[$n]} | median)
    file_kb=$(( $(stat -c %s "$work/f$n/name.dbf") / 1024 ))
    echo "memory with $n names ($file_kb KiB file): $r KiB resident, $(( r - empty_rss )) KiB" \
         "above an empty list = $(awk -v a="$r" -v b="$empty_rss" -v f="$file_kb" \
         'BEGIN {printf "%.2f", (a - b) / f}') x the file"
done

if [ -n "$shots" ]; then
    mkdir -p "$shots"
    for n in "${sizes[@]}"; do
        start_lotdraw "$n" --shot "$work/first-paint-$n.ppm" >/dev/null
        convert "$work/first-paint-$n.ppm" "$shots/first-paint-$n.png"
    done
    echo "screenshots of the first paint: $shots/first-paint-*.png"
fi
