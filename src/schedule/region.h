// A contiguous stretch of the recording read for the schedule, kept as the
// facts the rule needs rather than as bytes: the packets of the two SI PIDs,
// the PCRs and the entry points. Sections are put together again from the
// kept SI packets whenever the stretch grows, so a section that straddles
// the place where two reads met is found as if read in one go.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

#include "schedule/schedule.h"

namespace korvane {

struct SiPacket {
  uint64_t pos = 0;
  std::array<uint8_t, 188> bytes{};
};

struct Region {
  uint64_t begin = 0;  // first packet unit read
  uint64_t end = 0;    // one past the last unit read
  std::vector<SiPacket> si;
  std::vector<PcrAt> pcrs;
  std::vector<EntryPoint> entries;
};

enum class ReadStatus { ok, failed, over_budget, stopped };

// Reads packet units of one recording with pread, counting every byte.
class RegionReader {
 public:
  RegionReader(int handle, const ScheduleRequest& request, std::stop_token stop);

  uint64_t first_unit() const { return request_.headerdummy; }
  uint64_t end_of_units() const { return end_of_units_; }  // one past the last whole unit
  // The unit holding `pos` (clamped into the recording's units).
  uint64_t unit_at(uint64_t pos) const;

  // Grows `region` to [begin, end) (unit boundaries; a region with begin ==
  // end is empty and takes the bounds as given).
  ReadStatus grow(Region& region, uint64_t begin, uint64_t end);
  // The first PCR at or after unit `pos`, looking at most `limit` bytes on.
  ReadStatus first_pcr(uint64_t pos, uint64_t limit, std::optional<PcrAt>& out);

  // Lets the search read up to `bytes` in all, when that is more than the budget asked.
  void raise_budget(uint64_t bytes) { budget_ = std::max(budget_, bytes); }

  uint64_t bytes_read() const { return bytes_read_; }
  int error() const { return error_; }

 private:
  // Reads [begin, end) into facts appended to `into`.
  ReadStatus read(uint64_t begin, uint64_t end, Region& into);
  ReadStatus read_bytes(uint64_t offset, size_t count);

  int handle_;
  ScheduleRequest request_;
  std::stop_token stop_;
  uint64_t end_of_units_ = 0;
  // One small buffer for every read: its bytes are looked at once, right
  // after the copy, while they are still in the processor's cache; it is
  // never cleared, as each read overwrites what it looks at.
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffer_size_ = 0;
  Region piece_;  // first_pcr's scratch
  uint64_t budget_ = 0;
  uint64_t bytes_read_ = 0;
  int error_ = 0;
};

// The clock anchors of a region. An anchor whose preceding PCR lies before
// the region is unresolved; so are the entry points it would place. At the
// file's start there is nothing before, and such an anchor is not used.
struct RegionClock {
  std::vector<ClockAnchor> anchors;  // resolved, file order
  uint64_t known_from = UINT64_MAX;  // entry points at or after this have a known W
  bool tot_seen = false;
};

RegionClock region_clock(const Region& region, bool at_file_start);
// The EIT p/f actual sections of one service, parsed.
std::vector<EitAt> region_eits(const Region& region, uint16_t service_id, TextCoding coding);

}  // namespace korvane
