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
  if (back.size() != front.size() || !more_) return;
  try {
    thread_ = std::jthread([this](std::stop_token quit) { serve(std::move(quit)); });
  } catch (const std::system_error&) {
    // No thread to be had: every chunk is read when it is asked for.
  }
}

ChunkReader::~ChunkReader() = default;

ReadChunk ChunkReader::next() {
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
    n = answer();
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
  pending_ = Request{pos, turn_};
  asked_ = true;
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    request_ = pending_;
  }
  changed_.notify_all();
}

uint32_t ChunkReader::answer() {
  asked_ = false;
  if (!thread_.joinable()) return read_chunk(pending_, std::stop_token());
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return answer_.has_value(); });
  const uint32_t n = *answer_;
  answer_.reset();
  return n;
}

void ChunkReader::serve(std::stop_token quit) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!changed_.wait(lock, quit, [this] { return request_.has_value(); })) return;
    const Request request = *request_;
    request_.reset();
    lock.unlock();
    const uint32_t n = read_chunk(request, quit);
    lock.lock();
    answer_ = n;
    changed_.notify_all();
  }
}

uint32_t ChunkReader::read_chunk(const Request& request, const std::stop_token& quit) {
  const std::span<uint8_t> into = buffers_[request.buffer];
  uint32_t done = 0;
  while (done < into.size() && !quit.stop_requested()) {
    const uint32_t want = std::min<uint32_t>(kPieceBytes, static_cast<uint32_t>(into.size()) - done);
    const uint32_t got = read_at(file_, request.pos + done, into.data() + done, want);
    done += got;
    // Short only at the file's end (or on a failure, which ends it alike).
    if (got < want) break;
  }
  return done;
}

}  // namespace korvane
