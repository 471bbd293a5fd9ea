#!/bin/sh
# Redraws docs/window.png: a two-part recording made with ffmpeg on one clock (a 3-second
# 720x480 stereo lead-in, then a 6-second 1440x1080 5.1 programme, joined
# byte for byte), analysed in the window on a virtual 1366x768 X display with
# the openbox window manager, so that the strip shows its segments and the
# pictures either side of the cut. The window speaks English unless LANG (or
# LC_ALL) is a Japanese locale.
#   docs/make_window_png.sh [BUILD_DIR]
set -eu
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build" --target korvane-window-shot >/dev/null
work=/tmp/korvane-demo  # a plain name, since the window shows it
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
part() {  # SIZE CHANNELS SECONDS OUT [CLOCK_OFFSET]
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=size=$1:rate=30000/1001" \
    -f lavfi -i sine=frequency=440:sample_rate=48000 -t "$3" -ac "$2" \
    -c:v mpeg2video -g 15 -c:a aac -output_ts_offset "${5:-0}" -f mpegts "$4"
}
# The programme's clock runs on from the lead-in's, as in a broadcast.
part 720x480 2 3 "$work/part1.ts"
part 1440x1080 6 6 "$work/part2.ts" 3
cat "$work/part1.ts" "$work/part2.ts" > "$work/recording.ts"
cd "$work"
export LC_ALL="${LC_ALL:-${LANG:-C.UTF-8}}"
xvfb-run -a -s "-screen 0 1366x768x24 -dpi 96" sh -c \
  'openbox >/dev/null 2>&1 & sleep 1; exec "$0" recording.ts "$1"' \
  "$root/$build/src/ui/korvane-window-shot" "$root/docs/window.png"
