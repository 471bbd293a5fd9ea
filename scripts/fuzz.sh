#!/bin/sh
# Runs every libFuzzer target for the given seconds on a copy of its seed corpus.
set -eu
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/fuzz-corpus-work"
status=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name"
  seeds="$root/fuzz/corpus/$name"
  echo "== $name for ${seconds}s"
  if [ -d "$seeds" ]; then set -- "$work/$name" "$seeds"; else set -- "$work/$name"; fi
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/$name-" "$@" 2>"$work/$name.log"; then
    tail -n 40 "$work/$name.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|cov:' "$work/$name.log" | tail -n 2
  fi
done
exit $status
