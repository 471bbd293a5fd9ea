#!/bin/sh
# The default analysis (1024 units) with nothing of the recording in the page
# cache, against dd reading the same bytes from the same file in chunks of
# the same size, also from a dropped cache: at most 1.05 × dd's time, as the
# median of the ratios of alternating pairs of runs.
#
# Usage: bench/analyse_cold.sh BUILD_DIR   (exit status 1 when the target is missed)
# ANALYSE_COLD_PAIRS (default 7) sets the number of pairs. Dropping the
# cache needs root; without it the benchmark is skipped, saying so.
# BENCH_REALTIME=1 runs the timed commands at real-time priority, as
# analyse.sh does.
set -eu

build=${1:?usage: analyse_cold.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/src/cli/korvane-cli"
pairs=${ANALYSE_COLD_PAIRS:-7}
realtime=${BENCH_REALTIME:-0}
[ -x "$cli" ] || { echo "analyse_cold.sh: $cli not built" >&2; exit 1; }

if ! { sync && echo 3 > /proc/sys/vm/drop_caches; } 2>/dev/null; then
  echo "analyse_cold.sh: skipped: the page cache cannot be dropped here (root and a writable /proc/sys/vm/drop_caches are needed)"
  exit 0
fi

big=$(sh "$here/make_recording.sh" "$build")
echo "machine load before: $(uptime)"
status=0
if PYTHONPATH="$here" python3 - "$cli" "$pairs" "$big" "$realtime" <<'PYEOF'
import os, sys
from pairs import alternate, median, median_ratio, scheduling_prefix, timed

cli, pairs, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
prefix = scheduling_prefix(sys.argv[4] == "1")
chunk = 18800000
units = 1024
limit = 1.05


def drop_cache():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def run(command):
    """One run from a dropped cache."""
    return lambda: timed(command, prefix, before=drop_cache)


size = os.path.getsize(path)
count = (min(units * 1024 * 188, size) + chunk - 1) // chunk
dd = ["dd", "if=" + path, "of=/dev/null", "bs=%d" % chunk, "count=%d" % count]
analyse = [cli, "analyse", "--scan-units", str(units), path]

dd_runs, cli_runs = alternate(run(dd), run(analyse), pairs)
ratio = median_ratio(cli_runs, dd_runs)
print("recording %s: %d chunks of %d bytes, each run from a dropped page cache; %s scheduling"
      % (os.path.basename(path), count, chunk, "real-time" if prefix else "ordinary"))
print("  dd           median %.3f s, processor %.3f s" % (median(dd_runs, 0), median(dd_runs, 1)))
print("  korvane-cli  median %.3f s, processor %.3f s" % (median(cli_runs, 0), median(cli_runs, 1)))
print("  ratio        %.3f  (median of %d alternating pairs; target <= %.2f)" % (ratio, pairs, limit))
sys.exit(0 if ratio <= limit else 1)
PYEOF
then :; else status=1; fi
echo "machine load after:  $(uptime)"
[ "$status" -eq 0 ] || echo "analyse_cold.sh: slower than 1.05 x dd" >&2
exit $status
