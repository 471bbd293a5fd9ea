#!/bin/sh
# Makes BUILD_DIR/bench-data/big.ts once and reuses it afterwards: a recording
# of at least 2 GiB for the whole-command benchmarks. A short 720x480 stereo
# lead-in is followed by a 10-second 1440x1080 MPEG-2 clip with 5.1 AAC at
# about 15 Mbit/s, repeated byte for byte until the size is reached.
# Prints the recording's path.
set -eu

build=${1:?usage: make_recording.sh BUILD_DIR}
data="$build/bench-data"
big="$data/big.ts"
min_bytes=2147483648

size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

if [ "$(size_of "$big")" -ge "$min_bytes" ]; then
  echo "$big"
  exit 0
fi

command -v ffmpeg >/dev/null 2>&1 || { echo "make_recording.sh: ffmpeg is needed" >&2; exit 1; }
mkdir -p "$data"

ffmpeg -nostdin -v error -y \
  -f lavfi -i testsrc2=size=720x480:rate=30000/1001 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 \
  -c:v mpeg2video -b:v 6M -c:a aac -b:a 128k -ac 2 -f mpegts "$data/lead-in.ts"
ffmpeg -nostdin -v error -y \
  -f lavfi -i testsrc2=size=1440x1080:rate=30000/1001 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 10 \
  -c:v mpeg2video -b:v 15M -minrate 15M -maxrate 15M -bufsize 4M \
  -c:a aac -b:a 384k -ac 6 -f mpegts "$data/programme.ts"

# Built under another name so that an interrupted run is never reused.
partial="$big.partial"
cp "$data/lead-in.ts" "$partial"
clip=$(size_of "$data/programme.ts")
copies=$(( (min_bytes - $(size_of "$partial") + clip - 1) / clip ))
i=0
while [ "$i" -lt "$copies" ]; do
  cat "$data/programme.ts"
  i=$((i + 1))
done >> "$partial"
mv "$partial" "$big"
rm -f "$data/lead-in.ts" "$data/programme.ts"
echo "$big"
