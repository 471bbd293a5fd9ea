#!/bin/sh
# Remakes the ffmpeg-made seeds of fuzz_analyse: two-part recordings (a 480-line
# stereo lead-in followed byte-wise by a 1080-line 5.1 part), MPEG-2 and H.264.
set -eu
out=${1:-$(dirname "$0")/corpus/fuzz_analyse}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
mux="-muxdelay 0 -muxpreload 0 -max_interleave_delta 0 -f mpegts"
src() { echo "-f lavfi -i testsrc=size=$1:rate=30000/1001 -f lavfi -i sine=r=48000 -t 0.5 -pix_fmt yuv420p"; }
# shellcheck disable=SC2046
ff $(src 720x480) -c:v mpeg2video -q:v 31 -g 5 -c:a aac -ac 2 -b:a 32k $mux "$tmp/a.ts"
ff $(src 1440x1080) -c:v mpeg2video -q:v 31 -g 5 -c:a aac -ac 6 -b:a 64k $mux "$tmp/b.ts"
ff $(src 720x480) -c:v libx264 -preset ultrafast -crf 51 -g 5 -c:a aac -ac 2 -b:a 32k $mux "$tmp/c.ts"
ff $(src 1920x1080) -c:v libx264 -preset ultrafast -crf 51 -g 5 \
  -x264-params nal-hrd=vbr:vbv-maxrate=5000:vbv-bufsize=5000 -flags +ildct+ilme \
  -c:a aac -ac 6 -b:a 64k $mux "$tmp/d.ts"
mkdir -p "$out"
cat "$tmp/a.ts" "$tmp/b.ts" > "$out/mpeg2_two_part.ts"
cat "$tmp/c.ts" "$tmp/d.ts" > "$out/h264_two_part.ts"
