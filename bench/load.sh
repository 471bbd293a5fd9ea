#!/bin/sh
# Load: korvane-cli analyse with the largest scan (--scan-units 10240) and
# korvane-cli write on a recording larger than 4 GiB. Memory must stay flat:
# the chunk buffers and little else, so each command's peak resident size
# must stay under 64 MB. The clip must be the recording's tail from the
# analysed start position, byte for byte.
#
# Usage: bench/load.sh BUILD_DIR   (exit status 1 when a target is missed)
#
# The recording is BUILD_DIR/bench-data/big.ts (bench/make_recording.sh)
# repeated until it passes 4 GiB; it and the clip are removed afterwards.
set -eu

build=$(cd "${1:?usage: load.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cli=$build/src/cli/korvane-cli
[ -x "$cli" ] || { echo "load.sh: $cli not built" >&2; exit 1; }

big=$(sh "$here/make_recording.sh" "$build")
data=$build/bench-data
input=$data/load-input.ts
out=$data/load-out
limit_kb=$((64 * 1024))
four_gib=4294967296

cleanup() { rm -rf "$input" "$out"; }
trap cleanup EXIT INT TERM
cleanup
mkdir -p "$out"

# Whole copies of big.ts, so every part of the input is a valid recording.
big_size=$(stat -c %s "$big")
copies=$(( four_gib / big_size + 1 ))
i=0
while [ "$i" -lt "$copies" ]; do
  cat "$big"
  i=$((i + 1))
done > "$input"
size=$(stat -c %s "$input")
[ "$size" -gt "$four_gib" ] || { echo "load.sh: $input is not above 4 GiB" >&2; exit 1; }

# Runs a command and prints its peak resident size in kB on the last line
# of standard error; its own standard output goes to the file $1.
peak_of() {
  stdout_file=$1
  shift
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -v "$@" 2>"$stdout_file.time" >"$stdout_file" || return 1
    awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$stdout_file.time"
  else
    "$@" >"$stdout_file" 2>/dev/null &
    pid=$!
    peak=0
    while kill -0 "$pid" 2>/dev/null; do
      hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
      [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
      sleep 0.02
    done
    wait "$pid" || return 1
    echo "$peak"
  fi
}

seconds_since() { awk -v a="$1" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }

t0=$(date +%s%N)
analyse_kb=$(peak_of "$out/analyse.json" "$cli" analyse --json --scan-units 10240 "$input") || {
  echo "load.sh: korvane-cli analyse failed on $input" >&2
  exit 1
}
analyse_s=$(seconds_since "$t0")
startpos=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["startpos"])' "$out/analyse.json")
[ "$startpos" -gt 0 ] || { echo "load.sh: the analysis found no start position" >&2; exit 1; }

t0=$(date +%s%N)
write_kb=$(peak_of "$out/write.txt" "$cli" write --scan-units 10240 --out "$out" "$input") || {
  echo "load.sh: korvane-cli write failed on $input" >&2
  exit 1
}
write_s=$(seconds_since "$t0")
clip=$(cat "$out/write.txt")
clip_size=$(stat -c %s "$clip")
expected_size=$((size - startpos))

status=0
same="yes"
if [ "$clip_size" -ne "$expected_size" ] || ! tail -c +"$((startpos + 1))" "$input" | cmp -s - "$clip"; then
  same="NO"
  status=1
  echo "load.sh: the clip is not the recording's tail from $startpos" >&2
fi

mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }
echo "recording:            $input ($size bytes, $copies copies of big.ts)"
echo "start position:       $startpos"
echo "analyse peak memory:  $(mb "$analyse_kb") MB in ${analyse_s} s (target < 64 MB)"
echo "write peak memory:    $(mb "$write_kb") MB in ${write_s} s (target < 64 MB)"
echo "clip:                 $clip_size bytes, expected $expected_size; same as the tail: $same"

[ "$analyse_kb" -lt "$limit_kb" ] || { echo "load.sh: analyse peak memory 64 MB or more" >&2; status=1; }
[ "$write_kb" -lt "$limit_kb" ] || { echo "load.sh: write peak memory 64 MB or more" >&2; status=1; }
exit $status
