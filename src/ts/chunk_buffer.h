// Memory for a chunk of packets, tens of megabytes read into at a time.
// From 2 MiB on it is on large pages (ts/large_pages.h): a chunk's first
// read then takes ten page faults instead of thousands.
#pragma once

#include <cstdint>
#include <span>

namespace korvane {

class ChunkBuffer {
 public:
  ChunkBuffer() = default;
  // Empty when the memory cannot be had.
  explicit ChunkBuffer(uint32_t size);
  ~ChunkBuffer();
  ChunkBuffer(ChunkBuffer&& other) noexcept;
  ChunkBuffer& operator=(ChunkBuffer&& other) noexcept;
  ChunkBuffer(const ChunkBuffer&) = delete;
  ChunkBuffer& operator=(const ChunkBuffer&) = delete;

  bool empty() const { return data_ == nullptr; }
  uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  std::span<uint8_t> span() const { return {data_, size_}; }
  // Gives the memory back at once.
  void reset();

 private:
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  bool large_ = false;  // from map_large_pages, else from the heap
};

}  // namespace korvane
