// Memory for a chunk of packets, tens of megabytes read into at a time.
// From 2 MiB on it is backed by 2 MiB pages where the system offers them: a
// chunk's first read then takes ten page faults instead of thousands, which
// on a virtual machine cost about as much as the copy itself.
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
  uint64_t mapped_ = 0;  // the mapping's length (size_ in whole large pages); 0 for heap memory
};

}  // namespace korvane
