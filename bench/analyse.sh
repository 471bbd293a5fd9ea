#!/bin/sh
# Whole-command benchmark of `korvane-cli analyse --scan-units 10240` on two
# recordings of at least 2 GiB held in the page cache (bench/make_recording.sh:
# big.ts, and dense.ts with a PES start every 40 packets or so), against
#   - dd reading the same bytes in chunks of the same size: at most 1.1 × its
#     time, as the median of the ratios of alternating pairs of runs;
#   - ffprobe -show_packets on the same bytes, the listing a user would
#     otherwise read the positions from: at least 10 × faster;
# and korvane-cli's peak memory: at most 64 MB.
#
# Usage: bench/analyse.sh BUILD_DIR   (exit status 1 when a target is missed)
# ANALYSE_BENCH_PAIRS (default 11) and ANALYSE_BENCH_PROBE_PAIRS (default 3)
# set the number of pairs. BENCH_REALTIME=1 (root only) runs every timed
# command at real-time priority (chrt -f 1), as on a machine whose other
# processes leave its processors free: on a shared machine the figures then
# show the programs rather than the neighbours' load.
set -eu

build=${1:?usage: analyse.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/src/cli/korvane-cli"
pairs=${ANALYSE_BENCH_PAIRS:-11}
realtime=${BENCH_REALTIME:-0}
probe_pairs=${ANALYSE_BENCH_PROBE_PAIRS:-3}
[ -x "$cli" ] || { echo "analyse.sh: $cli not built" >&2; exit 1; }
command -v ffprobe >/dev/null 2>&1 || { echo "analyse.sh: ffprobe is needed" >&2; exit 1; }

big=$(sh "$here/make_recording.sh" "$build")
dense=$(sh "$here/make_recording.sh" "$build" dense)

echo "machine load before: $(uptime)"
status=0
if PYTHONPATH="$here" python3 - "$cli" "$pairs" "$probe_pairs" "$realtime" "$big" "$dense" <<'PYEOF'
import os, sys
from pairs import alternate, median, median_ratio, scheduling_prefix, timed

cli, pairs, probe_pairs, realtime, recordings = (sys.argv[1], int(sys.argv[2]), int(sys.argv[3]),
                                                  sys.argv[4] == "1", sys.argv[5:])
prefix = scheduling_prefix(realtime)
print("scheduling: %s" % ("real-time priority (chrt -f 1) for every timed run" if realtime else "ordinary"))
chunk = 18800000
units = 10240
time_limit, probe_factor, memory_limit_kb = 1.1, 10.0, 64 * 1024
failed = []


def run(command):
    return lambda: timed(command, prefix)


for path in recordings:
    size = os.path.getsize(path)
    scan = min(units * 1024 * 188, size)
    count = (scan + chunk - 1) // chunk
    dd = ["dd", "if=" + path, "of=/dev/null", "bs=%d" % chunk, "count=%d" % count]
    analyse = [cli, "analyse", "--scan-units", str(units), path]
    # ffprobe reads exactly the bytes the scan reads, through its subfile protocol.
    probe = ["ffprobe", "-v", "error", "-show_packets", "-i",
             "subfile,,start,0,end,%d,,:%s" % (min(count * chunk, size), path)]

    run(dd)()  # into the page cache
    run(analyse)()
    dd_runs, cli_runs = alternate(run(dd), run(analyse), pairs)
    ratio = median_ratio(cli_runs, dd_runs)
    probe_runs, probe_cli_runs = alternate(run(probe), run(analyse), probe_pairs)
    speedup = median_ratio(probe_runs, probe_cli_runs)
    peak_kb = max(r[2] for r in cli_runs + probe_cli_runs)

    print("recording %s: %d bytes, %d chunks of %d bytes scanned" % (os.path.basename(path), size, count, chunk))
    print("  dd           median %.3f s, processor %.3f s" % (median(dd_runs, 0), median(dd_runs, 1)))
    print("  korvane-cli  median %.3f s, processor %.3f s" % (median(cli_runs, 0), median(cli_runs, 1)))
    print("  ratio        %.3f  (median of %d alternating pairs; target <= %.2f)" % (ratio, pairs, time_limit))
    print("  ffprobe      median %.3f s; korvane-cli %.1f x faster (median of %d pairs; target >= %.0f)"
          % (median(probe_runs, 0), speedup, probe_pairs, probe_factor))
    print("  peak memory  %.1f MB (target <= 64)" % (peak_kb / 1024))
    if ratio > time_limit:
        failed.append("%s: %.3f x dd" % (os.path.basename(path), ratio))
    if speedup < probe_factor:
        failed.append("%s: only %.1f x faster than ffprobe" % (os.path.basename(path), speedup))
    if peak_kb > memory_limit_kb:
        failed.append("%s: peak memory %.1f MB" % (os.path.basename(path), peak_kb / 1024))

for line in failed:
    print("analyse.sh: target missed: " + line, file=sys.stderr)
sys.exit(1 if failed else 0)
PYEOF
then :; else status=1; fi
echo "machine load after:  $(uptime)"
exit $status
