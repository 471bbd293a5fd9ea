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

// The last entry point with W <= target / the first with W >= target
// (ticks since MJD 0), over entry points and anchors in file order.
std::optional<size_t> last_entry_at_or_before(std::span<const EntryPoint> entries,
                                              std::span<const ClockAnchor> anchors, int64_t target);
std::optional<size_t> first_entry_at_or_after(std::span<const EntryPoint> entries,
                                              std::span<const ClockAnchor> anchors, int64_t target);

// Every fact of a recording.
struct ScheduleFacts {
  std::vector<ClockAnchor> anchors;  // usable ones (a PCR before them), file order
  std::vector<EntryPoint> entries;   // file order
  std::vector<EitAt> eits;           // EIT sections that passed their CRC, file order
  bool tot_seen = false;             // any TOT section, usable or not
};

// The whole rule; bytes_read is left 0.
ScheduleResult apply_schedule_rule(const ScheduleFacts& facts, uint64_t filesize, uint16_t service_id,
                                   std::optional<uint16_t> event_id);

}  // namespace korvane
