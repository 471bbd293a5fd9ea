#include "schedule/schedule_rule.h"

#include <algorithm>

namespace korvane {
namespace {

constexpr uint64_t kPtsModulus = uint64_t{1} << 33;
constexpr int64_t kHalfModulus = int64_t{1} << 32;

std::optional<int64_t> entry_wall(std::span<const EntryPoint> entries, std::span<const ClockAnchor> anchors,
                                  size_t i) {
  const std::optional<size_t> k = governing_anchor(anchors, entries[i].pos);
  if (!k) return std::nullopt;
  return wall_ticks(anchors[*k], entries[i].pts);
}

}  // namespace

int64_t signed_pts_difference(uint64_t a, uint64_t b) {
  const int64_t d = static_cast<int64_t>((a - b) & (kPtsModulus - 1));
  return d > kHalfModulus ? d - static_cast<int64_t>(kPtsModulus) : d;
}

int64_t wall_ticks(const ClockAnchor& anchor, uint64_t pts) {
  return anchor.time.total_seconds() * static_cast<int64_t>(kTicksPerSecond) + signed_pts_difference(pts, anchor.stc);
}

std::optional<size_t> governing_anchor(std::span<const ClockAnchor> anchors, uint64_t pos) {
  if (anchors.empty()) return std::nullopt;
  auto after = std::upper_bound(anchors.begin(), anchors.end(), pos,
                                [](uint64_t p, const ClockAnchor& a) { return p < a.pos; });
  if (after == anchors.begin()) return 0;
  return static_cast<size_t>(after - anchors.begin()) - 1;
}

bool eit_candidate(const EitSection& section, uint16_t service_id, std::optional<uint16_t> event_id) {
  if (section.table_id != kEitPresentFollowingActual || section.service_id != service_id) return false;
  if (!event_id) return section.section_number == 0;
  return std::any_of(section.events.begin(), section.events.end(),
                     [&](const EitEvent& e) { return e.event_id == *event_id; });
}

std::optional<size_t> choose_eit(std::span<const EitAt> eits, uint16_t service_id,
                                 std::optional<uint16_t> event_id, uint64_t middle) {
  std::optional<size_t> before;
  for (size_t i = 0; i < eits.size(); ++i) {
    if (!eit_candidate(eits[i].section, service_id, event_id)) continue;
    if (eits[i].pos >= middle) return i;
    before = i;
  }
  return before;
}

std::vector<EitEvent> announced_events(std::span<const EitAt> eits, uint16_t service_id) {
  std::vector<EitEvent> events;
  for (const EitAt& eit : eits) {
    if (eit.section.table_id != kEitPresentFollowingActual || eit.section.service_id != service_id) continue;
    for (const EitEvent& e : eit.section.events) {
      const bool seen =
          std::any_of(events.begin(), events.end(), [&](const EitEvent& s) { return s.event_id == e.event_id; });
      if (!seen) events.push_back(e);
    }
  }
  return events;
}

const EitEvent* chosen_event(const EitSection& section, std::optional<uint16_t> event_id) {
  for (const EitEvent& e : section.events) {
    if (!event_id || e.event_id == *event_id) return &e;
  }
  return nullptr;
}

std::optional<size_t> last_entry_at_or_before(std::span<const EntryPoint> entries,
                                              std::span<const ClockAnchor> anchors, int64_t target) {
  std::optional<size_t> found;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::optional<int64_t> w = entry_wall(entries, anchors, i);
    if (w && *w <= target) found = i;
  }
  return found;
}

std::optional<size_t> first_entry_at_or_after(std::span<const EntryPoint> entries,
                                              std::span<const ClockAnchor> anchors, int64_t target) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::optional<int64_t> w = entry_wall(entries, anchors, i);
    if (w && *w >= target) return i;
  }
  return std::nullopt;
}

ScheduleResult apply_schedule_rule(const ScheduleFacts& facts, uint64_t filesize, uint16_t service_id,
                                   std::optional<uint16_t> event_id) {
  ScheduleResult result;
  const std::optional<size_t> chosen = choose_eit(facts.eits, service_id, event_id, filesize / 2);
  if (!chosen) {
    result.outcome = ScheduleOutcome::no_eit;
    return result;
  }
  const EitEvent* event = chosen_event(facts.eits[*chosen].section, event_id);
  if (!event || !event->start_time) {
    result.outcome = ScheduleOutcome::start_undefined;
    return result;
  }
  if (facts.anchors.empty()) {
    result.outcome = ScheduleOutcome::no_anchor;
    return result;
  }
  Schedule s;
  s.service_id = service_id;
  s.event_id = event->event_id;
  s.name = event->event_name;
  s.start = *event->start_time;
  s.duration_s = event->duration;
  s.clock = facts.tot_seen ? ScheduleClock::tot : ScheduleClock::tdt;
  const int64_t start = s.start.total_seconds() * static_cast<int64_t>(kTicksPerSecond);
  if (const std::optional<size_t> i = last_entry_at_or_before(facts.entries, facts.anchors, start)) {
    s.startpos = facts.entries[*i].pos;
    s.start_pts = facts.entries[*i].pts;
  }
  if (s.duration_s) {
    const int64_t end = start + int64_t{*s.duration_s} * static_cast<int64_t>(kTicksPerSecond);
    if (const std::optional<size_t> i = first_entry_at_or_after(facts.entries, facts.anchors, end)) {
      s.endpos = facts.entries[*i].pos;
      s.end_pts = facts.entries[*i].pts;
    }
  }
  result.outcome = ScheduleOutcome::found;
  result.schedule = std::move(s);
  return result;
}

}  // namespace korvane
