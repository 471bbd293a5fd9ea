// The 90 kHz system clock's units, shared by every reader of PTS, DTS and PCR.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr uint64_t kTimestampWrap = uint64_t{1} << 33;
inline constexpr uint64_t kTicksPerSecond = 90000;

}  // namespace korvane
