#include "writer/copy_chunk.h"

#include <unistd.h>

#include <cerrno>

namespace korvane {
namespace {

ChunkCopy read_and_write(BigFile& in, BigFile& out, std::span<uint8_t> buffer, uint32_t count) {
  ChunkCopy result;
  errno = 0;
  const uint32_t got = read(in, buffer.data(), count);
  if (got == 0) {
    // read() gives 0 both at the end of the file and on failure; errno tells.
    result.error = errno;
    result.fault = result.error != 0 ? CopyFault::read_failed : CopyFault::input_ended;
    return result;
  }
  result.bytes = got;
  // A short write to a regular file means the next one fails with the
  // reason (disk full, file-size limit); it is retried to learn it.
  uint32_t done = 0;
  while (done < got) {
    errno = 0;
    const uint32_t put = write(out, buffer.data() + done, got - done);
    if (put == 0) {
      result.fault = CopyFault::write_failed;
      result.error = errno != 0 ? errno : EIO;
      return result;
    }
    done += put;
  }
  return result;
}

}  // namespace

ChunkCopy copy_chunk(BigFile& in, BigFile& out, std::span<uint8_t> buffer, uint32_t count, CopyMethod& method) {
  if (method == CopyMethod::kernel) {
    ssize_t moved;
    do {
      // Null offsets: both descriptors' own positions are used and advanced,
      // so a switch to read and write carries on where this left off.
      moved = ::copy_file_range(in.handle, nullptr, out.handle, nullptr, count, 0);
    } while (moved < 0 && errno == EINTR);
    if (moved > 0) {
      in.position += static_cast<uint64_t>(moved);
      return ChunkCopy{static_cast<uint32_t>(moved), CopyFault::none, 0};
    }
    // Refused (another file system, an unsupported file) or nothing copied,
    // which some file systems report instead of refusing: read and write
    // then tell a true end of input or a failure apart, with its reason.
    method = CopyMethod::read_write;
  }
  return read_and_write(in, out, buffer, count);
}

}  // namespace korvane
