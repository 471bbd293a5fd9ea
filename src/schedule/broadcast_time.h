// The 40-bit time of the service information: a Modified Julian Date and a
// BCD hh:mm:ss, in the broadcast's own zone (UTC for DVB, JST for ISDB),
// kept as broadcast without any conversion.
#pragma once

#include <cstdint>
#include <optional>

namespace korvane {

struct BroadcastTime {
  // Days since 1858-11-17: 16 bits as broadcast, wider for a time computed
  // from one (an end past 2038-04-22).
  uint32_t mjd = 0;
  uint32_t seconds = 0;  // since midnight, 0..86399

  // Seconds since MJD 0: one number to compare and subtract.
  int64_t total_seconds() const { return int64_t{mjd} * 86400 + seconds; }
  friend bool operator==(const BroadcastTime&, const BroadcastTime&) = default;
};

struct CivilTime {
  int32_t year = 0;
  uint32_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

enum class TimeField { ok, undefined, bad_bcd };

// `p` holds the 5 bytes of a start_time or UTC_time field. All ones is
// `undefined`; a digit above 9, or hours, minutes or seconds out of range,
// is `bad_bcd`.
TimeField read_broadcast_time(const uint8_t* p, BroadcastTime& time);

// `p` holds 3 BCD bytes hh mm ss (a duration). All ones: std::nullopt with
// `undefined` set; bad digits: std::nullopt with it clear.
std::optional<uint32_t> read_bcd_duration(const uint8_t* p, bool& undefined);

CivilTime to_civil(const BroadcastTime& time);

// `time` plus `seconds`, past the 16-bit MJD too.
BroadcastTime time_after(const BroadcastTime& time, uint32_t seconds);

}  // namespace korvane
