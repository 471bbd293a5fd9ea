#!/bin/sh
# The window's analyse command against korvane-cli's on a 2 GB recording, and
# how long the window's event loop goes without running during the analysis
# and during the copy. Targets: the window's analysis takes at most 1.05 times
# as long as `korvane-cli analyse`; no stall above 16 ms (one frame).
#
# Usage: bench/window.sh BUILD_DIR   (exit status 1 when a target is missed)
#
# korvane-window-bench drives TForm1's P1Click and N1Click on the offscreen
# platform with the boxes answered at once and the trace as the window ships
# it (off), and times each from the menu command to the window's end of it.
# The two programs run in alternating pairs, korvane-cli first; the ratio of
# each pair is taken and the median of those ratios is compared, so that the
# other work on a shared machine weighs on both alike and one disturbed run
# moves nothing. Stalls: the median over the runs of each run's longest, and
# the worst of all; beside them the window's own share, the most processor
# time its thread spent on one event (a stall is longer when the machine's
# other work keeps the thread waiting for a processor).
set -eu

build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$build/src/cli/korvane-cli
window=$build/src/ui/korvane-window-bench
data=$build/bench-data
out=$data/window-out
runs=${WINDOW_BENCH_RUNS:-7}
units=${WINDOW_BENCH_SCAN_UNITS:-10240}
time_limit=1.05
stall_limit=16

for program in "$cli" "$window"; do
  [ -x "$program" ] || { echo "window.sh: $program not built" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"

input=$(sh "$root/bench/make_recording.sh" "$build")
size=$(stat -L -c %s "$input")

seconds() {
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}
# The median of the numbers given as arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { printf '%s\n' "$@" | sort -g | tail -n 1; }

# Into the page cache, and one untimed run of each.
cat "$input" >/dev/null
"$cli" analyse --scan-units "$units" "$input" >/dev/null 2>&1 || true
QT_QPA_PLATFORM=offscreen "$window" "$input" "$units" "$out" >/dev/null 2>&1 || true

cli_times="" win_times="" ratios="" scan_stalls="" copy_stalls="" writes="" scan_busiest="" copy_busiest=""
i=0
while [ "$i" -lt "$runs" ]; do
  c=$(seconds "$cli" analyse --scan-units "$units" "$input")
  line=$(QT_QPA_PLATFORM=offscreen "$window" "$input" "$units" "$out" 2>/dev/null) || {
    echo "window.sh: the window's commands failed on $input" >&2
    exit 1
  }
  # analyse <s> <stall ms> <startpos> <cpu s> <busiest event ms>
  # write <s> <stall ms> <clip bytes> <cpu s> <busiest event ms>
  set -- $line
  [ "$1" = analyse ] && [ "${7:-}" = write ] || { echo "window.sh: unexpected output: $line" >&2; exit 1; }
  cli_times="$cli_times $c"
  win_times="$win_times $2"
  ratios="$ratios $(echo "$2 $c" | awk '{ printf "%.3f", $1 / $2 }')"
  scan_stalls="$scan_stalls $3"
  startpos=$4
  scan_busiest="$scan_busiest $6"
  writes="$writes $8"
  copy_stalls="$copy_stalls $9"
  clip=${10}
  copy_busiest="$copy_busiest ${12}"
  i=$((i + 1))
done

ratio=$(median $ratios)
scan_stall=$(median $scan_stalls)
copy_stall=$(median $copy_stalls)
echo "recording $input: $size bytes, scan units $units, startpos $startpos, clip $clip bytes"
echo "korvane-cli analyse  $(median $cli_times) s median (runs:$cli_times)"
echo "window analyse       $(median $win_times) s median (runs:$win_times)"
echo "ratio                $ratio median of the pairs (pairs:$ratios; target at most $time_limit)"
echo "longest stall, scan  $scan_stall ms median, $(largest $scan_stalls) ms worst (runs:$scan_stalls; target at most $stall_limit)"
echo "  busiest event      $(median $scan_busiest) ms median, $(largest $scan_busiest) ms worst (runs:$scan_busiest)"
echo "window write         $(median $writes) s median (runs:$writes)"
echo "longest stall, copy  $copy_stall ms median, $(largest $copy_stalls) ms worst (runs:$copy_stalls; target at most $stall_limit)"
echo "  busiest event      $(median $copy_busiest) ms median, $(largest $copy_busiest) ms worst (runs:$copy_busiest)"
echo "$ratio $time_limit $scan_stall $copy_stall $stall_limit" |
  awk '{ exit ($1 <= $2 && $3 <= $5 && $4 <= $5) ? 0 : 1 }'
