// The schedule rule over facts already in memory: which EIT section and
// event give S and D, when each entry point is shown (W), and the two
// positions. find_schedule gathers the facts from parts of the file; a
// caller holding the facts of a whole recording applies the rule directly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "schedule/schedule.h"

namespace korvane {

// (a − b) mod 2^33 taken as signed in (−2^32, 2^32].
int64_t signed_pts_difference(uint64_t a, uint64_t b);

// W of a picture with timestamp `pts` on `anchor`'s clock, in 90 kHz ticks
// since MJD 0: T·90000 + signed((pts − STC) mod 2^33).
int64_t wall_ticks(const ClockAnchor& anchor, uint64_t pts);

// The anchor that places a picture at `pos`: the last at or before it, else
// the first after it; none without anchors. `anchors` in file order.
std::optional<size_t> governing_anchor(std::span<const ClockAnchor> anchors, uint64_t pos);

// True for an EIT p/f actual section of the service that the rule may
// choose: section_number 0 (the present event) by default, or listing
// `event_id` as present or following.
bool eit_candidate(const EitSection& section, uint16_t service_id, std::optional<uint16_t> event_id);

// Among `eits` (file order), the first candidate starting at or after
// `middle`, else the last before it.
std::optional<size_t> choose_eit(std::span<const EitAt> eits, uint16_t service_id,
                                 std::optional<uint16_t> event_id, uint64_t middle);

// The event of a chosen section: `event_id`'s entry, else the first (the
// present event); none for an empty section.
const EitEvent* chosen_event(const EitSection& section, std::optional<uint16_t> event_id);
// The events of the service's present/following sections among `eits`,
// each event_id once, in the order first seen.
std::vector<EitEvent> announced_events(std::span<const EitAt> eits, uint16_t service_id);

// How far from a boundary the clock may put its boundary picture: a TOT
// second is whole and the clock anchor's STC a few milliseconds off.
inline constexpr int64_t kBoundaryReach = 9000;  // ticks, 0.1 s

// startpos's entry point among entry points with these W (file order): the
// one whose W is nearest `target` among those within kBoundaryReach of it
// (the earlier on a tie), else the last with W <= target; none: startpos 0.
std::optional<size_t> start_entry(std::span<const int64_t> walls, int64_t target);
// endpos's: the nearest within kBoundaryReach (the later on a tie), else the
// first with W >= target; none: the end of the file.
std::optional<size_t> end_entry(std::span<const int64_t> walls, int64_t target);

// W of every entry point, each on its governing anchor's clock (anchors not empty).
std::vector<int64_t> entry_walls(std::span<const EntryPoint> entries, std::span<const ClockAnchor> anchors);

// Ticks since MJD 0 of a broadcast time.
inline int64_t time_ticks(const BroadcastTime& t) { return t.total_seconds() * static_cast<int64_t>(kTicksPerSecond); }

// The wall times of a recording's first and last entry points.
struct WallSpan {
  int64_t first = 0;
  int64_t last = 0;
  int64_t middle() const { return first + (last - first) / 2; }
};

// Among `eits` (file order), the first candidate at or after `middle`
// whose present event is on air at `moment` (ticks since MJD 0), else the
// last such before it.
std::optional<size_t> choose_eit_on_air(std::span<const EitAt> eits, uint16_t service_id, uint64_t middle,
                                        int64_t moment);

// The section the rule takes, and why there is none: with `event_id`, the
// section listing it nearest the middle byte; else the present event on air
// at the middle in time (when the span is known), else the section nearest
// the middle byte, unless sections of the service were passed over for an
// invalid time (`invalid_time`: the event on air may be in them).
struct EitChoice {
  ScheduleOutcome outcome = ScheduleOutcome::no_eit;
  std::optional<size_t> index;  // set exactly when outcome is found
};
EitChoice choose_section(std::span<const EitAt> eits, uint64_t invalid_sections, uint16_t service_id,
                         std::optional<uint16_t> event_id, uint64_t middle, std::optional<WallSpan> span);

// The event's checks against the recording: a defined start, a clock that
// does not run backwards, and a scheduled span overlapping the recording's.
ScheduleOutcome check_event(const EitEvent* event, const WallSpan& span);

// found when [startpos, endpos) holds a whole picture: an entry point lies
// in it (startpos is one unless 0; `first_entry` is the file's first).
ScheduleOutcome check_cut(const Schedule& schedule, uint64_t first_entry);

// Every fact of a recording.
struct ScheduleFacts {
  std::vector<ClockAnchor> anchors;  // usable ones (a PCR before them), file order
  std::vector<EntryPoint> entries;   // file order
  std::vector<EitAt> eits;           // EIT sections that passed their CRC, file order
  uint64_t invalid_sections = 0;     // the service's EIT p/f sections with an invalid time
  bool tot_seen = false;             // any TOT section, usable or not
};

// The whole rule; bytes_read is left 0.
ScheduleResult apply_schedule_rule(const ScheduleFacts& facts, uint64_t filesize, uint16_t service_id,
                                   std::optional<uint16_t> event_id);

}  // namespace korvane
