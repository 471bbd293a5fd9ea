#!/bin/sh
# The schedule search against the default analysis, on a recording of more
# than 4 GiB made at bench time (BUILD_DIR/bench-data/schedule.ts): a 10 s
# 1440x1080 MPEG-2 clip at about 15 Mbit/s repeated with its clock moved on
# copy by copy (a continuous 38-minute timeline), with a TOT every 5 s and
# EIT p/f every second announcing a programme from 10 min 3 s to 30 min 3 s;
# its start lies past 1 GB and its end past 3 GB, far beyond the analysis's
# first ~200 MB.
#
# Reports, for the page-cached file, the medians of alternating pairs of
#   korvane-cli analyse FILE        (the default analysis)
#   bench_schedule find FILE        (find_schedule alone)
# their ratio (reported only: a process of its own starts in about as long
# as the search takes), the bytes the search read (target: at most 64 MiB);
# then alternating pairs of
#   korvane-cli analyse FILE
#   korvane-cli analyse --cut schedule FILE   (the whole command, search beside the scan)
# their ratio (target: at most 1.1) and the bytes that command's search read
# (`schedule_bytes` of its --json; target: at most 64 MiB); and one
# cold-cache run of each of the three (the file's pages dropped with
# posix_fadvise first).
#
# Usage: bench/schedule.sh BUILD_DIR   (configured with -DKORVANE_BENCH=ON)
# SCHEDULE_BENCH_PAIRS (default 11) sets the number of pairs; exit status 1
# when a target is missed. BENCH_REALTIME=1 (root only) runs every timed
# command at real-time priority (chrt -f 1), as bench/analyse.sh does: the
# search runs on a thread beside the scan, and on a shared machine whose
# other processes hold every processor it otherwise waits for one.
set -eu

build=${1:?usage: schedule.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/src/cli/korvane-cli"
tool="$build/bench/bench_schedule"
pairs=${SCHEDULE_BENCH_PAIRS:-11}
realtime=${BENCH_REALTIME:-0}
[ -x "$cli" ] || { echo "schedule.sh: $cli not built" >&2; exit 1; }
[ -x "$tool" ] || { echo "schedule.sh: $tool not built (KORVANE_BENCH=ON)" >&2; exit 1; }

data="$build/bench-data"
out="$data/schedule.ts"
min_bytes=4400000000
mkdir -p "$data"
if [ "$(stat -c %s "$out" 2>/dev/null || echo 0)" -lt "$min_bytes" ]; then
  command -v ffmpeg >/dev/null 2>&1 || { echo "schedule.sh: ffmpeg is needed" >&2; exit 1; }
  clip="$data/schedule-clip.ts"
  ffmpeg -nostdin -v error -y \
    -f lavfi -i testsrc2=size=1440x1080:rate=25 \
    -f lavfi -i sine=frequency=440:sample_rate=48000 -t 10 \
    -c:v mpeg2video -g 15 -b:v 15M -minrate 15M -maxrate 15M -bufsize 4M \
    -c:a aac -b:a 192k -ac 2 -f mpegts "$clip"
  "$tool" make "$clip" "$out.partial" "$min_bytes"
  mv "$out.partial" "$out"
  rm -f "$clip"
fi

echo "machine load before: $(uptime)"
status=0
if PYTHONPATH="$here" python3 - "$cli" "$tool" "$pairs" "$out" "$realtime" <<'PYEOF'
import json, os, subprocess, sys
from pairs import alternate, median, median_ratio, scheduling_prefix, timed as plain_timed

cli, tool, pairs, path = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
prefix = scheduling_prefix(sys.argv[5] == "1")
print("scheduling: %s" % ("real-time priority (chrt -f 1) for every timed run" if prefix else "ordinary"))


def timed(command):
    return plain_timed(command, prefix)


analyse = [cli, "analyse", path]
cut = [cli, "analyse", "--cut", "schedule", path]
find = [tool, "find", path]
failed = []


def drop(path):
    fd = os.open(path, os.O_RDONLY)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)


def warm(path):
    subprocess.run(["dd", "if=" + path, "of=/dev/null", "bs=16M"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


warm(path)
report = subprocess.run(find, check=True, capture_output=True, text=True).stdout.split()
fields = dict(zip(report[0::2], report[1::2]))
bytes_read = int(fields["bytes_read"])
a_runs, f_runs = alternate(lambda: timed(analyse), lambda: timed(find), pairs)
ratio = median_ratio(f_runs, a_runs)
analysed = json.loads(subprocess.run([cli, "analyse", "--json", "--cut", "schedule", path],
                                     check=True, capture_output=True, text=True).stdout)
cut_bytes = analysed["schedule_bytes"]
schedule = analysed["schedule"] or {}
b_runs, c_runs = alternate(lambda: timed(analyse), lambda: timed(cut), pairs)
cut_ratio = median_ratio(c_runs, b_runs)
drop(path)
cold_a = timed(analyse)
drop(path)
cold_f = timed(find)
drop(path)
cold_c = timed(cut)
warm(path)

print("recording %s: %d bytes; schedule startpos %s endpos %s"
      % (os.path.basename(path), os.path.getsize(path), fields["startpos"], fields["endpos"]))
print("  analysis     median %.3f s, processor %.3f s" % (median(a_runs, 0), median(a_runs, 1)))
print("  schedule     median %.3f s, processor %.3f s" % (median(f_runs, 0), median(f_runs, 1)))
print("  ratio        %.3f  (schedule / analysis, median of %d alternating pairs; reported only)" % (ratio, pairs))
print("  bytes read   %d (%.1f MiB; target <= 64 MiB)" % (bytes_read, bytes_read / 1048576))
print("korvane-cli analyse --cut schedule: %s (event %s) startpos %s endpos %s"
      % (analysed["cut"], schedule.get("event_id"), schedule.get("startpos"), schedule.get("endpos")))
print("  analysis     median %.3f s, processor %.3f s" % (median(b_runs, 0), median(b_runs, 1)))
print("  --cut sched. median %.3f s, processor %.3f s" % (median(c_runs, 0), median(c_runs, 1)))
print("  ratio        %.3f  (--cut schedule / default, median of %d alternating pairs; target <= 1.10)"
      % (cut_ratio, pairs))
print("  bytes read   %d (%.1f MiB, schedule_bytes; target <= 64 MiB)" % (cut_bytes, cut_bytes / 1048576))
print("  cold cache   analysis %.3f s, schedule %.3f s, analyse --cut schedule %.3f s"
      % (cold_a[0], cold_f[0], cold_c[0]))
if bytes_read > 64 * 1048576:
    failed.append("schedule read %d bytes" % bytes_read)
if analysed["cut"] != "schedule":
    failed.append("analyse --cut schedule found no schedule")
if cut_ratio > 1.10:
    failed.append("analyse --cut schedule takes %.3f x the default analysis" % cut_ratio)
if cut_bytes > 64 * 1048576:
    failed.append("analyse --cut schedule read %d bytes for the schedule" % cut_bytes)
for line in failed:
    print("schedule.sh: target missed: " + line, file=sys.stderr)
sys.exit(1 if failed else 0)
PYEOF
then :; else status=1; fi
echo "machine load after:  $(uptime)"
exit $status
