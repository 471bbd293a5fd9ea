// One chunk of the clip's copy: from the input's position to the output's.
#pragma once

#include <cstdint>
#include <span>

#include "ts/big_file.h"

namespace korvane {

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

// How a chunk is moved. The kernel copy keeps the data out of user space;
// read and write through `buffer` are the way that works everywhere.
enum class CopyMethod { kernel, read_write };

// Moves up to `count` bytes, in one kernel copy or in one read followed by as
// many writes as it takes to write everything read. A kernel copy that is
// refused or returns nothing is retried by read and write, and `method` turns
// to read_write for the rest of the run. `buffer` holds at least `count` bytes.
ChunkCopy copy_chunk(BigFile& in, BigFile& out, std::span<uint8_t> buffer, uint32_t count, CopyMethod& method);

}  // namespace korvane
