// The rule over facts held in memory: EIT choice, W of entry points,
// startpos and endpos, and the cases with no schedule.
#include <gtest/gtest.h>

#include "schedule/schedule_rule.h"
#include "schedule/time_tables.h"

namespace korvane {
namespace {

constexpr uint64_t kWrap = uint64_t{1} << 33;
constexpr uint64_t kTick = 90000;
constexpr uint16_t kService = 0x0401;
const uint16_t kMjd = 60379;  // any day

BroadcastTime at(uint32_t seconds) { return BroadcastTime{kMjd, seconds}; }

EitAt eit_at(uint64_t pos, uint8_t section_number, std::vector<EitEvent> events, uint16_t service = kService) {
  EitAt e;
  e.pos = pos;
  e.section.table_id = kEitPresentFollowingActual;
  e.section.service_id = service;
  e.section.section_number = section_number;
  e.section.events = std::move(events);
  return e;
}

EitEvent event(uint16_t id, std::optional<uint32_t> start, std::optional<uint32_t> duration) {
  EitEvent e;
  e.event_id = id;
  if (start) e.start_time = at(*start);
  e.duration = duration;
  e.event_name = "ev" + std::to_string(id);
  return e;
}

// A recording of `seconds` with an entry point every half second, 1000
// bytes apart, shown 0.4 s after the system clock reaches its position; a
// TOT every 5 s at 20:00:00 + n·5 and clock `stc0` at time 20:00:00.
ScheduleFacts recording(uint64_t stc0, int seconds, uint32_t first_entry_delay_ms = 0) {
  ScheduleFacts f;
  const uint32_t t0 = 20 * 3600;
  for (int s = 0; s < seconds; s += 5) {
    f.anchors.push_back(ClockAnchor{uint64_t(s) * 2000 + 10, kTotTableId, at(t0 + s), (stc0 + s * kTick) % kWrap});
  }
  for (uint64_t half = 0; half < uint64_t(seconds) * 2; ++half) {
    const uint64_t ms = half * 500 + first_entry_delay_ms;
    f.entries.push_back(EntryPoint{half * 1000 + 500, (stc0 + ms * 90 + 36000) % kWrap});
  }
  f.tot_seen = true;
  return f;
}

TEST(ScheduleRule, SignedDifferenceThroughTheWrap) {
  EXPECT_EQ(signed_pts_difference(5, kWrap - 5), 10);
  EXPECT_EQ(signed_pts_difference(kWrap - 5, 5), -10);
  EXPECT_EQ(signed_pts_difference(uint64_t{1} << 32, 0), int64_t{1} << 32);  // (−2^32, 2^32]
  EXPECT_EQ(signed_pts_difference((uint64_t{1} << 32) + 1, 0), -(int64_t{1} << 32) + 1);
}

TEST(ScheduleRule, Positions) {
  struct Case {
    const char* name;
    uint64_t stc0;
    uint32_t start;                  // S − 20:00:00, seconds
    std::optional<uint32_t> duration;
    uint64_t startpos;
    std::optional<uint64_t> endpos;
  };
  // Entry n at pos 1000n + 500 is shown at 20:00:00 + 0.5n + 0.4 s.
  const std::vector<Case> cases = {
      {"plain", 90000, 10, 60, 19500, 140500},  // W 9.9 s; the first W >= 70 s is 70.4 s
      {"through the wrap", kWrap - 5 * kTick, 10, 60, 19500, 140500},
      {"undefined duration", 90000, 10, std::nullopt, 19500, std::nullopt},
      {"began after S", 90000, 0, 30, 0, 60500},
      {"ends after the recording", 90000, 10, 3600, 19500, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleFacts f = recording(c.stc0, 100);
    f.eits.push_back(eit_at(100, 0, {event(7, 20 * 3600 + c.start, c.duration), event(8, 0, 60)}));
    const ScheduleResult r = apply_schedule_rule(f, 200000, kService, std::nullopt);
    ASSERT_EQ(r.outcome, ScheduleOutcome::found);
    ASSERT_TRUE(r.schedule);
    EXPECT_EQ(r.schedule->event_id, 7);
    EXPECT_EQ(r.schedule->name, "ev7");
    EXPECT_EQ(r.schedule->startpos, c.startpos);
    EXPECT_EQ(r.schedule->endpos, c.endpos);
    EXPECT_EQ(r.schedule->clock, ScheduleClock::tot);
    if (c.startpos != 0) {
      EXPECT_EQ(r.schedule->start_pts, f.entries[(c.startpos - 500) / 1000].pts);
    }
  }
}

TEST(ScheduleRule, EntriesBeforeTheFirstAnchorUseTheNextOne) {
  ScheduleFacts f = recording(90000, 20);
  // The first anchor (20:00:00 at pos 10) is gone; entries before pos 10010
  // are placed by the one at 20:00:05.
  f.anchors.erase(f.anchors.begin());
  f.eits.push_back(eit_at(100, 0, {event(7, 20 * 3600 + 2, 5)}));
  const ScheduleResult r = apply_schedule_rule(f, 40000, kService, std::nullopt);
  ASSERT_TRUE(r.schedule);
  EXPECT_EQ(r.schedule->startpos, 3500u);   // W 1.9 s
  EXPECT_EQ(r.schedule->endpos, 14500u);    // W 7.4 s
  EXPECT_EQ(governing_anchor(f.anchors, 0), 0u);
  EXPECT_EQ(governing_anchor(f.anchors, 10010), 0u);
  EXPECT_EQ(governing_anchor(f.anchors, 20009), 0u);
  EXPECT_EQ(governing_anchor(f.anchors, 20010), 1u);
}

TEST(ScheduleRule, EitChoiceAroundTheMiddle) {
  ScheduleFacts f = recording(90000, 100);
  const uint64_t size = 200000;  // middle byte 100000
  f.eits = {
      eit_at(50000, 0, {event(1, 20 * 3600 + 1, 10)}),
      eit_at(99000, 0, {event(2, 20 * 3600 + 2, 10)}),
      eit_at(99500, 0, {event(9, 20 * 3600 + 9, 10)}, 0x0402),    // another service
      eit_at(100000, 1, {event(3, 20 * 3600 + 3, 10)}),           // following, not present
      eit_at(100100, 0, {event(4, 20 * 3600 + 4, 10), event(5, 20 * 3600 + 14, 10)}),
      eit_at(150000, 0, {event(5, 20 * 3600 + 14, 10)}),
  };
  EXPECT_EQ(apply_schedule_rule(f, size, kService, std::nullopt).schedule->event_id, 4);
  // --event-id: the section listing it nearest the middle, present or following.
  EXPECT_EQ(apply_schedule_rule(f, size, kService, 5).schedule->start.seconds, 20u * 3600 + 14);
  EXPECT_EQ(choose_eit(f.eits, kService, 5, size / 2), 4u);
  EXPECT_EQ(choose_eit(f.eits, kService, 3, size / 2), 3u);
  EXPECT_EQ(choose_eit(f.eits, kService, 1, size / 2), 0u);  // only before the middle
  EXPECT_EQ(choose_eit(f.eits, kService, std::nullopt, 200000), 5u);
  EXPECT_FALSE(choose_eit(f.eits, kService, 77, size / 2));
  // What the sections announce, present and following: the service's own,
  // each event once, in the order first seen.
  std::vector<uint16_t> ids;
  for (const EitEvent& e : announced_events(f.eits, kService)) ids.push_back(e.event_id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(announced_events(f.eits, 0x0999).empty());
}

TEST(ScheduleRule, NoSchedule) {
  ScheduleFacts base = recording(90000, 20);
  base.eits.push_back(eit_at(100, 0, {event(7, 20 * 3600 + 2, 5)}));
  {
    ScheduleFacts f = base;
    f.anchors.clear();
    EXPECT_EQ(apply_schedule_rule(f, 40000, kService, std::nullopt).outcome, ScheduleOutcome::no_anchor);
  }
  {
    ScheduleFacts f = base;
    f.eits[0].section.events[0].start_time.reset();
    EXPECT_EQ(apply_schedule_rule(f, 40000, kService, std::nullopt).outcome, ScheduleOutcome::start_undefined);
  }
  EXPECT_EQ(apply_schedule_rule(base, 40000, 0x0999, std::nullopt).outcome, ScheduleOutcome::no_eit);
  EXPECT_EQ(apply_schedule_rule(base, 40000, kService, 99).outcome, ScheduleOutcome::no_eit);
  const ScheduleResult r = apply_schedule_rule(base, 40000, kService, std::nullopt);
  EXPECT_EQ(r.outcome, ScheduleOutcome::found);
  EXPECT_FALSE(apply_schedule_rule(ScheduleFacts{}, 0, kService, std::nullopt).schedule);
}

}  // namespace
}  // namespace korvane
