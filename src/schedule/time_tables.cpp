/*
 * Takes the table_id and the five UTC_time bytes from a TDT or TOT section and leaves the decoding
 * of the time to read_broadcast_time.
 */
#include "schedule/time_tables.h"

#include "ts/section_cursor.h"

namespace korvane {

TimeSectionStatus parse_time_section(std::span<const uint8_t> section, TimeSection& out) {
  SectionCursor c(section);
  const uint8_t table_id = c.u8();                    // table_id
  c.skip(2);                                          // section_syntax_indicator .. section_length
  std::span<const uint8_t> utc_time = c.take(5);      // UTC_time
  // One check covers all three reads, so a short section is too_short whatever its table_id.
  if (c.failed()) return TimeSectionStatus::too_short;
  if (table_id != kTdtTableId && table_id != kTotTableId) return TimeSectionStatus::not_a_time_table;
  out.table_id = table_id;
  if (read_broadcast_time(utc_time.data(), out.utc_time) != TimeField::ok) return TimeSectionStatus::bad_time;
  return TimeSectionStatus::ok;
}

}  // namespace korvane
