// The scan's reads: chunk after chunk from a starting offset, each read while
// the one before it is walked. A thread of the reader's own fills one buffer
// while the caller walks the other, so a scan takes about as long as the
// reads alone instead of the reads plus the walk. A chunk is read in pieces
// that the caller takes too once it has walked its chunk: on a machine whose
// other processors are busy the thread may not run for a while, and the
// caller then reads on rather than waiting for it.
#pragma once

#include <array>
#include <atomic>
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
  // would have seen it. A stop while the caller reads pieces itself ends the
  // reads: the chunk comes back empty and no other follows.
  ReadChunk next(const std::stop_token& stop = {});

 private:
  // One chunk's read, split into pieces that either thread may take.
  struct Request {
    uint64_t pos = 0;
    size_t buffer = 0;
    uint32_t pieces = 0;
    uint32_t generation = 0;
  };

  void ask(uint64_t pos);
  std::optional<uint32_t> answer(const std::stop_token& stop);
  void serve(std::stop_token quit);
  // Takes and reads pieces of `request` until none is left (or `quit`).
  void read_pieces(const Request& request, const std::stop_token& quit);
  std::optional<uint32_t> claim(const Request& request);

  const BigFile& file_;
  const uint64_t end_;
  std::array<std::span<uint8_t>, 2> buffers_;
  size_t turn_ = 0;   // the buffer the next read fills
  bool more_ = true;  // another chunk is to be handed out
  Request pending_;   // the read asked for and not yet handed out
  bool asked_ = false;
  uint32_t held_ = 0;  // bytes of chunk 0 in the front buffer before any read

  // The generation of the read under way in the high half, the next piece
  // to take in the low half: a piece is taken by one compare-and-swap, and
  // a thread still holding an older request takes nothing from a newer one.
  std::atomic<uint64_t> next_piece_{0};
  std::atomic<uint32_t> pieces_read_{0};
  std::atomic<uint32_t> chunk_end_{0};  // where the first short piece ended; the buffer's size if none did

  // The thread hears of a new read, and next() of the last piece's end, here.
  std::mutex mutex_;
  std::condition_variable_any changed_;
  Request posted_;
  // Last, so that it is stopped and joined before the members it uses go.
  std::jthread thread_;
};

}  // namespace korvane
