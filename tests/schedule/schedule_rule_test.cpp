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
    uint32_t delay_ms = 0;  // entries shown this much later
  };
  // Entry n at pos 1000n + 500 is shown at 20:00:00 + 0.5n + 0.4 s.
  const std::vector<Case> cases = {
      {"plain", 90000, 10, 60, 19500, 139500},  // W 9.9 s and 69.9 s, a tenth before each boundary
      {"through the wrap", kWrap - 5 * kTick, 10, 60, 19500, 139500},
      {"undefined duration", 90000, 10, std::nullopt, 19500, std::nullopt},
      {"began after S", 90000, 0, 30, 0, 59500},  // W 0.4 s is past the reach: none at or before
      {"ends after the recording", 90000, 10, 3600, 19500, std::nullopt},
      // W 10.65 / 11.15 and 13.65 / 14.15: none within reach, the last before and the first after.
      {"boundaries between pictures", 90000, 11, 3, 20500, 27500, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleFacts f = recording(c.stc0, 100, c.delay_ms);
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

TEST(ScheduleRule, BoundaryPictureWithinATenth) {
  struct Case {
    std::vector<int64_t> walls;  // ticks from the boundary
    std::optional<size_t> start, end;
  };
  const std::vector<Case> cases = {
      {{-4500, 4500}, 0, 1},            // a tie: the earlier starts, the later ends
      {{-9000, 9001}, 0, 0},            // a tenth is within reach, a tick more is not
      {{-9001, 9001}, 0, 1},            // none within: the last before, the first after
      {{-3000, 1000, 5000}, 1, 1},      // the nearest
      {{-20000, -9001}, 1, std::nullopt},
      {{9001, 20000}, std::nullopt, 0},
      {{}, std::nullopt, std::nullopt},
  };
  constexpr int64_t kBoundary = int64_t{60379} * 86400 * 90000;
  for (const Case& c : cases) {
    std::vector<int64_t> walls;
    for (int64_t w : c.walls) walls.push_back(kBoundary + w);
    SCOPED_TRACE(::testing::PrintToString(c.walls));
    EXPECT_EQ(start_entry(walls, kBoundary), c.start);
    EXPECT_EQ(end_entry(walls, kBoundary), c.end);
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
  EXPECT_EQ(r.schedule->endpos, 13500u);    // W 6.9 s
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

TEST(ScheduleRule, TheEventOnAirAtTheMiddleInTime) {
  // 100 s from 20:00:00.4 to 20:01:39.9, the middle at 20:00:50.15; the
  // sections from the middle byte (100000) on still announce the lead-in's
  // event, as a lead-in of a higher bitrate gives.
  ScheduleFacts f = recording(90000, 100);
  f.eits = {
      eit_at(90000, 0, {event(1, 20 * 3600 - 600, 630)}),
      eit_at(120000, 0, {event(1, 20 * 3600 - 600, 630)}),
      eit_at(160000, 0, {event(2, 20 * 3600 + 30, 60)}),
  };
  const ScheduleResult r = apply_schedule_rule(f, 200000, kService, std::nullopt);
  ASSERT_TRUE(r.schedule);
  EXPECT_EQ(r.schedule->event_id, 2);
  EXPECT_EQ(apply_schedule_rule(f, 200000, kService, 1).schedule->event_id, 1);  // --event-id is as asked
  // With none on air at the middle, the section nearest the middle byte.
  f.eits.pop_back();
  EXPECT_EQ(apply_schedule_rule(f, 200000, kService, std::nullopt).schedule->event_id, 1);
}

TEST(ScheduleRule, ScheduleOutsideTheRecordingOrWithInvalidTimes) {
  // 100 s from 20:00:00.4 to 20:01:39.9 on 2024-03-10 (MJD 60379).
  struct Case {
    const char* name;
    EitEvent present;
    ScheduleOutcome outcome;
    uint64_t invalid_sections = 0;
    bool clock_jumps = false;
  };
  EitEvent mjd0 = event(2, 0, 60);
  mjd0.start_time = BroadcastTime{0, 20 * 3600};
  EitEvent last_day = event(2, 0, 7200);
  last_day.start_time = BroadcastTime{65535, 86000};  // 2038-04-22, ending the day after
  const std::vector<Case> cases = {
      {"dated 1858", mjd0, ScheduleOutcome::outside_recording},
      {"past the 16-bit MJD", last_day, ScheduleOutcome::outside_recording},
      {"ended as the recording began", event(2, 20 * 3600 - 3600, 3600), ScheduleOutcome::outside_recording},
      {"starts after it ends", event(2, 20 * 3600 + 100, 60), ScheduleOutcome::outside_recording},
      {"the one on air came with an invalid time", event(1, 20 * 3600 - 600, 610), ScheduleOutcome::invalid_time, 1},
      {"the clock jumps back an hour", event(2, 20 * 3600 + 20, 30), ScheduleOutcome::clock_jump, 0, true},
      {"no picture between the two ends", event(2, 20 * 3600 + 10, 0), ScheduleOutcome::no_picture},
      {"on air throughout", event(2, 20 * 3600 - 60, 3600), ScheduleOutcome::found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleFacts f = recording(90000, 100);
    if (c.clock_jumps) {
      for (ClockAnchor& a : f.anchors) {
        if (a.pos > 100000) a.time.seconds -= 3600;
      }
    }
    f.invalid_sections = c.invalid_sections;
    f.eits.push_back(eit_at(100500, 0, {c.present}));
    const ScheduleResult r = apply_schedule_rule(f, 200000, kService, std::nullopt);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.schedule.has_value(), c.outcome == ScheduleOutcome::found);
  }
}

}  // namespace
}  // namespace korvane
