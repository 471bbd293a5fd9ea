#!/bin/sh
# The write command against cp: writing the clip of a recording of at least
# 2 GB held in the page cache may take at most 1.05 times as long as cp
# copying the recording on the same file system followed by `sync -d` of the
# copy, since the writer flushes its clip before naming it. Plain cp is
# timed too and its ratio reported, for the cost of the flush. Each figure
# is the median of the ratios of rounds of the three runs, the order turning
# each round (WRITE_BENCH_PAIRS rounds, default 15), with sync before every
# run. Processor time (user + system) is reported beside. Fifteen rounds: on
# a virtual machine a run that lands on memory the host has taken back takes
# up to four times as long, for cp and the writer alike.
# BENCH_REALTIME=1 (root only) runs the timed commands at real-time priority
# (chrt -f 1), as analyse.sh does.
#
# Usage: bench/write.sh BUILD_DIR   (exit status 1 when the target is missed)
#
# The recording: BUILD_DIR/bench-data/big.ts from bench/make_recording.sh
# when that gives a clip with a one-unit scan; otherwise this script makes
# BUILD_DIR/bench-data/write-input.ts, whose picture height changes at packet
# 400, so the clip is the whole file but 75 KB and the analysis that the
# write command runs first reads only its first 1024 packets.
set -eu

build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$build/src/cli/korvane-cli
data=$build/bench-data
out=$data/write-out
runs=${WRITE_BENCH_PAIRS:-15}
limit=1.05
realtime=${BENCH_REALTIME:-0}

[ -x "$cli" ] || { echo "write.sh: $cli not built" >&2; exit 1; }
mkdir -p "$data"
rm -rf "$out"
mkdir -p "$out"

# A 188-byte-packet recording: PAT, PMT (MPEG-2 video 0x100, AAC 0x110),
# AAC stereo, a 720x480 sequence header, then 1440x1080 from packet 400, and
# varied video payload up to 2^31 bytes or more.
make_input() {
  python3 - "$1" <<'PYEOF'
import struct, sys

def crc32_mpeg(data):
    crc = 0xFFFFFFFF
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else (crc << 1)
            crc &= 0xFFFFFFFF
    return crc

def packet(pid, payload, start=False, cc=0):
    head = bytes([0x47, (0x40 if start else 0) | (pid >> 8), pid & 0xFF, 0x10 | (cc & 15)])
    return (head + payload + b"\xff" * 184)[:188]

def section(table_id, ext, body):
    length = 5 + len(body) + 4
    s = bytes([table_id, 0xB0 | (length >> 8), length & 0xFF]) + struct.pack(">H", ext) + b"\xC1\x00\x00" + body
    return s + struct.pack(">I", crc32_mpeg(s))

pat = packet(0, b"\x00" + section(0x00, 1, struct.pack(">HH", 1, 0xE000 | 0x1000)), True)
streams = bytes([0x02, 0xE1, 0x00, 0xF0, 0x00, 0x0F, 0xE1, 0x10, 0xF0, 0x00])
pmt = packet(0x1000, b"\x00" + section(0x02, 1, struct.pack(">HH", 0xE100, 0xF000) + streams), True)

def pes(stream_id, es):
    return b"\x00\x00\x01" + bytes([stream_id]) + b"\x00\x00\x80\x00\x00" + es

def sequence_header(h, v):
    bits = (h << 52) | (v << 40) | (3 << 36) | (4 << 32) | (15000 << 14) | (1 << 13) | (112 << 3)
    return b"\x00\x00\x01\xB3" + struct.pack(">Q", bits)

# ADTS: MPEG-4 AAC LC, 48 kHz (index 3), two channels, frame of 7 bytes.
adts = bytes([0xFF, 0xF1, 0x4C, 0x80, 0x00, 0xFF, 0xFC])
audio = packet(0x110, pes(0xC0, adts), True)

head = {0: pat, 1: pmt, 2: audio, 3: packet(0x100, pes(0xE0, sequence_header(720, 480)), True),
        200: pmt, 300: audio, 400: packet(0x100, pes(0xE0, sequence_header(1440, 1080)), True)}
total = (2**31 + 187) // 188
block_packets = 100000
with open(sys.argv[1], "wb") as f:
    first = bytearray()
    for i in range(block_packets):
        first += head.get(i) or packet(0x100, bytes((i * 7 + j) & 0xFF for j in range(184)) if i < 1000 else b"", False, i)
    # Later blocks: the same filler with a running byte, so no two blocks match.
    filler = bytearray(packet(0x100, bytes(range(184))) * block_packets)
    f.write(first)
    written = block_packets
    n = 1
    while written < total:
        count = min(block_packets, total - written)
        for k in range(0, count * 188, 188 * 1000):
            filler[k + 4] = n & 0xFF
        f.write(filler[: count * 188])
        written += count
        n += 1
PYEOF
}

input=""
if [ -f "$root/bench/make_recording.sh" ]; then
  sh "$root/bench/make_recording.sh" "$build" >/dev/null || true
  if [ -f "$data/big.ts" ] && "$cli" write --scan-units 1 --out "$out" "$data/big.ts" >/dev/null 2>&1; then
    input=$data/big.ts
  fi
  rm -f "$out"/*
fi
if [ -z "$input" ]; then
  input=$data/write-input.ts
  [ -f "$input" ] && [ "$(stat -c %s "$input")" -ge 2147483648 ] || make_input "$input"
fi
size=$(stat -c %s "$input")
[ "$size" -ge 2000000000 ] || { echo "write.sh: $input holds only $size bytes" >&2; exit 1; }

# Into the page cache, then alternating timed runs of cp, the write command
# and, for the writer's share, the analysis alone.
cat "$input" >/dev/null
PYTHONPATH="$root/bench" python3 - "$cli" "$input" "$out" "$runs" "$limit" "$realtime" <<'PYEOF'
import os, subprocess, sys
from pairs import median, median_ratio, rotate, scheduling_prefix, timed

cli, recording, out, runs, limit = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5])
prefix = scheduling_prefix(sys.argv[6] == "1")
write = [cli, "write", "--scan-units", "1", "--out", out, recording]
analyse = [cli, "analyse", "--scan-units", "1", recording]
copy = ["cp", recording, os.path.join(out, "cp-copy.ts")]
copy_synced = ["sh", "-c", 'cp "$1" "$2" && sync -d "$2"', "cp-sync", recording, os.path.join(out, "cp-copy.ts")]


def clear():
    for name in os.listdir(out):
        os.unlink(os.path.join(out, name))


def run(command):
    """sync starts each run clean; removing its output afterwards also drops
    the output's dirty pages."""
    return lambda: timed(command, prefix, before=os.sync, after=clear)


# Untimed: the clip must be the recording's tail, byte for byte.
subprocess.run(write, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
clip = os.path.join(out, os.listdir(out)[0])
size, clip_size = os.path.getsize(recording), os.path.getsize(clip)
if subprocess.run(["cmp", "-s", "-i", "%d:0" % (size - clip_size), recording, clip]).returncode != 0:
    sys.exit("write.sh: the clip is not the recording from byte %d on" % (size - clip_size))
clear()
run(copy)()

# Rounds of cp, cp with sync -d and the write command; then, for the
# writer's share, the analysis alone.
cp_runs, synced_runs, write_runs = rotate([run(copy), run(copy_synced), run(write)], runs)
analysed = [run(analyse)() for _ in range(3)]


def report(name, results, note):
    print("%-8s median %.3f s  processor median %.3f s  (runs %s)  %s"
          % (name, median(results, 0), median(results, 1), " ".join("%.3f" % r[0] for r in results), note))


print("recording %s: %d bytes, clip %d bytes; %d rounds in turning order, sync before every run; %s scheduling"
      % (recording, size, clip_size, runs, "real-time" if prefix else "ordinary"))
report("cp", cp_runs, "")
report("cp+sync", synced_runs, "cp, then sync -d of the copy")
report("write", write_runs, "analysis and writer, the clip flushed")
report("analyse", analysed, "the analysis alone")
ratio = median_ratio(write_runs, synced_runs)
cpu_ratio = median_ratio(write_runs, synced_runs, 1)
print("ratio    %.3f against cp+sync (median of the rounds' ratios; target at most %.2f); processor time ratio %.3f"
      % (ratio, limit, cpu_ratio))
print("ratio    %.3f against plain cp (reported only); processor time ratio %.3f"
      % (median_ratio(write_runs, cp_runs), median_ratio(write_runs, cp_runs, 1)))
sys.exit(0 if ratio <= limit else 1)
PYEOF
