/*
 * Places entry points on the broadcast wall clock and turns an announced event into a byte range
 * of the recording. apply_schedule_rule drives the rest: it computes a wall time for each entry
 * point, picks an EIT section and its event, checks that event against the recording's span, then
 * picks the entry points for start and end. Nothing is kept between calls. Anchors must be sorted
 * by pos, entry points and EIT records are taken in file order, and walls[i] belongs to
 * entries[i].
 */
#include "schedule/schedule_rule.h"

#include <algorithm>

namespace korvane {
namespace {

constexpr uint64_t kPtsModulus = uint64_t{1} << 33;

int64_t distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }
constexpr int64_t kHalfModulus = int64_t{1} << 32;

std::optional<int64_t> entry_wall(std::span<const EntryPoint> entries, std::span<const ClockAnchor> anchors,
                                  size_t i) {
  const std::optional<size_t> k = governing_anchor(anchors, entries[i].pos);
  if (!k) return std::nullopt;
  return wall_ticks(anchors[*k], entries[i].pts);
}

}  // namespace

// The unsigned subtraction masked to 33 bits survives a counter wrap: a = 100 and b = 2^33 - 200
// give 300, and swapped they give -300. The result lies in (-2^32, 2^32].
int64_t signed_pts_difference(uint64_t a, uint64_t b) {
  const int64_t d = static_cast<int64_t>((a - b) & (kPtsModulus - 1));
  return d > kHalfModulus ? d - static_cast<int64_t>(kPtsModulus) : d;
}

// A picture stamped before the anchor gets an earlier wall time. This holds only while the two lie
// within half the 33-bit range, about 13 hours at 90 kHz.
int64_t wall_ticks(const ClockAnchor& anchor, uint64_t pts) {
  return anchor.time.total_seconds() * static_cast<int64_t>(kTicksPerSecond) + signed_pts_difference(pts, anchor.stc);
}

std::optional<size_t> governing_anchor(std::span<const ClockAnchor> anchors, uint64_t pos) {
  if (anchors.empty()) return std::nullopt;
  auto after = std::upper_bound(anchors.begin(), anchors.end(), pos,
                                [](uint64_t p, const ClockAnchor& a) { return p < a.pos; });
  // A position ahead of the first anchor is counted back from that anchor, so only an empty list
  // gives no result. With anchors at 100 and 500, position 50 gives 0, 499 gives 0 and 500 gives
  // 1.
  if (after == anchors.begin()) return 0;
  return static_cast<size_t>(after - anchors.begin()) - 1;
}

bool eit_candidate(const EitSection& section, uint16_t service_id, std::optional<uint16_t> event_id) {
  if (section.table_id != kEitPresentFollowingActual || section.service_id != service_id) return false;
  // In a present/following table section 0 carries the present event; a requested event_id may be
  // in either section.
  if (!event_id) return section.section_number == 0;
  return std::any_of(section.events.begin(), section.events.end(),
                     [&](const EitEvent& e) { return e.event_id == *event_id; });
}

std::optional<size_t> choose_eit(std::span<const EitAt> eits, uint16_t service_id,
                                 std::optional<uint16_t> event_id, uint64_t middle) {
  std::optional<size_t> before;
  for (size_t i = 0; i < eits.size(); ++i) {
    if (!eit_candidate(eits[i].section, service_id, event_id)) continue;
    // A run repeated across the middle counts as reaching it: pos 100 with last_pos 900 is taken
    // for middle 500. Failing such a run, the last candidate before the middle is used.
    if (std::max(eits[i].pos, eits[i].last_pos) >= middle) return i;
    before = i;
  }
  return before;
}

std::vector<EitEvent> announced_events(std::span<const EitAt> eits, uint16_t service_id) {
  std::vector<EitEvent> events;
  for (const EitAt& eit : eits) {
    if (eit.section.table_id != kEitPresentFollowingActual || eit.section.service_id != service_id) continue;
    for (const EitEvent& e : eit.section.events) {
      // The first record of an event_id wins, so a later one with a changed name or time is
      // dropped.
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

std::optional<size_t> start_entry(std::span<const int64_t> walls, int64_t target) {
  std::optional<size_t> nearest, before;
  for (size_t i = 0; i < walls.size(); ++i) {
    const int64_t off = distance(walls[i], target);
    // The strict comparison gives a tie to the earlier entry point, while end_entry's gives it to
    // the later, so ties widen the cut. For target 100 and walls 90 and 110, the start takes 90
    // and the end 110.
    if (off <= kBoundaryReach && (!nearest || off < distance(walls[*nearest], target))) nearest = i;
    if (walls[i] <= target) before = i;
  }
  return nearest ? nearest : before;
}

std::optional<size_t> end_entry(std::span<const int64_t> walls, int64_t target) {
  std::optional<size_t> nearest, after;
  for (size_t i = 0; i < walls.size(); ++i) {
    const int64_t off = distance(walls[i], target);
    if (off <= kBoundaryReach && (!nearest || off <= distance(walls[*nearest], target))) nearest = i;
    if (walls[i] >= target && !after) after = i;
  }
  return nearest ? nearest : after;
}

std::vector<int64_t> entry_walls(std::span<const EntryPoint> entries, std::span<const ClockAnchor> anchors) {
  std::vector<int64_t> walls;
  walls.reserve(entries.size());
  // The dereference needs at least one anchor; the caller checks that first.
  for (size_t i = 0; i < entries.size(); ++i) walls.push_back(*entry_wall(entries, anchors, i));
  return walls;
}

std::optional<size_t> choose_eit_on_air(std::span<const EitAt> eits, uint16_t service_id, uint64_t middle,
                                        int64_t moment) {
  std::optional<size_t> before;
  for (size_t i = 0; i < eits.size(); ++i) {
    if (!eit_candidate(eits[i].section, service_id, std::nullopt) || eits[i].section.events.empty()) continue;
    const EitEvent& e = eits[i].section.events.front();
    if (!e.start_time || time_ticks(*e.start_time) > moment) continue;
    // An event is on air up to but not including its end, so back-to-back events never both match.
    // One without a duration has no end.
    if (e.duration && time_ticks(*e.start_time) + int64_t{*e.duration} * int64_t{kTicksPerSecond} <= moment) continue;
    if (std::max(eits[i].pos, eits[i].last_pos) >= middle) return i;
    before = i;
  }
  return before;
}

EitChoice choose_section(std::span<const EitAt> eits, uint64_t invalid_sections, uint16_t service_id,
                         std::optional<uint16_t> event_id, uint64_t middle, std::optional<WallSpan> span) {
  EitChoice c;
  if (!event_id && span && span->last >= span->first) {
    c.index = choose_eit_on_air(eits, service_id, middle, span->middle());
  }
  // Falling through to choose_eit here could report a neighbouring event in place of the one whose
  // time was unreadable. A requested event_id skips this check.
  if (!c.index && !event_id && invalid_sections > 0) {
    c.outcome = ScheduleOutcome::invalid_time;
    return c;
  }
  if (!c.index) c.index = choose_eit(eits, service_id, event_id, middle);
  c.outcome = c.index ? ScheduleOutcome::found : ScheduleOutcome::no_eit;
  return c;
}

ScheduleOutcome check_event(const EitEvent* event, const WallSpan& span) {
  if (!event || !event->start_time) return ScheduleOutcome::start_undefined;
  if (span.last < span.first) return ScheduleOutcome::clock_jump;
  const int64_t start = time_ticks(*event->start_time);
  // An event ending exactly at the first picture is outside, while one starting exactly at the
  // last is still inside.
  const bool ends_before = event->duration && start + int64_t{*event->duration} * int64_t{kTicksPerSecond} <= span.first;
  if (start > span.last || ends_before) return ScheduleOutcome::outside_recording;
  return ScheduleOutcome::found;
}

ScheduleOutcome check_cut(const Schedule& s, uint64_t first_entry) {
  // Without start_pts the cut begins at byte 0, so its first picture is the recording's first
  // entry point.
  const uint64_t first_picture = s.start_pts ? s.startpos : first_entry;
  if (s.endpos && *s.endpos <= first_picture) return ScheduleOutcome::no_picture;
  return ScheduleOutcome::found;
}

ScheduleResult apply_schedule_rule(const ScheduleFacts& facts, uint64_t filesize, uint16_t service_id,
                                   std::optional<uint16_t> event_id) {
  ScheduleResult result;
  std::vector<int64_t> walls;
  std::optional<WallSpan> span;
  if (!facts.anchors.empty() && !facts.entries.empty()) {
    walls = entry_walls(facts.entries, facts.anchors);
    span = WallSpan{walls.front(), walls.back()};
  }
  const EitChoice chosen =
      choose_section(facts.eits, facts.invalid_sections, service_id, event_id, filesize / 2, span);
  if (!chosen.index) {
    result.outcome = chosen.outcome;
    return result;
  }
  const EitEvent* event = chosen_event(facts.eits[*chosen.index].section, event_id);
  if (!event || !event->start_time) {
    result.outcome = ScheduleOutcome::start_undefined;
    return result;
  }
  // This comes before the span check because a missing anchor also leaves span empty and would
  // otherwise be reported as no_picture.
  if (facts.anchors.empty()) {
    result.outcome = ScheduleOutcome::no_anchor;
    return result;
  }
  if (!span) {
    result.outcome = ScheduleOutcome::no_picture;
    return result;
  }
  if (ScheduleOutcome o = check_event(event, *span); o != ScheduleOutcome::found) {
    result.outcome = o;
    return result;
  }
  Schedule s;
  s.service_id = service_id;
  s.event_id = event->event_id;
  s.name = event->event_name;
  s.start = *event->start_time;
  s.duration_s = event->duration;
  s.clock = facts.tot_seen ? ScheduleClock::tot : ScheduleClock::tdt;
  s.last_entry = facts.entries.back();
  const int64_t start = time_ticks(s.start);
  if (const std::optional<size_t> i = start_entry(walls, start)) {
    s.startpos = facts.entries[*i].pos;
    s.start_pts = facts.entries[*i].pts;
  }
  // With no duration, or no entry point near or after the end, endpos stays empty and the cut runs
  // to the end of the file.
  if (s.duration_s) {
    const int64_t end = start + int64_t{*s.duration_s} * static_cast<int64_t>(kTicksPerSecond);
    if (const std::optional<size_t> i = end_entry(walls, end)) {
      s.endpos = facts.entries[*i].pos;
      s.end_pts = facts.entries[*i].pts;
    }
  }
  if (ScheduleOutcome o = check_cut(s, facts.entries.front().pos); o != ScheduleOutcome::found) {
    result.outcome = o;
    return result;
  }
  result.outcome = ScheduleOutcome::found;
  result.schedule = std::move(s);
  return result;
}

}  // namespace korvane
