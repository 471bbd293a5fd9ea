#include "analysis/chunk_reader.h"

#include <algorithm>
#include <limits>
#include <system_error>

namespace korvane {
namespace {

// A stop waits for one piece rather than for a whole chunk from a slow disk.
constexpr uint32_t kPieceBytes = 1u << 20;

// A thread that has caught up with the walk sleeps until this many slots
// are free, rather than waking for every piece the walk leaves.
constexpr uint32_t kWakeBatch = 4;

// Set on the way out: the sleeping thread wakes, and then sees the stop.
constexpr uint32_t kAllReleased = std::numeric_limits<uint32_t>::max();

uint32_t pieces_in(size_t bytes) { return static_cast<uint32_t>((bytes + kPieceBytes - 1) / kPieceBytes); }

// Pieces of the chunks that start before `end`: the most the thread reads.
uint32_t pieces_before(uint64_t first, uint64_t end, size_t chunk, uint32_t pieces) {
  if (chunk == 0 || end <= first) return 0;
  const uint64_t chunks = (end - first + chunk - 1) / chunk;
  return static_cast<uint32_t>(std::min<uint64_t>(chunks * pieces, kAllReleased / 2));
}

}  // namespace

ChunkReader::ChunkReader(const BigFile& file, uint64_t first, uint64_t end, std::span<uint8_t> buffer,
                         uint32_t held, bool read_ahead)
    : file_(file),
      first_(first),
      end_(end),
      buffer_(buffer),
      pieces_(pieces_in(buffer.size())),
      ahead_end_(pieces_before(first, end, buffer.size(), pieces_)),
      done_(pieces_),
      got_(pieces_),
      errors_(pieces_) {
  more_ = first < end && !buffer.empty();
  // No thread where one chunk covers everything to be read.
  read_ahead_ = read_ahead && more_ && end - first > buffer.size();
  held = std::min<uint32_t>(held, static_cast<uint32_t>(buffer.size()));
  if (held == 0) return;
  // Chunk 0 is in as far as it goes: its pieces count as read.
  for (uint32_t j = 0; j < pieces_; ++j) {
    const uint32_t at = j * kPieceBytes;
    got_[j] = held > at ? std::min(piece_size(j), held - at) : 0;
    done_[j].store(j + 1);
  }
  claimed_.store(pieces_);
}

ChunkReader::~ChunkReader() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  released_.store(kAllReleased);
  released_.notify_all();
}

uint32_t ChunkReader::piece_size(uint32_t piece) const {
  return std::min<uint32_t>(kPieceBytes, static_cast<uint32_t>(buffer_.size()) - piece * kPieceBytes);
}

uint64_t ChunkReader::start() {
  if (started_) {
    finish_chunk();
    ++chunk_;
  }
  started_ = true;
  pos_ = first_ + uint64_t{chunk_} * buffer_.size();
  const uint64_t size_now = current_size(file_);
  limit_ = static_cast<uint32_t>(size_now > pos_ ? std::min<uint64_t>(buffer_.size(), size_now - pos_) : 0);
  counted_ = 0;
  in_ = 0;
  whole_ = false;
  released_mark_ = 0;
  // Started only now, so that nothing is read before the first chunk is asked for.
  if (read_ahead_ && !thread_.joinable()) {
    try {
      thread_ = std::jthread([this](std::stop_token quit) { serve(quit); });
    } catch (const std::system_error&) {
      read_ahead_ = false;  // no thread to be had: the caller reads every piece
    }
  }
  return pos_;
}

std::optional<ChunkPart> ChunkReader::fill(uint32_t want, const std::stop_token& stop) {
  if (stop.stop_requested()) {
    more_ = false;
    return std::nullopt;
  }
  while (!whole_ && in_ < want) {
    if (!ensure_read(chunk_ * pieces_ + counted_, stop)) {
      more_ = false;
      return std::nullopt;
    }
    const uint32_t at = counted_ * kPieceBytes;
    const uint32_t size = piece_size(counted_);
    const uint32_t room = limit_ > at ? std::min(size, limit_ - at) : 0;
    const uint32_t got = std::min(got_[counted_], room);
    in_ += got;
    // A failed read ends the scan there rather than passing for the file's end.
    if (got < room && errors_[counted_] != 0) error_ = errors_[counted_];
    ++counted_;
    if (got < size || counted_ == pieces_) whole_ = true;
  }
  if (whole_) more_ = error_ == 0 && pos_ + in_ < end_;
  return ChunkPart{{buffer_.data(), in_}, whole_, error_};
}

void ChunkReader::release(uint32_t offset) {
  const uint32_t count = std::min(offset / kPieceBytes, counted_);
  if (count <= released_mark_) return;
  released_mark_ = count;
  give_back(chunk_ * pieces_ + count);
}

void ChunkReader::give_back(uint32_t released) {
  released_.store(released);
  if (released >= wake_at_.load()) released_.notify_one();
}

ReadChunk ChunkReader::next(const std::stop_token& stop) {
  if (!more_) return {};
  const uint64_t pos = start();
  const std::optional<ChunkPart> part = fill(std::numeric_limits<uint32_t>::max(), stop);
  return ReadChunk{pos, part ? part->bytes : std::span<const uint8_t>()};
}

void ChunkReader::finish_chunk() {
  // A piece still under way would land in a slot the next chunk takes.
  for (uint32_t j = counted_; j < pieces_; ++j) ensure_read(chunk_ * pieces_ + j, {});
  released_mark_ = pieces_;
  give_back((chunk_ + 1) * pieces_);
}

bool ChunkReader::ensure_read(uint32_t g, const std::stop_token& stop) {
  std::atomic<uint32_t>& done = done_[g % pieces_];
  for (;;) {
    uint32_t now = done.load(std::memory_order_acquire);
    if (now == g + 1) return true;
    if (stop.stop_requested()) return false;
    // While the thread reads this piece, the walk reads the next one.
    if (claim_for_walk(g)) continue;
    // Said before the last look, so that the thread, having stored the
    // piece, either sees it and wakes the walk or was seen to be done.
    waited_.store(g + 1);
    now = done.load();
    if (now != g + 1) done.wait(now, std::memory_order_acquire);
    waited_.store(0);
  }
}

bool ChunkReader::claim_for_walk(uint32_t g) {
  uint32_t next = claimed_.load();
  while (next <= g || (next < ahead_end_ && uint64_t{next} < uint64_t{released_.load()} + pieces_)) {
    if (claimed_.compare_exchange_weak(next, next + 1)) {
      read_piece(next);
      return true;
    }
  }
  return false;
}

void ChunkReader::read_piece(uint32_t g) {
  const uint32_t chunk = g / pieces_;
  const uint32_t j = g % pieces_;
  const uint64_t at = first_ + uint64_t{chunk} * buffer_.size() + uint64_t{j} * kPieceBytes;
  // Short only at the file's end (or on a failure, which ends it alike).
  got_[j] = read_at(file_, at, buffer_.data() + size_t{j} * kPieceBytes, piece_size(j));
  errors_[j] = got_[j] == 0 ? errno : 0;
  done_[j].store(g + 1, std::memory_order_seq_cst);
  if (waited_.load() == g + 1) done_[j].notify_all();
}

void ChunkReader::serve(const std::stop_token& quit) {
  while (!quit.stop_requested()) {
    uint32_t g = claimed_.load();
    if (g >= ahead_end_) return;
    const uint32_t released = released_.load();
    if (uint64_t{g} >= uint64_t{released} + pieces_) {
      // Its slot still holds a piece the walk needs.
      const uint32_t need = g - pieces_ + std::min(kWakeBatch, pieces_);
      wake_at_.store(need);
      const uint32_t now = released_.load();
      if (now < need) released_.wait(now);
      wake_at_.store(kAllReleased);
      continue;
    }
    if (claimed_.compare_exchange_weak(g, g + 1)) read_piece(g);
  }
}

}  // namespace korvane
