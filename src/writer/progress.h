// The writer's clock for its progress reports.
#pragma once

#include <cstdint>

namespace korvane {

// A monotonic millisecond clock kept in 32 bits; it wraps after 49.7 days,
// which the unsigned difference of two ticks absorbs.
uint32_t monotonic_tick();

}  // namespace korvane
