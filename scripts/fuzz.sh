#!/bin/bash
# Runs every libFuzzer target for the given seconds, `jobs` targets at a time,
# each on a scratch corpus seeded from fuzz/corpus/<target>. Fails on any crash.
set -eu
build=$1
seconds=$2
jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/$build-corpus"
mkdir -p "$work"

run_one() {
  target=$1
  name=$(basename "$target")
  mkdir -p "$work/$name"
  seeds="$root/fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  if "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/$name-" \
      "$work/$name" $seeds >"$work/$name.log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
    cov=$(grep -o 'cov: [0-9]*' "$work/$name.log" | tail -n 1)
    echo "$name: ok, $execs runs in ${seconds}s, $cov"
  else
    echo "$name: FAILED"
    tail -n 40 "$work/$name.log"
    return 1
  fi
}

status=0
targets=()
for t in "$build"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$t"); done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz"; exit 1; }
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
