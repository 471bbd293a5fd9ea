#include "writer/shared_copy.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "writer/copy_chunk.h"

namespace korvane {
namespace {

// Copies `count` bytes from in's position to out's through `buffer`.
Fault copy_bytes(BigFile& in, BigFile& out, uint64_t count, std::span<uint8_t> buffer) {
  ChunkCopier copier(in, out, buffer, CopyMethod::read_write);
  while (count > 0) {
    const ChunkCopy copied = copier.copy(static_cast<uint32_t>(std::min<uint64_t>(count, buffer.size())));
    if (copied.fault == CopyFault::read_failed) return Fault{FaultKind::read, FaultStep::copy, copied.error};
    if (copied.fault == CopyFault::input_ended) return Fault{FaultKind::input_ended, FaultStep::copy, 0, in.position, in.size};
    if (copied.fault == CopyFault::write_failed) {
      return Fault{write_fault_kind(copied.error), FaultStep::copy, copied.error};
    }
    count -= copied.bytes;
  }
  return {};
}

bool write_all(BigFile& out, std::span<const uint8_t> bytes, int& error) {
  for (size_t done = 0; done < bytes.size();) {
    errno = 0;
    const uint32_t put = write(out, bytes.data() + done, static_cast<uint32_t>(bytes.size() - done));
    if (put == 0) {
      error = errno != 0 ? errno : EIO;
      return false;
    }
    done += put;
  }
  return true;
}

// Whether the two files could share blocks at all: one file system.
bool same_file_system(const BigFile& in, const BigFile& out, uint64_t& block) {
  struct stat in_st {}, out_st {};
  if (::fstat(in.handle, &in_st) != 0 || ::fstat(out.handle, &out_st) != 0) return false;
  // The preferred I/O size is the block or a multiple of it: aligning to it
  // aligns to the block.
  block = static_cast<uint64_t>(out_st.st_blksize);
  return in_st.st_dev == out_st.st_dev && block > 0;
}

}  // namespace

std::optional<uint64_t> shared_head_units(uint64_t startpos, uint32_t unit, uint64_t block, uint64_t least) {
  // k units congruent modulo `block` repeat every `block` values of k.
  for (uint64_t k = least; k < least + block; ++k) {
    if ((k * unit) % block == startpos % block) return k;
  }
  return std::nullopt;
}

SharedCopy write_shared(BigFile& in, BigFile& out, const HeaderUnits& units, uint64_t least_head, uint64_t startpos,
                        uint64_t end, std::span<uint8_t> buffer, Listener& listener, const std::stop_token& stop) {
  uint64_t block = 0;
  if (!same_file_system(in, out, block)) return {};
  // The recording's whole blocks the clip spans: [first, last).
  const uint64_t first = (startpos + block - 1) / block * block;
  const uint64_t last = end / block * block;
  if (first >= last) return {};
  const std::optional<uint64_t> head_units = shared_head_units(startpos, units.size, block, least_head);
  if (!head_units) return {};

  // The shared middle goes first, past the empty clip's end: a file system
  // that refuses it leaves the clip untouched for the copy.
  const uint64_t head_bytes = *head_units * units.size;
  const uint64_t at = head_bytes + (first - startpos);
  if (stop.stop_requested()) return {false, Fault{FaultKind::stopped, FaultStep::copy}};
  file_clone_range range{};
  range.src_fd = in.handle;
  range.src_offset = first;
  range.src_length = last - first;
  range.dest_offset = at;
  const int errno_before = errno;
  int cloned;
  do {
    cloned = ::ioctl(out.handle, FICLONERANGE, &range);
  } while (cloned != 0 && errno == EINTR);
  // Refused: a file system without sharing, or one that will not share
  // these two files. The copy that follows meets any true fault again, and
  // reads errno after a short write: the refusal's must not show there.
  if (cloned != 0) {
    errno = errno_before;
    return {};
  }

  SharedCopy result;
  std::vector<uint8_t> head(head_bytes);
  uint8_t stamp[kM2tsUnitSize - kTsPacketSize] = {};
  if (units.size == kM2tsUnitSize && read_at(in, startpos, stamp, sizeof stamp) != sizeof stamp) {
    return {false, Fault{FaultKind::read, FaultStep::copy, errno}};
  }
  fill_head(head, units, stamp);
  int error = 0;
  if (!write_all(out, head, error)) return {false, Fault{write_fault_kind(error), FaultStep::copy, error}};
  seek(in, static_cast<int64_t>(startpos), SeekOrigin::begin);
  if (const Fault fault = copy_bytes(in, out, first - startpos, buffer)) return {false, fault};
  listener.gauge(static_cast<int32_t>(last * 100 / std::max<uint64_t>(end, 1)));

  ::lseek(out.handle, static_cast<off_t>(at + (last - first)), SEEK_SET);
  seek(in, static_cast<int64_t>(last), SeekOrigin::begin);
  if (const Fault fault = copy_bytes(in, out, end - last, buffer)) return {false, fault};
  result.made = true;
  result.bytes = head.size() + (end - startpos);
  result.shared_bytes = last - first;
  return result;
}

}  // namespace korvane
