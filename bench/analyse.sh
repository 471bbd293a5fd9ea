#!/bin/sh
# Whole-command benchmark of `korvane-cli analyse --scan-units 10240` on a
# recording of at least 2 GiB held in the page cache, against dd reading the
# same bytes in chunks of the same size. Targets: at most 1.5 × dd's time,
# peak memory under 64 MB. Prints both times, the ratio and the peak memory;
# exits non-zero when a target is missed.
set -eu

build=${1:?usage: analyse.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/src/cli/korvane-cli"
[ -x "$cli" ] || { echo "analyse.sh: $cli not built" >&2; exit 1; }

file=$(sh "$here/make_recording.sh" "$build")
size=$(stat -c %s "$file")

# The scan reads whole chunks of 100000 packets from offset 0 until it has
# passed 10240 × 1024 packets (or the file's end); dd reads as many chunks.
chunk=18800000
scan=$((10240 * 1024 * 188))
[ "$scan" -gt "$size" ] && scan=$size
count=$(( (scan + chunk - 1) / chunk ))

now_ns() { date +%s%N; }
# Nanoseconds one run of the given command takes.
run_ns() {
  start=$(now_ns)
  "$@" >/dev/null 2>&1
  end=$(now_ns)
  echo $((end - start))
}

# Into the page cache first; the analysis must reach its end to be timed.
dd if="$file" of=/dev/null bs=$chunk count=$count 2>/dev/null
"$cli" analyse --scan-units 10240 "$file" >/dev/null 2>&1 || {
  echo "analyse.sh: korvane-cli analyse failed on $file" >&2
  exit 1
}

# The two commands take turns, and each keeps its best of five runs, so that
# other work on the machine weighs on both alike.
dd_ns=""
cli_ns=""
for _ in 1 2 3 4 5; do
  t=$(run_ns dd if="$file" of=/dev/null bs=$chunk count=$count)
  if [ -z "$dd_ns" ] || [ "$t" -lt "$dd_ns" ]; then dd_ns=$t; fi
  t=$(run_ns "$cli" analyse --scan-units 10240 "$file")
  if [ -z "$cli_ns" ] || [ "$t" -lt "$cli_ns" ]; then cli_ns=$t; fi
done
dd_s=$(awk -v ns="$dd_ns" 'BEGIN { printf "%.3f", ns / 1e9 }')
cli_s=$(awk -v ns="$cli_ns" 'BEGIN { printf "%.3f", ns / 1e9 }')
ratio=$(awk -v a="$cli_s" -v b="$dd_s" 'BEGIN { printf "%.2f", a / b }')

# Peak resident memory in kB.
if [ -x /usr/bin/time ]; then
  peak_kb=$(/usr/bin/time -v "$cli" analyse --scan-units 10240 "$file" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')
else
  "$cli" analyse --scan-units 10240 "$file" >/dev/null 2>&1 &
  pid=$!
  peak_kb=0
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ -n "$hwm" ] && [ "$hwm" -gt "$peak_kb" ] && peak_kb=$hwm
    sleep 0.02
  done
  wait "$pid" || true
fi
peak_mb=$(awk -v kb="$peak_kb" 'BEGIN { printf "%.1f", kb / 1024 }')

echo "recording:        $file ($size bytes, $count chunks of $chunk bytes scanned)"
echo "dd:               ${dd_s} s"
echo "korvane-cli:      ${cli_s} s"
echo "ratio:            ${ratio} (target <= 1.5)"
echo "peak memory:      ${peak_mb} MB (target < 64)"

status=0
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || { echo "analyse.sh: slower than 1.5 x dd" >&2; status=1; }
awk -v m="$peak_kb" 'BEGIN { exit !(m < 64 * 1024) }' || { echo "analyse.sh: peak memory 64 MB or more" >&2; status=1; }
exit $status
