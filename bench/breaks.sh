#!/bin/sh
# `korvane-cli analyse --breaks` on a 30-minute recording held in the page
# cache (made here once, in BUILD_DIR/bench-data/breaks.ts: 61.7 s of
# 720x480 MPEG-2 with stereo AAC, 31.7 s of speech and a break of two 15 s
# spots, looped 30 times with running timestamps in a 15 Mbit/s multiplex:
# 30 breaks) against the way a user finds silences with ffmpeg:
#   ffmpeg -v error -i REC -map 0:a:0 -af silencedetect=noise=-60dB:d=0.1 -f null -
# at most half its time, as the median of the ratios of alternating pairs of
# runs; and the same from a dropped page cache (root only), for the figure.
#
# Usage: bench/breaks.sh BUILD_DIR   (exit status 1 when the target is missed)
# BREAKS_BENCH_PAIRS (default 7) and BREAKS_COLD_PAIRS (default 3) set the
# number of pairs; BENCH_REALTIME=1 as in analyse.sh.
set -eu

build=${1:?usage: breaks.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
cli="$build/src/cli/korvane-cli"
pairs=${BREAKS_BENCH_PAIRS:-7}
cold_pairs=${BREAKS_COLD_PAIRS:-3}
realtime=${BENCH_REALTIME:-0}
[ -x "$cli" ] || { echo "breaks.sh: $cli not built" >&2; exit 1; }
command -v ffmpeg >/dev/null 2>&1 || { echo "breaks.sh: ffmpeg is needed" >&2; exit 1; }

data="$build/bench-data"
rec="$data/breaks.ts"
if [ ! -s "$rec" ]; then
  mkdir -p "$data"
  unit="$data/breaks-unit.ts"
  speech="0.25*sin(2*PI*(180+40*sin(2*PI*0.7*t))*t)*(0.55+0.45*sin(2*PI*4*t))"
  spot="0.3*sin(2*PI*600*t)*(0.7+0.3*sin(2*PI*2*t))"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=61.7 -filter_complex \
    "aevalsrc=$speech|$speech:s=48000:d=31.7[p];aevalsrc=0|0:s=48000:d=0.3[s0];aevalsrc=$spot|$spot:s=48000:d=14.4[a];aevalsrc=0|0:s=48000:d=0.6[s1];aevalsrc=$spot|$spot:s=48000:d=14.4[b];aevalsrc=0|0:s=48000:d=0.3[s2];[p][s0][a][s1][b][s2]concat=n=6:v=0:a=1[out]" \
    -map 0:v -map "[out]" -c:v mpeg2video -b:v 8M -c:a aac -b:a 192k -f mpegts "$unit"
  ffmpeg -nostdin -v error -y -stream_loop 29 -i "$unit" -map 0 -c copy -muxrate 15M -f mpegts "$rec.partial"
  mv "$rec.partial" "$rec"
  rm -f "$unit"
fi

echo "machine load before: $(uptime)"
status=0
if PYTHONPATH="$here" python3 - "$cli" "$pairs" "$cold_pairs" "$realtime" "$rec" <<'PYEOF'
import os, sys
from pairs import alternate, median, median_ratio, scheduling_prefix, timed

cli, pairs, cold_pairs, realtime, path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5]
prefix = scheduling_prefix(realtime)
limit = 0.5
ffmpeg = ["ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-af", "silencedetect=noise=-60dB:d=0.1", "-f", "null", "-"]
breaks = [cli, "analyse", "--breaks", path]


def run(command, before=None):
    return lambda: timed(command, prefix, before=before)


def drop_cache():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


run(["cat", path])()  # into the page cache
run(breaks)()
ffmpeg_runs, cli_runs = alternate(run(ffmpeg), run(breaks), pairs)
ratio = median_ratio(cli_runs, ffmpeg_runs)
print("recording %s: %d bytes, 30 minutes, page-cached; %s scheduling"
      % (os.path.basename(path), os.path.getsize(path), "real-time" if prefix else "ordinary"))
print("  ffmpeg silencedetect  median %.3f s, processor %.3f s" % (median(ffmpeg_runs, 0), median(ffmpeg_runs, 1)))
print("  korvane-cli --breaks  median %.3f s, processor %.3f s" % (median(cli_runs, 0), median(cli_runs, 1)))
print("  ratio                 %.3f  (median of %d alternating pairs; target <= %.2f)" % (ratio, pairs, limit))
try:
    drop_cache()
    cold_ffmpeg, cold_cli = alternate(run(ffmpeg, drop_cache), run(breaks, drop_cache), cold_pairs)
    print("  from a dropped cache: ffmpeg median %.3f s, korvane-cli median %.3f s, ratio %.3f (%d pairs)"
          % (median(cold_ffmpeg, 0), median(cold_cli, 0), median_ratio(cold_cli, cold_ffmpeg), cold_pairs))
except OSError:
    print("  from a dropped cache: skipped (root and a writable /proc/sys/vm/drop_caches are needed)")
sys.exit(0 if ratio <= limit else 1)
PYEOF
then :; else status=1; fi
echo "machine load after:  $(uptime)"
[ "$status" -eq 0 ] || echo "breaks.sh: korvane-cli analyse --breaks took more than half of ffmpeg's time" >&2
exit $status
