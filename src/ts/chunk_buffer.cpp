#include "ts/chunk_buffer.h"

#include <new>
#include <utility>

#include "ts/large_pages.h"

namespace korvane {

ChunkBuffer::ChunkBuffer(uint32_t size) {
  if (size == 0) return;
  if (size < kLargePage) {
    // A short recording's buffer comes from the heap, where a checked build
    // fences it: a read past its end shows at once.
    data_ = new (std::nothrow) uint8_t[size];
    if (data_ != nullptr) size_ = size;
    return;
  }
  data_ = static_cast<uint8_t*>(map_large_pages(size));
  if (data_ == nullptr) return;
  size_ = size;
  large_ = true;
}

ChunkBuffer::~ChunkBuffer() { reset(); }

ChunkBuffer::ChunkBuffer(ChunkBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      large_(std::exchange(other.large_, false)) {}

ChunkBuffer& ChunkBuffer::operator=(ChunkBuffer&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    large_ = std::exchange(other.large_, false);
  }
  return *this;
}

void ChunkBuffer::reset() {
  if (large_) {
    unmap_large_pages(data_, size_);
  } else {
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  large_ = false;
}

}  // namespace korvane
