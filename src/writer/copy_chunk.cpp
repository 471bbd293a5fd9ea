#include "writer/copy_chunk.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {
namespace {

constexpr int kPipeBytes = 1 << 20;

// A clip rarely starts on a page boundary, so the input and the output are
// usually out of step by part of a page. Measured on Linux 6.18 copying a
// 2.1 GB recording (median processor time of 5 runs, page cache warm):
//   ext4, out of step: splice through a 1 MiB pipe 0.49 s, copy_file_range
//     0.84 s (its internal pipe holds 64 KiB); in step: splice 0.46 s,
//     copy_file_range 0.61 s (ext4 shares no blocks, so it copies too).
//   tmpfs: both 0.70-0.74 s, in step or not.
// So splice on ext4 always; elsewhere copy_file_range in step, where a file
// system that shares blocks between files (btrfs, XFS) or copies on the
// server (NFS) need not move the bytes at all, and splice out of step.
constexpr long kExt4Magic = 0xEF53;

bool on_ext4(const BigFile& file) {
  struct statfs fs {};
  return ::fstatfs(file.handle, &fs) == 0 && fs.f_type == kExt4Magic;
}

CopyMethod choose(const BigFile& in, const BigFile& out) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const off_t out_at = ::lseek(out.handle, 0, SEEK_CUR);
  if (page <= 0 || out_at < 0) return CopyMethod::copy_file_range;
  if (on_ext4(out)) return CopyMethod::splice_pipe;
  const uint64_t in_step = in.position % static_cast<uint64_t>(page);
  const uint64_t out_step = static_cast<uint64_t>(out_at) % static_cast<uint64_t>(page);
  return in_step == out_step ? CopyMethod::copy_file_range : CopyMethod::splice_pipe;
}

}  // namespace

ChunkCopier::ChunkCopier(BigFile& in, BigFile& out, std::span<uint8_t> buffer, CopyMethod method)
    : in_(in), out_(out), buffer_(buffer), method_(method == CopyMethod::automatic ? choose(in, out) : method) {
  if (method_ != CopyMethod::splice_pipe) return;
  if (::pipe2(pipe_, O_CLOEXEC) != 0) {
    pipe_[0] = pipe_[1] = -1;
    method_ = CopyMethod::copy_file_range;
    return;
  }
  // Beyond the user's pipe allowance the default size stays; slower, not wrong.
  ::fcntl(pipe_[1], F_SETPIPE_SZ, kPipeBytes);
}

ChunkCopier::~ChunkCopier() {
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void ChunkCopier::reserve(uint64_t bytes) {
  // On ext4 a copy into blocks allocated beforehand skips the delayed
  // allocation's work page by page. A 2.1 GB clip, fallocate included,
  // alternating with the same copy without it: 0.92 and 0.89 of its time
  // in two runs (15 and 24 pairs), 1.03 in a third (18).
  if (bytes == 0 || !on_ext4(out_)) return;
  const off_t at = ::lseek(out_.handle, 0, SEEK_CUR);
  if (at < 0) return;
  ::fallocate(out_.handle, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(bytes));
}

ChunkCopy ChunkCopier::copy(uint32_t count) {
  if (count > buffer_.size()) count = static_cast<uint32_t>(buffer_.size());
  switch (method_) {
    case CopyMethod::copy_file_range: return by_copy_file_range(count);
    case CopyMethod::splice_pipe: return by_splice(count);
    case CopyMethod::automatic:
    case CopyMethod::read_write: break;
  }
  return by_read_write(count);
}

ChunkCopy ChunkCopier::by_copy_file_range(uint32_t count) {
  ssize_t moved;
  do {
    // Null offsets: both descriptors' own positions are used and advanced,
    // so a switch to read and write carries on where this left off.
    moved = ::copy_file_range(in_.handle, nullptr, out_.handle, nullptr, count, 0);
  } while (moved < 0 && errno == EINTR);
  if (moved > 0) {
    in_.position += static_cast<uint64_t>(moved);
    return ChunkCopy{static_cast<uint32_t>(moved), CopyFault::none, 0};
  }
  // Refused (another file system, an unsupported file) or nothing copied,
  // which some file systems report instead of refusing.
  method_ = CopyMethod::read_write;
  return by_read_write(count);
}

ChunkCopy ChunkCopier::by_splice(uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    ssize_t taken;
    do {
      taken = ::splice(in_.handle, nullptr, pipe_[1], nullptr, count - done, 0);
    } while (taken < 0 && errno == EINTR);
    if (taken <= 0) break;
    in_.position += static_cast<uint64_t>(taken);
    done += static_cast<uint32_t>(taken);

    auto left = static_cast<size_t>(taken);
    while (left > 0) {
      ssize_t given;
      do {
        given = ::splice(pipe_[0], nullptr, out_.handle, nullptr, left, 0);
      } while (given < 0 && errno == EINTR);
      if (given <= 0) {
        // The input has moved on already: what the pipe holds goes out by
        // read and write, which either succeeds (the output merely refuses
        // splice) or fails with the reason (disk full, file-size limit).
        method_ = CopyMethod::read_write;
        size_t drained = 0;
        while (drained < left) {
          const ssize_t got = ::read(pipe_[0], buffer_.data() + drained, left - drained);
          if (got <= 0) return ChunkCopy{done, CopyFault::write_failed, EIO};
          drained += static_cast<size_t>(got);
        }
        int error = 0;
        if (!write_all(static_cast<uint32_t>(left), error)) return ChunkCopy{done, CopyFault::write_failed, error};
        break;
      }
      left -= static_cast<size_t>(given);
    }
    if (method_ != CopyMethod::splice_pipe) return ChunkCopy{done, CopyFault::none, 0};
  }
  if (done > 0) return ChunkCopy{done, CopyFault::none, 0};
  // Nothing taken: refused, or the input's end; read and write tell which.
  method_ = CopyMethod::read_write;
  return by_read_write(count);
}

uint32_t ChunkCopier::read_some(uint32_t at, uint32_t count, ChunkCopy& result) {
  errno = 0;
  const uint32_t got = read(in_, buffer_.data() + at, count);
  if (got == 0) {
    // read() gives 0 both at the end of the file and on failure; errno tells.
    result.error = errno;
    result.fault = result.error != 0 ? CopyFault::read_failed : CopyFault::input_ended;
  }
  return got;
}

ChunkCopy ChunkCopier::by_read_write(uint32_t count) {
  ChunkCopy result;
  const uint32_t got = read_some(0, count, result);
  if (got == 0) return result;
  result.bytes = got;
  if (!write_all(got, result.error)) result.fault = CopyFault::write_failed;
  return result;
}

ChunkCopy ChunkCopier::copy_edited(uint32_t count, const std::function<void(std::span<uint8_t>)>& edit) {
  if (count > buffer_.size()) count = static_cast<uint32_t>(buffer_.size());
  ChunkCopy result;
  // The edit works on whole packet units, so a short read is completed first.
  for (uint32_t got = 0; got < count;) {
    const uint32_t more = read_some(got, count - got, result);
    if (more == 0) return result;
    got += more;
  }
  edit(buffer_.first(count));
  result.bytes = count;
  if (!write_all(count, result.error)) result.fault = CopyFault::write_failed;
  return result;
}

bool ChunkCopier::write_all(uint32_t count, int& error) {
  // A short write to a regular file means the next one fails with the
  // reason (disk full, file-size limit); it is retried to learn it.
  uint32_t done = 0;
  while (done < count) {
    errno = 0;
    const uint32_t put = write(out_, buffer_.data() + done, count - done);
    if (put == 0) {
      error = errno != 0 ? errno : EIO;
      return false;
    }
    done += put;
  }
  return true;
}

}  // namespace korvane
