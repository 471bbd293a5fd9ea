#include "analysis/chunk_reader.h"

#include <algorithm>
#include <system_error>

namespace korvane {
namespace {

// A chunk is read in pieces of this size, so that a stop waits for one
// piece rather than for a whole chunk from a slow disk.
constexpr uint32_t kPieceBytes = 1u << 20;

}  // namespace

ChunkReader::ChunkReader(const BigFile& file, uint64_t first, uint64_t end, std::span<uint8_t> front,
                         std::span<uint8_t> back, uint32_t held)
    : file_(file), end_(end), buffers_{front, back}, held_(std::min<uint32_t>(held, front.size())) {
  pending_.pos = first;
  more_ = first < end && !front.empty();
  // No thread where one chunk covers everything to be read.
  if (back.size() != front.size() || !more_ || end - first <= front.size()) return;
  try {
    thread_ = std::jthread([this](std::stop_token quit) { serve(std::move(quit)); });
  } catch (const std::system_error&) {
    // No thread to be had: every chunk is read when it is asked for.
  }
}

ChunkReader::~ChunkReader() = default;

ReadChunk ChunkReader::next(const std::stop_token& stop) {
  if (!more_) return {};
  // Unless the caller holds it already, the first chunk is read only now, so
  // nothing is read before it is asked for; every later one was asked for
  // when its predecessor was handed out.
  const Request got = pending_;
  uint32_t n = held_;
  if (held_ > 0) {
    held_ = 0;
  } else {
    if (!asked_) ask(pending_.pos);
    const std::optional<uint32_t> answered = answer(stop);
    if (!answered) {
      more_ = false;
      return ReadChunk{got.pos, {}};
    }
    n = *answered;
  }

  const uint64_t size_now = current_size(file_);
  if (got.pos + n > size_now) n = static_cast<uint32_t>(size_now > got.pos ? size_now - got.pos : 0);

  more_ = got.pos + n < end_;
  if (more_) {
    if (thread_.joinable()) turn_ ^= 1;
    ask(got.pos + buffers_[0].size());
  }
  return ReadChunk{got.pos, buffers_[got.buffer].first(n)};
}

void ChunkReader::ask(uint64_t pos) {
  const std::span<uint8_t> into = buffers_[turn_];
  pending_ = Request{pos, turn_, static_cast<uint32_t>((into.size() + kPieceBytes - 1) / kPieceBytes),
                     pending_.generation + 1};
  asked_ = true;
  // Every piece of the previous read is in (answer() waited for them), so
  // nothing else touches these until the new generation is published.
  pieces_read_.store(0);
  chunk_end_.store(static_cast<uint32_t>(into.size()));
  next_piece_.store(uint64_t{pending_.generation} << 32);
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    posted_ = pending_;
  }
  changed_.notify_all();
}

std::optional<uint32_t> ChunkReader::answer(const std::stop_token& stop) {
  asked_ = false;
  read_pieces(pending_, stop);
  // Pieces left untaken stay unread: the caller is stopping.
  if (stop.stop_requested()) return std::nullopt;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return pieces_read_.load() == pending_.pieces; });
  return chunk_end_.load();
}

void ChunkReader::serve(std::stop_token quit) {
  uint32_t served = 0;
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, quit, [&] { return posted_.generation != served; })) return;
      request = posted_;
    }
    served = request.generation;
    read_pieces(request, quit);
  }
}

std::optional<uint32_t> ChunkReader::claim(const Request& request) {
  uint64_t now = next_piece_.load();
  for (;;) {
    if ((now >> 32) != request.generation || static_cast<uint32_t>(now) >= request.pieces) return std::nullopt;
    if (next_piece_.compare_exchange_weak(now, now + 1)) return static_cast<uint32_t>(now);
  }
}

void ChunkReader::read_pieces(const Request& request, const std::stop_token& quit) {
  const std::span<uint8_t> into = buffers_[request.buffer];
  while (!quit.stop_requested()) {
    const std::optional<uint32_t> piece = claim(request);
    if (!piece) return;
    const uint32_t at = *piece * kPieceBytes;
    const uint32_t want = std::min<uint32_t>(kPieceBytes, static_cast<uint32_t>(into.size()) - at);
    const uint32_t got = read_at(file_, request.pos + at, into.data() + at, want);
    // Short only at the file's end (or on a failure, which ends it alike):
    // the chunk ends at the first such piece.
    if (got < want) {
      uint32_t end = chunk_end_.load();
      while (at + got < end && !chunk_end_.compare_exchange_weak(end, at + got)) {
      }
    }
    if (pieces_read_.fetch_add(1) + 1 == request.pieces) {
      const std::lock_guard lock(mutex_);
      changed_.notify_all();
    }
  }
}

}  // namespace korvane
