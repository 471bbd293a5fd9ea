// The edit that makes the parts of a joined clip one stream: each part's
// clocks moved back by what was dropped before it, and each PID's
// continuity_counter carried on across the joins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "writer/write_ranges.h"

namespace korvane {

// The 30-bit arrival_time_stamp of a 192-byte unit's 4-byte prefix; the two
// bits above it are copy_permission_indicator.
inline constexpr uint32_t kArrivalMask = (uint32_t{1} << 30) - 1;

// The prefix at `unit` as one word, copy_permission_indicator first.
inline uint32_t unit_prefix(const uint8_t* unit) {
  return (uint32_t{unit[0]} << 24) | (uint32_t{unit[1]} << 16) | (uint32_t{unit[2]} << 8) | unit[3];
}

// How far one part's clocks move back.
struct PartShift {
  uint64_t ticks = 0;    // 90 kHz: from every PCR base, PTS and DTS, modulo 2^33
  uint32_t arrival = 0;  // 27 MHz: from every arrival_time_stamp, modulo 2^30
};

class JoinRewrite : public UnitEdit {
 public:
  // `unit_size` 188 or 192, `prefix` the bytes ahead of the sync byte in a
  // unit (0 or 4); shifts[i] applies to ranges[i].
  JoinRewrite(uint32_t unit_size, uint32_t prefix, std::vector<PartShift> shifts);

  void begin_range(size_t index) override;
  void edit(std::span<uint8_t> units) override;

 private:
  void edit_counter(uint8_t* packet, uint16_t pid);
  void edit_clocks(uint8_t* packet) const;

  struct PidCounter {
    size_t range = 0;    // 1 + the range the PID was last seen in; 0 never
    uint8_t last = 0;    // its last continuity_counter in the clip
    uint8_t offset = 0;  // added to its counters in this range, modulo 16
  };
  uint32_t unit_size_;
  uint32_t prefix_;
  std::vector<PartShift> shifts_;
  size_t range_ = 0;  // 1 + the range being copied
  PartShift shift_;
  std::vector<PidCounter> counters_;
};

}  // namespace korvane
