// The clip's copy, chunk by chunk: from the input's position to the output's.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "ts/big_file.h"

namespace korvane {

// How the bytes move. The two kernel ways keep the data out of user space;
// read and write through a buffer work everywhere.
enum class CopyMethod {
  automatic,        // the faster kernel way for the two files' alignment
  copy_file_range,  // one copy_file_range call per chunk
  splice_pipe,      // splice through a pipe of 1 MiB, a few calls per chunk
  read_write,       // one read and one write per chunk
};

enum class CopyFault {
  none,
  input_ended,  // the input gave nothing more before the size taken at open
  read_failed,
  write_failed,
};

struct ChunkCopy {
  uint32_t bytes = 0;  // moved from the input to the output (input position advanced by this)
  CopyFault fault = CopyFault::none;
  int error = 0;  // errno of the failed call, 0 when there was none
};

// Moves a chunk at a time. A kernel way that is refused, or that returns
// nothing, is followed by read and write, for that chunk and the rest of
// the run: they tell a true end of input from a failure, with its reason.
class ChunkCopier {
 public:
  // `in` and `out` stand where the copy begins; `buffer` holds a chunk.
  ChunkCopier(BigFile& in, BigFile& out, std::span<uint8_t> buffer, CopyMethod method);
  ~ChunkCopier();
  ChunkCopier(const ChunkCopier&) = delete;
  ChunkCopier& operator=(const ChunkCopier&) = delete;

  // Sets aside room for the `bytes` the copy will write, where that makes
  // it faster (ext4); the output's size stays as written. Advice only: a
  // refusal leaves the copy to meet the same trouble and say why.
  void reserve(uint64_t bytes);

  // Moves up to `count` bytes (at most the buffer's size).
  ChunkCopy copy(uint32_t count);
  // Reads all `count` bytes (at most the buffer's size) through the buffer,
  // lets `edit` change them there, then writes them: the way of a clip whose
  // bytes are not all the recording's. A read that ends early fails the chunk
  // and writes nothing of it.
  ChunkCopy copy_edited(uint32_t count, const std::function<void(std::span<uint8_t>)>& edit);

  // The way the next chunk will take.
  CopyMethod method() const { return method_; }

 private:
  ChunkCopy by_copy_file_range(uint32_t count);
  ChunkCopy by_splice(uint32_t count);
  ChunkCopy by_read_write(uint32_t count);
  // One read into buffer[at, at + count); 0 with the fault set where read() gave nothing.
  uint32_t read_some(uint32_t at, uint32_t count, ChunkCopy& result);
  // Writes all of buffer[0, count); false with errno set on failure.
  bool write_all(uint32_t count, int& error);

  BigFile& in_;
  BigFile& out_;
  std::span<uint8_t> buffer_;
  CopyMethod method_;
  int pipe_[2] = {-1, -1};
};

}  // namespace korvane
