#!/bin/sh
# Makes a recording of at least 2 GiB for the whole-command benchmarks once,
# in BUILD_DIR/bench-data, and reuses it afterwards. Prints its path.
#
#   make_recording.sh BUILD_DIR          big.ts: a short 720x480 stereo lead-in
#       followed by a 10-second 1440x1080 MPEG-2 clip with 5.1 AAC at about
#       15 Mbit/s, repeated byte for byte until the size is reached.
#   make_recording.sh BUILD_DIR dense    dense.ts: the same lead-in, then a
#       1440x1080 MPEG-2 clip at about 17 Mbit/s with six AAC streams, each
#       frame in a PES packet of its own, in a constant 22 Mbit/s multiplex
#       padded with null packets: about one packet in 40 starts a PES packet
#       (one in 170 in big.ts), each of them a header for the scan to read.
set -eu

build=${1:?usage: make_recording.sh BUILD_DIR [dense]}
kind=${2:-big}
data="$build/bench-data"
min_bytes=2147483648
case $kind in
  big | dense) ;;
  *) echo "make_recording.sh: unknown kind $kind" >&2; exit 2 ;;
esac
out="$data/$kind.ts"

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

if [ "$(size_of "$out")" -ge "$min_bytes" ]; then
  echo "$out"
  exit 0
fi

command -v ffmpeg >/dev/null 2>&1 || { echo "make_recording.sh: ffmpeg is needed" >&2; exit 1; }
mkdir -p "$data"
lead_in="$data/$kind-lead-in.ts"
programme="$data/$kind-programme.ts"

ffmpeg -nostdin -v error -y \
  -f lavfi -i testsrc2=size=720x480:rate=30000/1001 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 \
  -c:v mpeg2video -b:v 6M -c:a aac -b:a 128k -ac 2 -f mpegts "$lead_in"
if [ "$kind" = big ]; then
  ffmpeg -nostdin -v error -y \
    -f lavfi -i testsrc2=size=1440x1080:rate=30000/1001 \
    -f lavfi -i sine=frequency=440:sample_rate=48000 -t 10 \
    -c:v mpeg2video -b:v 15M -minrate 15M -maxrate 15M -bufsize 4M \
    -c:a aac -b:a 384k -ac 6 -f mpegts "$programme"
else
  # Streams 1-4 stereo at 128 kbit/s, 5-6 5.1 at 384 kbit/s.
  ffmpeg -nostdin -v error -y \
    -f lavfi -i testsrc2=size=1440x1080:rate=30000/1001 \
    -f lavfi -i sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=550:sample_rate=48000 \
    -f lavfi -i sine=frequency=660:sample_rate=48000 -f lavfi -i sine=frequency=770:sample_rate=48000 \
    -f lavfi -i sine=frequency=880:sample_rate=48000 -f lavfi -i sine=frequency=990:sample_rate=48000 \
    -t 10 -map 0:v -map 1:a -map 2:a -map 3:a -map 4:a -map 5:a -map 6:a \
    -c:v mpeg2video -b:v 17M -minrate 17M -maxrate 17M -bufsize 4M \
    -c:a aac -b:a 128k -ac 2 -b:a:4 384k -ac:a:4 6 -b:a:5 384k -ac:a:5 6 \
    -muxrate 22M -pes_payload_size 0 -f mpegts "$programme"
fi

# Built under another name so that an interrupted run is never reused.
partial="$out.partial"
cp "$lead_in" "$partial"
clip=$(size_of "$programme")
copies=$(( (min_bytes - $(size_of "$partial") + clip - 1) / clip ))
i=0
while [ "$i" -lt "$copies" ]; do
  cat "$programme"
  i=$((i + 1))
done >> "$partial"
mv "$partial" "$out"
rm -f "$lead_in" "$programme"
echo "$out"
