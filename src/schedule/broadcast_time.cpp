#include "schedule/broadcast_time.h"

namespace korvane {
namespace {

// A BCD byte as 0..99, or -1 when a digit is above 9.
int bcd(uint8_t b) {
  const int high = b >> 4, low = b & 0x0F;
  return (high > 9 || low > 9) ? -1 : high * 10 + low;
}

// hh mm ss as seconds; -1 for a bad digit or a field out of range. Hours may
// exceed 23 for a duration (`max_hours` says how far).
int64_t bcd_hms(const uint8_t* p, int max_hours) {
  const int h = bcd(p[0]), m = bcd(p[1]), s = bcd(p[2]);
  if (h < 0 || m < 0 || s < 0 || h > max_hours || m > 59 || s > 59) return -1;
  return int64_t{h} * 3600 + m * 60 + s;
}

}  // namespace

TimeField read_broadcast_time(const uint8_t* p, BroadcastTime& time) {
  if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF && p[4] == 0xFF) return TimeField::undefined;
  const int64_t seconds = bcd_hms(p + 2, 23);
  if (seconds < 0) return TimeField::bad_bcd;
  time.mjd = static_cast<uint16_t>((p[0] << 8) | p[1]);
  time.seconds = static_cast<uint32_t>(seconds);
  return TimeField::ok;
}

std::optional<uint32_t> read_bcd_duration(const uint8_t* p, bool& undefined) {
  undefined = p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
  if (undefined) return std::nullopt;
  const int64_t seconds = bcd_hms(p, 99);
  if (seconds < 0) return std::nullopt;
  return static_cast<uint32_t>(seconds);
}

BroadcastTime time_after(const BroadcastTime& time, uint32_t seconds) {
  const int64_t total = time.total_seconds() + seconds;
  return BroadcastTime{static_cast<uint32_t>(total / 86400), static_cast<uint32_t>(total % 86400)};
}

CivilTime to_civil(const BroadcastTime& time) {
  // Days since 1970-01-01 (MJD 40587), then the proleptic Gregorian civil
  // date by eras of 400 years, which holds for every MJD.
  const int64_t z = int64_t{time.mjd} - 40587 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  CivilTime c;
  c.year = static_cast<int32_t>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  c.month = static_cast<uint32_t>(month);
  c.day = static_cast<uint32_t>(day);
  c.hour = time.seconds / 3600;
  c.minute = time.seconds / 60 % 60;
  c.second = time.seconds % 60;
  return c;
}

}  // namespace korvane
