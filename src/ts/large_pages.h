// Memory on 2 MiB pages, for the few buffers and lists that grow to
// megabytes: one fault maps 2 MiB instead of 4 KiB, and on a virtual
// machine a fault is dear (filling 4 MB of fresh small pages cost about as
// much as copying 40 MB here).
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr uint64_t kLargePage = uint64_t{2} << 20;

// A mapping of `bytes` rounded up to whole large pages, or nullptr. Where
// the system has no large pages to give it works alike on small ones.
void* map_large_pages(uint64_t bytes);
// Gives back a mapping from map_large_pages of the same `bytes`.
void unmap_large_pages(void* at, uint64_t bytes);

}  // namespace korvane
