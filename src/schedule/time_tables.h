// The broadcast's clock sections on PID 0x0014: the time and date table
// (TDT, table_id 0x70) and the time offset table (TOT, 0x73). Only UTC_time
// is taken from either; the TOT's local_time_offset_descriptor is not
// applied (the time stays in the broadcast's own zone).
#pragma once

#include <cstdint>
#include <span>

#include "schedule/broadcast_time.h"

namespace korvane {

inline constexpr uint8_t kTdtTableId = 0x70;
inline constexpr uint8_t kTotTableId = 0x73;

struct TimeSection {
  uint8_t table_id = 0;
  BroadcastTime utc_time;  // UTC_time, as broadcast
};

enum class TimeSectionStatus { ok, not_a_time_table, too_short, bad_time };

// `section` from table_id to its last byte (the reader has checked the
// TOT's CRC_32). Reserved bits are not checked: broadcasters set them wrongly.
TimeSectionStatus parse_time_section(std::span<const uint8_t> section, TimeSection& out);

}  // namespace korvane
