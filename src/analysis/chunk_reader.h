// The scan's reads: chunk after chunk from a starting offset, each read while
// the one before it is walked. A thread of the reader's own fills one buffer
// while the caller walks the other, so a scan takes about as long as the
// reads alone instead of the reads plus the walk.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>

#include "ts/big_file.h"

namespace korvane {

struct ReadChunk {
  uint64_t pos = 0;                // file offset of the chunk's first byte
  std::span<const uint8_t> bytes;  // what is there: short or empty at the file's end
};

class ChunkReader {
 public:
  // Chunk k lies at first + k × the buffers' size (both are the same size);
  // chunk k + 1 is read when chunk k ends short of `end`. `front` already
  // holds the first `held` bytes of chunk 0 (0: it is read like the rest).
  // Without a second buffer (`back` empty) or a thread, each chunk is read
  // when asked for.
  ChunkReader(const BigFile& file, uint64_t first, uint64_t end, std::span<uint8_t> front, std::span<uint8_t> back,
              uint32_t held = 0);
  // A read under way stops at its next piece; the thread is joined.
  ~ChunkReader();
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  // Whether next() has another chunk.
  bool more() const { return more_; }
  // The next chunk, once its read is done; the next one's read then starts
  // into the other buffer. The bytes stay put until the call after this.
  // A chunk ends where the file ends when it is handed out: a recording cut
  // while the chunk before was walked is seen cut, as a read made then
  // would have seen it.
  ReadChunk next();

 private:
  struct Request {
    uint64_t pos = 0;
    size_t buffer = 0;
  };

  void ask(uint64_t pos);
  uint32_t answer();
  void serve(std::stop_token quit);
  uint32_t read_chunk(const Request& request, const std::stop_token& quit);

  const BigFile& file_;
  const uint64_t end_;
  std::array<std::span<uint8_t>, 2> buffers_;
  size_t turn_ = 0;   // the buffer the next read fills
  bool more_ = true;  // another chunk is to be handed out
  Request pending_;   // the read asked for and not yet handed out
  bool asked_ = false;
  uint32_t held_ = 0;  // bytes of chunk 0 in the front buffer before any read

  // The hand-over between next() and the thread: one request, one answer.
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<Request> request_;
  std::optional<uint32_t> answer_;
  // Last, so that it is stopped and joined before the members it uses go.
  std::jthread thread_;
};

}  // namespace korvane
