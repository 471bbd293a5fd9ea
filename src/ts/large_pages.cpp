#include "ts/large_pages.h"

#include <sys/mman.h>

namespace korvane {
namespace {

uint64_t whole_pages(uint64_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

void* map_large_pages(uint64_t bytes) {
  if (bytes == 0) return nullptr;
  // A mapping of whole large pages starts on a large-page boundary, so no
  // part of it is left on small ones.
  const uint64_t length = whole_pages(bytes);
  void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  // Advice only: with large pages switched off the memory works the same.
  ::madvise(at, length, MADV_HUGEPAGE);
  return at;
}

void unmap_large_pages(void* at, uint64_t bytes) {
  if (at != nullptr) ::munmap(at, whole_pages(bytes));
}

}  // namespace korvane
