#!/bin/sh
# The schedule search on two SI floods made at bench time (BUILD_DIR/bench-data):
#   schedule-tdt.ts  a 720x480 MPEG-2 clip at 8 Mbit/s repeated for some 50 s
#                    (a TOT every 5 s, EIT p/f every second, a programme from
#                    15 s to 35 s) with 16 MiB of TDT sections put in, one
#                    packet each, spread evenly;
#   schedule-eit.ts  the same recording with 256 MiB of EIT p/f sections of
#                    another service put in: the PCRs measure a stream of
#                    some 50 Mbit/s, so two minutes of it is the whole file.
# Reports, for the page-cached files, the medians of alternating pairs of
#   bench_schedule find schedule-tdt.ts
#   bench_schedule find schedule-eit.ts
# (wall seconds, processor seconds, peak resident memory as wait4 reports it,
# which counts the launching Python's fork too) and the bytes each search
# read. Targets: each under 5 s and 256 MB.
#
# Usage: bench/schedule_floods.sh BUILD_DIR   (configured with -DKORVANE_BENCH=ON)
# SCHEDULE_BENCH_PAIRS (default 11) sets the number of pairs; exit status 1
# when a target is missed.
set -eu

build=${1:?usage: schedule_floods.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
tool="$build/bench/bench_schedule"
pairs=${SCHEDULE_BENCH_PAIRS:-11}
[ -x "$tool" ] || { echo "schedule_floods.sh: $tool not built (KORVANE_BENCH=ON)" >&2; exit 1; }

data="$build/bench-data"
mkdir -p "$data"
clip="$data/schedule-flood-clip.ts"
tdt="$data/schedule-tdt.ts"
eit="$data/schedule-eit.ts"
if [ ! -s "$tdt" ] || [ ! -s "$eit" ]; then
  command -v ffmpeg >/dev/null 2>&1 || { echo "schedule_floods.sh: ffmpeg is needed" >&2; exit 1; }
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x480:rate=25 \
    -f lavfi -i sine=frequency=440:sample_rate=48000 -t 10 \
    -c:v mpeg2video -g 15 -b:v 8M -minrate 8M -maxrate 8M -bufsize 2M -c:a mp2 -f mpegts "$clip"
  clip_bytes=$(stat -c %s "$clip")
  # Five copies; PER_100 SI packets after every 100 of the clip give the flood's size.
  units=$((clip_bytes * 5 / 188))
  tdt_per_100=$(( (16 * 1048576 / 188) * 100 / units + 1 ))
  eit_per_100=$(( (256 * 1048576 / 188) * 100 / units + 1 ))
  "$tool" flood "$clip" "$tdt.partial" $((clip_bytes * 5 * (100 + tdt_per_100) / 100)) tdt "$tdt_per_100"
  "$tool" flood "$clip" "$eit.partial" $((clip_bytes * 5 * (100 + eit_per_100) / 100)) eit "$eit_per_100"
  mv "$tdt.partial" "$tdt"
  mv "$eit.partial" "$eit"
  rm -f "$clip"
fi

echo "machine load before: $(uptime)"
status=0
if PYTHONPATH="$here" python3 - "$tool" "$pairs" "$tdt" "$eit" <<'PYEOF'
import os, subprocess, sys
from pairs import alternate, median, timed

tool, pairs, tdt, eit = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
failed = []
for path in (tdt, eit):
    subprocess.run(["dd", "if=" + path, "of=/dev/null", "bs=16M"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
reports = {}
for path in (tdt, eit):
    words = subprocess.run([tool, "find", path], check=True, capture_output=True, text=True).stdout.split()
    reports[path] = dict(zip(words[0::2], words[1::2]))
t_runs, e_runs = alternate(lambda: timed([tool, "find", tdt]), lambda: timed([tool, "find", eit]), pairs)
for path, runs in ((tdt, t_runs), (eit, e_runs)):
    fields = reports[path]
    wall, cpu, peak = median(runs, 0), median(runs, 1), median(runs, 2)
    print("%s: %d bytes; startpos %s endpos %s; bytes read %s (%.1f MiB)"
          % (os.path.basename(path), os.path.getsize(path), fields["startpos"], fields["endpos"],
             fields["bytes_read"], int(fields["bytes_read"]) / 1048576))
    print("  find  median %.3f s, processor %.3f s, peak %.1f MB (median of %d alternating pairs; "
          "target < 5 s, < 256 MB)" % (wall, cpu, peak / 1000, pairs))
    if wall >= 5:
        failed.append("%s took %.3f s" % (path, wall))
    if peak >= 256000:
        failed.append("%s peaked at %.1f MB" % (path, peak / 1000))
    if int(fields["bytes_read"]) > os.path.getsize(path):
        failed.append("%s: read more than the file" % path)
for line in failed:
    print("schedule_floods.sh: target missed: " + line, file=sys.stderr)
sys.exit(1 if failed else 0)
PYEOF
then :; else status=1; fi
echo "machine load after:  $(uptime)"
exit $status
