// The 90 kHz system clock's units, shared by every reader of PTS, DTS and PCR.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr uint64_t kTimestampWrap = uint64_t{1} << 33;
inline constexpr uint64_t kTicksPerSecond = 90000;

// The ticks from `from` on to `to`, modulo 2^33: right across a wrap, and a
// step back shows as nearly a whole wrap ahead.
inline constexpr uint64_t ticks_between(uint64_t from, uint64_t to) { return (to - from) & (kTimestampWrap - 1); }

}  // namespace korvane
