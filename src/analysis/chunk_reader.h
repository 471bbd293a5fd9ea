// The scan's reads: chunk after chunk from a starting offset, into one
// buffer, each read while the one before it is walked. A chunk is read in
// pieces of 1 MiB; once the walk has left a piece behind, a thread of the
// reader's own reads the next chunk's piece into its place, so a scan takes
// about as long as the reads alone and needs no second chunk of memory
// (fresh memory is dear on a virtual machine: faulting in 19 MB costs more
// than reading it). The caller takes pieces too when it gets to one the
// thread has not: on a machine whose other processors are busy the thread
// may not run for a while, and the walk then reads on rather than waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "ts/big_file.h"

namespace korvane {

struct ReadChunk {
  uint64_t pos = 0;                // file offset of the chunk's first byte
  std::span<const uint8_t> bytes;  // what is there: short or empty at the file's end
};

// The bytes of the current chunk in so far, from its first on.
struct ChunkPart {
  std::span<const uint8_t> bytes;
  bool whole = false;  // the chunk ends where `bytes` does
  int error = 0;       // errno of a read that failed: the chunk ends there and no other follows
};

class ChunkReader {
 public:
  // Chunk k lies at first + k × the buffer's size; chunk k + 1 is read when
  // chunk k ends short of `end`. `buffer` already holds the first `held`
  // bytes of chunk 0 (0: it is read like the rest). Without `read_ahead`,
  // or where one chunk covers everything, the caller does every read.
  ChunkReader(const BigFile& file, uint64_t first, uint64_t end, std::span<uint8_t> buffer, uint32_t held = 0,
              bool read_ahead = true);
  // A piece under way is finished; the thread is joined.
  ~ChunkReader();
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  // Whether there is another chunk; known once the current one is whole.
  bool more() const { return more_; }

  // Begins the next chunk and returns its file offset; its bytes come in
  // through fill(). The chunk ends where the file ends now: a recording cut
  // while the chunk before was walked is seen cut, as a read made now
  // would see it.
  uint64_t start();
  // Waits until the chunk's first `want` bytes are in, or all it has; gives
  // every byte in so far. The chunk ends at the first piece that comes
  // back short. Nothing on a stop: the chunk then counts as empty and no
  // other follows.
  std::optional<ChunkPart> fill(uint32_t want, const std::stop_token& stop);
  // The walk needs no byte of the current chunk before `offset` again: the
  // pieces wholly before it may take the next chunk's bytes.
  void release(uint32_t offset);

  // start() and fill() of the whole chunk, for a caller that takes chunks
  // whole: the thread reads the next chunk only once this call is made
  // again, since no piece is given back before.
  ReadChunk next(const std::stop_token& stop = {});

 private:
  uint32_t piece_size(uint32_t piece) const;
  // Piece `g` (counted over all chunks) read, by this thread or the other.
  bool ensure_read(uint32_t g, const std::stop_token& stop);
  // Claims and reads the next piece not yet claimed, if it is at most `g`
  // or one the thread may read ahead.
  bool claim_for_walk(uint32_t g);
  void read_piece(uint32_t g);
  void serve(const std::stop_token& quit);
  // Every piece of the current chunk read, then given back.
  void finish_chunk();
  // Pieces before `released` (counted over all chunks) are free; wakes the
  // thread when it sleeps for that many.
  void give_back(uint32_t released);

  const BigFile& file_;
  const uint64_t first_;
  const uint64_t end_;
  const std::span<uint8_t> buffer_;
  const uint32_t pieces_;     // per chunk
  const uint32_t ahead_end_;  // the thread reads no piece from here on
  bool read_ahead_ = true;
  bool more_ = true;

  // The current chunk, as the caller sees it.
  uint32_t chunk_ = 0;       // its index; the next chunk's before the first start()
  bool started_ = false;
  uint64_t pos_ = 0;
  uint32_t limit_ = 0;       // its bytes as far as the file went at start()
  uint32_t counted_ = 0;     // its pieces added to `in_`
  uint32_t in_ = 0;          // its bytes in, from its first on
  bool whole_ = false;
  uint32_t released_mark_ = 0;

  // Pieces are counted over all chunks; piece g goes to slot g % pieces_.
  // A piece is claimed by one compare-and-swap; the thread claims piece g
  // only once the walk has released piece g - pieces_, whose slot it is.
  std::atomic<uint32_t> claimed_{0};
  std::atomic<uint32_t> released_{0};
  std::atomic<uint32_t> wake_at_{UINT32_MAX};  // the sleeping thread waits for released_ to reach this
  std::atomic<uint32_t> waited_{0};  // g + 1 of the piece the walk sleeps on, 0 for none
  std::vector<std::atomic<uint32_t>> done_;  // per slot: g + 1 of the piece read into it
  std::vector<uint32_t> got_;                // per slot: its bytes (set before done_)
  std::vector<int> errors_;                  // per slot: errno when it read nothing (set before done_)
  int error_ = 0;                            // the first failed read's errno

  // Last, so that it is stopped and joined before the members it uses go.
  std::jthread thread_;
};

}  // namespace korvane
