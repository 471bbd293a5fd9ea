/*
 * Trims a recording inside its own file, without a second copy. trim_in_place opens the file and
 * trim_steps collapses whole blocks off the front, cuts the end, then overwrites what remains
 * ahead of the start with header units and null packets. Each change is flushed before the next
 * begins. The header units must already be in memory, because the collapse can remove them from
 * the file.
 */
#include "writer/in_place_trim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <numeric>
#include <vector>

namespace korvane {
namespace {

Fault step_fault(int error) { return Fault{write_fault_kind(error), FaultStep::in_place, error}; }

int write_at(int fd, const std::vector<uint8_t>& bytes, uint64_t offset) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    // A call that moves nothing without an error becomes EIO, as the loop would otherwise not end.
    if (put <= 0) return put < 0 ? errno : EIO;
    done += static_cast<size_t>(put);
  }
  return 0;
}

int read_at(int fd, uint8_t* bytes, size_t count, uint64_t offset) {
  for (size_t done = 0; done < count;) {
    const ssize_t got = ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got < 0 ? errno : EIO;
    done += static_cast<size_t>(got);
  }
  return 0;
}

// The three steps on the open recording; the first fault ends them.
Fault trim_steps(int fd, const ClipPlan& plan, const HeaderUnits& units, const ClipFileOps& ops, uint64_t& size) {
  struct stat st {};
  struct statfs fs {};
  if (::fstat(fd, &st) != 0 || ::fstatfs(fd, &fs) != 0) return step_fault(errno);
  size = static_cast<uint64_t>(st.st_size);
  const uint64_t end = std::min<uint64_t>(plan.endpos.value_or(size), size);
  // Nothing has changed yet at this point. Past it, cut <= startpos < end, so the subtractions
  // below cannot wrap.
  if (plan.startpos >= end) return Fault{FaultKind::nothing_to_cut};

  // The head first: a file system that cannot collapse refuses before
  // anything has changed.
  const uint64_t cut = collapsed_bytes(plan.startpos, static_cast<uint64_t>(fs.f_bsize), units.size);
  if (cut > 0) {
    if (::fallocate(fd, FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(cut)) != 0) {
      // These four errors are taken to mean that the file system cannot collapse this range;
      // others, such as a device error, go through step_fault.
      const int error = errno;
      return error == EOPNOTSUPP || error == ENOTTY || error == ENOSYS || error == EINVAL
                 ? Fault{FaultKind::cannot_collapse, FaultStep::in_place, error}
                 : step_fault(error);
    }
    if (const int error = ops.sync_data(fd)) return step_fault(error);
  }
  size -= cut;

  // The collapse moved every later byte down by `cut`, so the clip's end is now at end - cut.
  if (end - cut < size) {
    if (::ftruncate(fd, static_cast<off_t>(end - cut)) != 0) return step_fault(errno);
    size = end - cut;
    if (const int error = ops.sync_data(fd)) return step_fault(error);
  }

  // What is left ahead of the start: whole units from the file's first unit
  // boundary on; the bytes of a partial unit before it stay, as the
  // recording's own lead did.
  const uint64_t lead = plan.startpos - cut;
  // `cut` is a multiple of the unit size, so this equals startpos % units.size and the packet grid
  // is unchanged.
  const uint64_t partial = lead % units.size;
  if (lead / units.size > 0) {
    std::vector<uint8_t> head((lead / units.size) * units.size);
    uint8_t stamp[kM2tsUnitSize - kTsPacketSize] = {};
    if (units.size == kM2tsUnitSize) {
      // The clip's first unit now begins at `lead`, and its opening bytes are the stamp given to
      // every unit of the head.
      if (const int error = read_at(fd, stamp, sizeof stamp, lead)) return Fault{FaultKind::read, FaultStep::in_place, error};
    }
    fill_head(head, units, stamp);
    // partial + head.size() equals `lead`, so the write stops exactly where the clip begins.
    if (const int error = write_at(fd, head, partial)) return step_fault(error);
    if (const int error = ops.sync_data(fd)) return step_fault(error);
  }
  return {};
}

}  // namespace

uint64_t collapsed_bytes(uint64_t startpos, uint64_t block, uint32_t unit) {
  if (block == 0) return 0;
  // A collapse must cover whole file system blocks, and whole units too if packets are to stay
  // aligned. Blocks of 4096 and units of 188 give a step of 192512: a start at 1000000 collapses
  // 962560 bytes and leaves a lead of 37440, which is 28 stray bytes and 199 units.
  const uint64_t step = std::lcm(block, static_cast<uint64_t>(unit));
  return startpos / step * step;
}

WriteResult trim_in_place(const ClipPlan& plan, const HeaderUnits& units, const ClipFileOps& ops) {
  WriteResult result;
  result.output = plan.path;
  int fd;
  do {
    fd = ::open(plan.path.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    result.fault = Fault{FaultKind::open, FaultStep::in_place, errno};
    return result;
  }
  uint64_t size = 0;
  result.fault = trim_steps(fd, plan, units, ops, size);
  const int closed = ops.close(fd);
  // The file is closed even after a fault, but a close error is reported only when the steps
  // succeeded, so the first cause is kept.
  if (!result.fault && closed != 0) result.fault = step_fault(closed);
  if (result.fault) return result;
  result.outcome = WriteOutcome::done;
  result.bytes = size;
  return result;
}

}  // namespace korvane
