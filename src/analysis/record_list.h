// The scan's record lists. A dense recording gives hundreds of thousands of
// records; as a list doubles, each new block is fresh memory, and on small
// pages its faults cost the scan more than the records' own work. From
// 128 KiB on a block is on large pages (ts/large_pages.h): clearing a 2 MiB
// page costs about what faulting in 32 small ones does, so a smaller block
// stays on the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "ts/large_pages.h"

namespace korvane {

template <class T>
struct LargePageAllocator {
  using value_type = T;

  static constexpr size_t kLargeFrom = size_t{128} << 10;

  LargePageAllocator() = default;
  template <class U>
  LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) < kLargeFrom) return std::allocator<T>().allocate(n);
    void* at = map_large_pages(n * sizeof(T));
    if (at == nullptr) throw std::bad_alloc();
    return static_cast<T*>(at);
  }

  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) < kLargeFrom) {
      std::allocator<T>().deallocate(p, n);
    } else {
      unmap_large_pages(p, n * sizeof(T));
    }
  }

  template <class U>
  bool operator==(const LargePageAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using RecordList = std::vector<T, LargePageAllocator<T>>;

}  // namespace korvane
