#!/bin/sh
# Clips that copy nothing, against copies of the same recording of at least
# 4 GB, on file system images made and loop-mounted here:
#   XFS with reflink: `write` (its clip shares the recording's blocks) beside
#     `cp --reflink=never` of the recording and `write --copy`;
#   ext4: `write --in-place` beside the same two copies, timed with the
#     recording's pages dropped from the page cache and with them cached;
#     the recording is put back (untimed) after each trim.
# Each figure is the median of ZERO_COPY_BENCH_ROUNDS rounds (default 7) of
# the three runs, the order turning each round, with sync and a second's
# pause before every run and the outputs removed after it. The shared clip and the trim in place
# must each take at most 20 ms, the whole command with its analysis of one
# scan unit. Needs root for the loop devices; elsewhere it says why and
# exits 0.
#
# Usage: bench/zero_copy.sh BUILD_DIR   (exit status 1 when a target is missed)
set -eu

build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$build/src/cli/korvane-cli
data=$build/bench-data
rounds=${ZERO_COPY_BENCH_ROUNDS:-7}

[ -x "$cli" ] || { echo "zero_copy.sh: $cli not built" >&2; exit 1; }
skip() { echo "zero_copy.sh: skipped: $1"; exit 0; }
[ "$(id -u)" -eq 0 ] || skip "loop-mounting file system images needs root"
for tool in mkfs.xfs mkfs.ext4 losetup; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing (scripts/setup-deps.sh installs it)"
done
[ -e /dev/loop-control ] || skip "no loop devices here"

big=$(sh "$root/bench/make_recording.sh" "$build")
mnt=$data/zero-copy-mnt
image=$data/zero-copy.img
device=""
release() {
  if mountpoint -q "$mnt" 2>/dev/null; then umount "$mnt" || umount --lazy "$mnt"; fi
  [ -z "$device" ] || losetup --detach "$device"
  device=""
  rm -f "$image"
}
trap release EXIT
trap 'exit 1' INT TERM HUP

# A sparse image of $2 GiB formatted as $1. Mounted without discard: with
# it, a clip taken right after a 4 GB file was removed waits some 100 ms on
# the discards of its blocks, which a disk mounted as usual does not.
mount_image() {
  release
  truncate -s "$2G" "$image"
  case $1 in
    xfs) mkfs.xfs -q -f -m reflink=1 "$image" ;;
    ext4) mkfs.ext4 -q -F -b 4096 "$image" ;;
  esac
  device=$(losetup --find --show "$image")
  mkdir -p "$mnt"
  mount "$device" "$mnt"
}

# The recording: big.ts twice over, byte for byte.
put_recording() {
  cat "$big" "$big" > "$1"
  sync
}

run_rounds() {
  PYTHONPATH="$root/bench" python3 - "$cli" "$mnt" "$rounds" "$1" <<'PYEOF'
import os, subprocess, sys, time
from pairs import median, rotate, timed

cli, mnt, rounds, fs = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
recording = os.path.join(mnt, "rec.ts")
master = os.path.join(mnt, "master.ts")
out = os.path.join(mnt, "out")
os.makedirs(out, exist_ok=True)
clip = os.path.join(out, "clip.ts")
write = [cli, "write", "--scan-units", "1", "--json"]


def clear():
    for name in os.listdir(out):
        os.unlink(os.path.join(out, name))


def put_back():
    """The trim in place needs the whole recording again: copied untimed."""
    clear()
    subprocess.run(["cp", "--reflink=never", master, recording], check=True)


def drop_pages():
    """The recording read from the disk, not from the page cache."""
    settle()
    fd = os.open(recording, os.O_RDONLY)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)


def settle():
    """sync, then a second for the file system's background freeing of the
    outputs just removed, which would otherwise fall on the next run."""
    os.sync()
    time.sleep(1)


def run(command, before=settle, after=clear):
    return lambda: timed(command, before=before, after=after)


copy = ["cp", "--reflink=never", recording, os.path.join(out, "cp.ts")]
plain = write + ["--copy", "-o", clip, recording]
quick = write + (["-o", clip, recording] if fs == "xfs" else ["--in-place", recording])
quick_name = "shared" if fs == "xfs" else "in-place"

# Untimed, once: after its head, the quick clip is the copied one.
size = os.path.getsize(recording)
subprocess.run(plain, check=True, capture_output=True)
copied = os.path.join(out, "copied.ts")
os.rename(clip, copied)
if fs != "xfs":
    subprocess.run(["cp", "--reflink=never", recording, master], check=True)
    os.sync()
result = subprocess.run(quick, capture_output=True, text=True)
if result.returncode != 0:
    sys.exit("zero_copy.sh: %s failed: %s" % (quick_name, result.stderr))
made = clip if fs == "xfs" else recording
head = os.path.getsize(made) - os.path.getsize(copied)
if head < 0 or subprocess.run(["cmp", "-s", "-i", "%d:0" % head, made, copied]).returncode != 0:
    sys.exit("zero_copy.sh: the %s clip is not the copied clip after a head of %d bytes" % (quick_name, head))
print("%s: recording %d bytes; the %s clip is the copied one (%d bytes) after a head of %d bytes; %s"
      % (fs, size, quick_name, os.path.getsize(copied), head, result.stdout.strip()))
clear()
if fs != "xfs":
    put_back()

if fs == "xfs":
    cp_runs, copy_runs, quick_runs = rotate([run(copy), run(plain), run(quick)], rounds)
else:
    # A collapse makes the kernel drop the recording's cached pages past the
    # removed range, some 0.2 s for 4 GB: timed both from the disk and with
    # the recording in the page cache, as right after a recording ends.
    cp_runs, copy_runs, quick_runs, cached_runs = rotate(
        [run(copy), run(plain), run(quick, drop_pages, put_back), run(quick, settle, put_back)], rounds)


def report(name, results, note):
    print("%-22s median %8.3f ms  (runs %s)  %s"
          % (name, median(results) * 1000, " ".join("%.1f" % (r[0] * 1000) for r in results), note))


report("cp --reflink=never", cp_runs, "")
report("write --copy", copy_runs, "analysis and copy, the clip flushed")
if fs == "xfs":
    report("write", quick_runs, "the clip shares the recording's blocks; target at most 20 ms")
else:
    report("write --in-place", quick_runs, "the recording not in the page cache; target at most 20 ms")
    report("write --in-place", cached_runs, "the recording in the page cache (reported only)")
sys.exit(0 if median(quick_runs) <= 0.020 else 1)
PYEOF
}

status=0
echo "rounds: $rounds in turning order, sync and a second's pause before every run"
mount_image xfs 12
put_recording "$mnt/rec.ts"
run_rounds xfs || status=1
mount_image ext4 20
put_recording "$mnt/rec.ts"
run_rounds ext4 || status=1
exit $status
