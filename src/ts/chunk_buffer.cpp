#include "ts/chunk_buffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace korvane {
namespace {

constexpr uint64_t kLargePage = uint64_t{2} << 20;

}  // namespace

ChunkBuffer::ChunkBuffer(uint32_t size) {
  if (size == 0) return;
  if (size < kLargePage) {
    // A short recording's buffer comes from the heap, where a checked build
    // fences it: a read past its end shows at once.
    data_ = new (std::nothrow) uint8_t[size];
    if (data_ != nullptr) size_ = size;
    return;
  }
  // Whole large pages, so that no part of the buffer is left on small ones.
  const uint64_t length = (uint64_t{size} + kLargePage - 1) / kLargePage * kLargePage;
  void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return;
  // Advice only: without large pages the buffer works the same, more slowly.
  ::madvise(at, length, MADV_HUGEPAGE);
  data_ = static_cast<uint8_t*>(at);
  size_ = size;
  mapped_ = length;
}

ChunkBuffer::~ChunkBuffer() { reset(); }

ChunkBuffer::ChunkBuffer(ChunkBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

ChunkBuffer& ChunkBuffer::operator=(ChunkBuffer&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void ChunkBuffer::reset() {
  if (mapped_ > 0) {
    ::munmap(data_, mapped_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace korvane
