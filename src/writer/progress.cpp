#include "writer/progress.h"

#include <chrono>

namespace korvane {

uint32_t monotonic_tick() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  // Only the low 32 bits are kept, like a system tick count.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace korvane
