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
if python3 - "$cli" "$pairs" "$probe_pairs" "$realtime" "$big" "$dense" <<'PYEOF'
import os, statistics, subprocess, sys, time

cli, pairs, probe_pairs, realtime, recordings = (sys.argv[1], int(sys.argv[2]), int(sys.argv[3]),
                                                  sys.argv[4] == "1", sys.argv[5:])
prefix = ["chrt", "-f", "1"] if realtime else []
print("scheduling: %s" % ("real-time priority (chrt -f 1) for every timed run" if realtime else "ordinary"))
chunk = 18800000
units = 10240
time_limit, probe_factor, memory_limit_kb = 1.1, 10.0, 64 * 1024
failed = []


def run(command):
    """Wall seconds, processor seconds (user + system) and peak resident kB."""
    start = time.perf_counter()
    child = subprocess.Popen(prefix + command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("analyse.sh: %s failed" % " ".join(command))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def alternate(a, b, count):
    """`count` pairs of runs of a and b, the first of each pair taking turns,
    so that whatever else the machine does weighs on both alike."""
    runs_a, runs_b = [], []
    for i in range(count):
        if i % 2 == 0:
            runs_a.append(run(a))
            runs_b.append(run(b))
        else:
            runs_b.append(run(b))
            runs_a.append(run(a))
    return runs_a, runs_b


def median_ratio(top, bottom):
    return statistics.median(t[0] / b[0] for t, b in zip(top, bottom))


for path in recordings:
    size = os.path.getsize(path)
    scan = min(units * 1024 * 188, size)
    count = (scan + chunk - 1) // chunk
    dd = ["dd", "if=" + path, "of=/dev/null", "bs=%d" % chunk, "count=%d" % count]
    analyse = [cli, "analyse", "--scan-units", str(units), path]
    # ffprobe reads exactly the bytes the scan reads, through its subfile protocol.
    probe = ["ffprobe", "-v", "error", "-show_packets", "-i",
             "subfile,,start,0,end,%d,,:%s" % (min(count * chunk, size), path)]

    run(dd)  # into the page cache
    run(analyse)
    dd_runs, cli_runs = alternate(dd, analyse, pairs)
    ratio = median_ratio(cli_runs, dd_runs)
    probe_runs, probe_cli_runs = alternate(probe, analyse, probe_pairs)
    speedup = statistics.median(p[0] / c[0] for p, c in zip(probe_runs, probe_cli_runs))
    peak_kb = max(r[2] for r in cli_runs + probe_cli_runs)

    def med(runs, i):
        return statistics.median(r[i] for r in runs)

    print("recording %s: %d bytes, %d chunks of %d bytes scanned" % (os.path.basename(path), size, count, chunk))
    print("  dd           median %.3f s, processor %.3f s" % (med(dd_runs, 0), med(dd_runs, 1)))
    print("  korvane-cli  median %.3f s, processor %.3f s" % (med(cli_runs, 0), med(cli_runs, 1)))
    print("  ratio        %.3f  (median of %d alternating pairs; target <= %.2f)" % (ratio, pairs, time_limit))
    print("  ffprobe      median %.3f s; korvane-cli %.1f x faster (median of %d pairs; target >= %.0f)"
          % (med(probe_runs, 0), speedup, probe_pairs, probe_factor))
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
