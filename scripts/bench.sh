#!/bin/sh
# Runs every benchmark script; each prints its own figures and ratios. The
# programs in BUILD/bench are the scripts' helpers, run by them.
set -eu
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for s in "$root"/bench/*.sh; do
  [ -f "$s" ] || continue
  echo "== $(basename "$s")"
  sh "$s" "$build" || status=1
done
exit $status
