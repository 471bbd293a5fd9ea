// The parts of the recording the schedule's search has read, kept as the
// facts the rule needs rather than as bytes: PCRs, entry points, the clock
// sections that can place an entry point and the service's EIT p/f
// sections. Sections are parsed once, as the reader passes their packets;
// a section begun before a stretch's first packet is finished when the
// stretch before it is read, from the few packets kept for that.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

#include "schedule/schedule.h"
#include "ts/section_assembler.h"

namespace korvane {

struct SiPacket {
  uint64_t pos = 0;
  std::array<uint8_t, 188> bytes{};
};

struct TimeAt {
  uint64_t pos = 0;  // packet unit where the section starts
  uint8_t table_id = 0;
  BroadcastTime utc_time;
};

// The sections of one SI PID within a stretch.
struct SiTrack {
  explicit SiTrack(uint16_t pid) : tail({pid}) {}
  SectionAssembler tail;  // its state after the stretch's last packet
  // The PID's packets up to the first that starts a section: the rest of a
  // section begun before the stretch.
  std::vector<SiPacket> head;
  bool head_closed = false;  // a section start (or more than a section's worth) met
  bool started = false;      // a packet with payload_unit_start_indicator met
};

struct Region {
  uint64_t begin = 0;  // first packet unit read
  uint64_t end = 0;    // one past the last unit read
  std::vector<PcrAt> pcrs;
  std::vector<EntryPoint> entries;
  // The clock sections, without those followed by another before any entry
  // point: none of those places a picture.
  std::vector<TimeAt> times;
  std::vector<EitAt> eits;          // the service's p/f actual sections, one per unchanged run
  uint64_t invalid_sections = 0;    // the service's p/f sections with an invalid time
  bool tot_seen = false;
  std::array<SiTrack, 2> tracks{SiTrack(kEitPid), SiTrack(kTimePid)};
};

enum class ReadStatus { ok, failed, over_budget, stopped };

// Reads packet units of one recording with pread, counting every byte, and
// keeps what it read as disjoint regions: no byte is read twice.
class RegionReader {
 public:
  RegionReader(int handle, const ScheduleRequest& request, std::stop_token stop);

  uint64_t first_unit() const { return request_.headerdummy; }
  uint64_t end_of_units() const { return end_of_units_; }  // one past the last whole unit
  // The unit holding `pos` (clamped into the recording's units).
  uint64_t unit_at(uint64_t pos) const;

  // Reads what is missing of [begin, end) (unit boundaries) and returns the
  // region holding it, which may reach further: valid until the next call.
  ReadStatus cover(uint64_t begin, uint64_t end, const Region*& out);
  // The first PCR at or after unit `pos`, looking at most `limit` bytes on.
  ReadStatus first_pcr(uint64_t pos, uint64_t limit, std::optional<PcrAt>& out);

  // Lets the search read up to `bytes` in all, when that is more than the budget asked.
  void raise_budget(uint64_t bytes) { budget_ = std::max(budget_, bytes); }

  uint64_t bytes_read() const { return bytes_read_; }
  int error() const { return error_; }

 private:
  ReadStatus read(uint64_t begin, uint64_t end, Region& into);
  ReadStatus read_bytes(uint64_t offset, size_t count);
  void take_section(Region& region, const Section& section) const;
  void add_eit(Region& region, EitAt eit) const;
  // Appends `right`, which starts where `left` ends.
  void join(Region& left, Region&& right) const;

  int handle_;
  ScheduleRequest request_;
  std::stop_token stop_;
  uint64_t end_of_units_ = 0;
  // One small buffer for every read: its bytes are looked at once, right
  // after the copy, while they are still in the processor's cache.
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffer_size_ = 0;
  std::vector<Region> regions_;  // disjoint, in file order
  Region empty_;                 // what a file without a whole unit gives
  uint64_t budget_ = 0;
  uint64_t bytes_read_ = 0;
  int error_ = 0;
};

// The clock anchors of a region. An anchor without a PCR before it in the
// region is unresolved, and so is one without a PCR after it unless the
// region reaches the file's end; the entry points they would place are then
// not known. At the file's start there is nothing before, and an anchor
// ahead of every PCR is not used.
struct RegionClock {
  std::vector<ClockAnchor> anchors;  // resolved, file order
  uint64_t known_from = UINT64_MAX;  // entry points in [known_from, known_to) have a known W
  uint64_t known_to = 0;
};

RegionClock region_clock(const Region& region, bool at_file_start, bool at_file_end);

}  // namespace korvane
