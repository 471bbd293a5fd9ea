// Times on recordings built packet by packet: which video stream's PES
// starts make the timeline, the time of every record, segment and the start,
// and the lead-in bound that ends the scan.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "texts/box_texts.h"
#include "analysis/clock_text.h"
#include "scan_fixtures.h"

namespace korvane::testing {
namespace {

using fixtures::Bytes;
using fixtures::PacketPlan;
using fixtures::PesTimes;

constexpr uint16_t kSecondVideoPid = 0x0121;
constexpr uint64_t kStep = 9000;  // 100 ms

// A PES start decoded at `dts` and shown 200 ms later, as a reordered picture is.
PesTimes decoded_at(uint64_t dts) { return PesTimes{dts + 2 * kStep, dts}; }
// A PES start that carries a PTS alone.
PesTimes shown_at(uint64_t pts) { return PesTimes{pts}; }

std::vector<uint64_t> positions(std::span<const TimedStart> timeline) {
  std::vector<uint64_t> out;
  for (const TimedStart& start : timeline) out.push_back(start.pos);
  return out;
}

std::vector<int64_t> video_times(const Analysis& a) {
  std::vector<int64_t> out;
  for (const VideoRecord& video : a.videos) out.push_back(video.time_ms);
  return out;
}

std::vector<std::pair<int64_t, int64_t>> segment_times(const Analysis& a) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const Segment& segment : a.segments) out.emplace_back(segment.start_ms, segment.end_ms);
  return out;
}

// Stereo 720x480, then 5.1 1440x1080 spliced on with timestamps that start
// lower again. The video PES starts step by 100 ms; DTS where there is one,
// the PTS (200 ms later) where there is not, so taking the wrong one shows.
Bytes spliced_programme() {
  PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt());
  plan.at(10, aac_packet(kAudioPid, 2));
  plan.at(20, mpeg2_packet(kVideoPid, 720, 480, decoded_at(1000)));     // 0 ms
  plan.at(25, picture_packet(kVideoPid, shown_at(1000 + kStep)));        // 100
  plan.at(30, picture_packet(kVideoPid, decoded_at(1000 + 2 * kStep)));  // 200
  plan.at(40, mpeg2_packet(kVideoPid, 720, 480, decoded_at(1000 + 3 * kStep)));  // 300
  plan.at(50, standard_pmt());
  plan.at(55, aac_packet(kAudioPid, 6));
  // The splice: back to 500, a bad step replaced by the last good one.
  plan.at(60, mpeg2_packet(kVideoPid, 1440, 1080, decoded_at(500)));             // 400
  plan.at(65, picture_packet(kVideoPid, decoded_at(500 + kStep)));               // 500
  plan.at(70, mpeg2_packet(kVideoPid, 1440, 1080, decoded_at(500 + 2 * kStep)));  // 600
  plan.at(80, aac_packet(kAudioPid, 6));
  plan.at(90, picture_packet(kVideoPid, PesTimes{}));  // no timestamp: not placed
  plan.at(100, picture_packet(kVideoPid, shown_at(500 + 3 * kStep)));  // 700
  return plan.build(110);
}

TEST(Times, RecordsSegmentsAndStartOnTheVideoClock) {
  AnalysisRun run;
  analyse_bytes(run, spliced_programme());
  const Analysis& a = run.a;
  ASSERT_TRUE(a.ok()) << fault_box_text(a.fault);
  EXPECT_EQ(a.time_pid, kVideoPid);
  EXPECT_EQ(positions(a.timeline), (std::vector<uint64_t>{at(20), at(25), at(30), at(40), at(60), at(65), at(70),
                                                          at(100)}));
  EXPECT_EQ(video_times(a), (std::vector<int64_t>{0, 300, 400, 600}));
  EXPECT_EQ(a.startpos, at(60));
  EXPECT_EQ(a.starttime_ms, 400);
  EXPECT_EQ(a.endtime_ms, 700);
  EXPECT_EQ(captions(a), (std::vector<std::string>{"720x480 2ch", "1440x1080 5.1ch"}));
  EXPECT_EQ(segment_times(a), (std::vector<std::pair<int64_t, int64_t>>{{0, 400}, {400, 700}}));
  // Between PES starts a position has the time of the last one at or before it.
  EXPECT_EQ(time_at(a, 0), 0);
  EXPECT_EQ(time_at(a, at(27)), 100);
  EXPECT_EQ(time_at(a, at(95)), 600);
  EXPECT_EQ(time_at(a, at(109)), 700);
}

TEST(Times, SegmentPlanStartsAtItsFirstRecord) {
  AnalysisRun run;
  analyse_bytes(run, spliced_programme());
  ASSERT_EQ(run.a.segments.size(), 2u);
  const ClipPlan first = plan_of_segment(run.a, "rec.ts", 0);
  EXPECT_EQ(first.startpos, at(20));
  EXPECT_EQ(first.pmtpos, at(1));
  EXPECT_EQ(first.start_vertical, 480);
  const ClipPlan second = plan_of_segment(run.a, "rec.ts", 1);
  EXPECT_EQ(second.startpos, at(60));
  EXPECT_EQ(second.pmtpos, at(50));
  EXPECT_EQ(second.start_horizontal, 1440);
  const ClipPlan none = plan_of_segment(run.a, "rec.ts", 2);
  EXPECT_EQ(none.startpos, 0u);
  EXPECT_FALSE(none.pmtpos.has_value());
}

// A part of the programme opens with the tables last whole before its own
// start (the PMT repeated at unit 50, the first at unit 1, none before the
// first byte), and keeps the rest of the plan it narrows.
TEST(Times, PartPlanOpensWithTheTablesBeforeItsOwnStart) {
  AnalysisRun run;
  analyse_bytes(run, spliced_programme());
  const ClipPlan plan = plan_of(run.a, "rec.ts");
  ASSERT_EQ(plan.startpos, at(60));
  struct Case {
    uint64_t startpos;
    std::optional<uint64_t> pmtpos;
    std::vector<uint64_t> head_units;
  };
  for (const Case& c : {Case{at(65), at(50), {at(0), at(50)}}, Case{at(40), at(1), {at(0), at(1)}},
                        Case{0, std::nullopt, {at(0)}}}) {
    const ClipPlan part = plan_of_part(run.a, plan, c.startpos, at(100));
    EXPECT_EQ(part.startpos, c.startpos);
    EXPECT_EQ(part.endpos, at(100));
    EXPECT_EQ(part.pmtpos, c.pmtpos) << c.startpos;
    EXPECT_EQ(part.head_units, c.head_units) << c.startpos;
    EXPECT_EQ(part.path, "rec.ts");
    EXPECT_EQ(part.start_horizontal, 1440);
  }
}

// Two MPEG-2 streams: 0x0111 is described first, but 0x0121 has the earlier
// PES start. With the 5.1 switch the start falls on a 0x0121 record.
Bytes two_video_streams(bool with_switch) {
  PacketPlan plan;
  plan.at(0, pat_packet());
  plan.at(1, pmt_packet({{kMpeg2, kVideoPid, {}}, {kAac, kAudioPid, {}}, {kMpeg2, kSecondVideoPid, {}}}));
  plan.at(10, aac_packet(kAudioPid, 2));
  plan.at(15, picture_packet(kSecondVideoPid, decoded_at(500000)));
  plan.at(20, mpeg2_packet(kVideoPid, 720, 480, decoded_at(1000)));
  plan.at(30, mpeg2_packet(kVideoPid, 720, 480, decoded_at(1000 + kStep)));
  if (with_switch) plan.at(40, aac_packet(kAudioPid, 6));
  plan.at(45, picture_packet(kSecondVideoPid, decoded_at(500000 + kStep)));
  plan.at(50, with_switch ? mpeg2_packet(kSecondVideoPid, 1440, 1080, decoded_at(500000 + 2 * kStep))
                          : mpeg2_packet(kSecondVideoPid, 720, 480, decoded_at(500000 + 2 * kStep)));
  plan.at(60, picture_packet(kVideoPid, decoded_at(1000 + 2 * kStep)));
  plan.at(70, picture_packet(kSecondVideoPid, decoded_at(500000 + 3 * kStep)));
  return plan.build(80);
}

TEST(Times, ClockOfTheStreamAtTheStart) {
  AnalysisRun run;
  analyse_bytes(run, two_video_streams(true));
  const Analysis& a = run.a;
  ASSERT_EQ(a.startpos, at(50));
  EXPECT_EQ(a.time_pid, kSecondVideoPid);
  EXPECT_EQ(positions(a.timeline), (std::vector<uint64_t>{at(15), at(45), at(50), at(70)}));
  // 0x0111's records take the time of 0x0121's last PES start before them.
  EXPECT_EQ(video_times(a), (std::vector<int64_t>{0, 0, 200}));
  EXPECT_EQ(a.starttime_ms, 200);
  EXPECT_EQ(a.endtime_ms, 300);
  EXPECT_EQ(segment_times(a), (std::vector<std::pair<int64_t, int64_t>>{{0, 200}, {200, 300}}));
}

TEST(Times, NothingToCutUsesTheFirstDescribedStream) {
  AnalysisRun run;
  analyse_bytes(run, two_video_streams(false));
  const Analysis& a = run.a;
  ASSERT_TRUE(a.ok()) << fault_box_text(a.fault);
  ASSERT_EQ(a.startpos, 0u);
  EXPECT_EQ(a.time_pid, kVideoPid);
  EXPECT_EQ(positions(a.timeline), (std::vector<uint64_t>{at(20), at(30), at(60)}));
  EXPECT_EQ(video_times(a), (std::vector<int64_t>{0, 100, 100}));
  EXPECT_EQ(a.starttime_ms, 0);
  EXPECT_EQ(a.endtime_ms, 200);
}

// Stereo, 5.1, stereo again, 5.1 again on 0x0111 (described first), with
// 0x0121 running far ahead in time and a splice on 0x0111 at packet 50. Each
// comment gives the time on that PES start's own stream.
Bytes lead_in_twice() {
  PacketPlan plan;
  plan.at(0, pat_packet());
  plan.at(1, pmt_packet({{kMpeg2, kVideoPid, {}}, {kAac, kAudioPid, {}}, {kMpeg2, kSecondVideoPid, {}}}));
  plan.at(10, aac_packet(kAudioPid, 2));
  plan.at(11, picture_packet(kSecondVideoPid, decoded_at(700000)));              // 0 s
  plan.at(12, picture_packet(kSecondVideoPid, decoded_at(700000 + 5 * kStep)));   // 0.5
  plan.at(13, picture_packet(kSecondVideoPid, decoded_at(700000 + 10 * kStep)));  // 1.0
  plan.at(14, picture_packet(kSecondVideoPid, decoded_at(700000 + 15 * kStep)));  // 1.5: another stream's
  plan.at(20, mpeg2_packet(kVideoPid, 720, 480, decoded_at(1000)));               // 0
  plan.at(30, picture_packet(kVideoPid, decoded_at(1000 + 5 * kStep)));           // 0.5
  plan.at(35, aac_packet(kAudioPid, 6));
  plan.at(40, mpeg2_packet(kVideoPid, 1440, 1080, decoded_at(1000 + 10 * kStep)));  // 1.0: not past 1 s
  plan.at(45, picture_packet(kSecondVideoPid, decoded_at(700000 + 20 * kStep)));    // 2.0
  // Back to 500: on the clock 1.5 s, though the timestamp alone reads as less.
  plan.at(50, picture_packet(kVideoPid, decoded_at(500)));
  plan.at(60, mpeg2_packet(kVideoPid, 1440, 1080, decoded_at(500 + 5 * kStep)));  // 2.0
  plan.at(70, aac_packet(kAudioPid, 2));
  plan.at(75, mpeg2_packet(kVideoPid, 720, 480, decoded_at(500 + 10 * kStep)));  // 2.5
  plan.at(80, aac_packet(kAudioPid, 6));
  plan.at(90, mpeg2_packet(kVideoPid, 1440, 1080, decoded_at(500 + 15 * kStep)));  // 3.0
  return plan.build(100);
}

TEST(Times, LeadInBoundEndsTheScanPastItsTime) {
  AnalysisRun bounded;
  AnalyseOptions options;
  options.lead_in_seconds = 1.0;
  analyse_bytes(bounded, lead_in_twice(), options);
  const Analysis& a = bounded.a;
  ASSERT_TRUE(a.ok()) << fault_box_text(a.fault);
  EXPECT_FALSE(a.stopped);
  // Ended at the first 0x0111 PES start past 1 s; what lies from there on is not seen.
  EXPECT_EQ(a.scanned, at(50));
  ASSERT_EQ(a.videos.size(), 2u);
  EXPECT_EQ(a.videos[1].pos, at(40));
  ASSERT_EQ(a.audios.size(), 2u);
  EXPECT_EQ(a.startpos, at(40));
  EXPECT_EQ(a.starttime_ms, 1000);
  EXPECT_EQ(a.endtime_ms, 1000);
  EXPECT_EQ(captions(a), (std::vector<std::string>{"720x480 2ch", "1440x1080 5.1ch"}));

  AnalysisRun whole;
  analyse_bytes(whole, lead_in_twice());
  EXPECT_EQ(whole.a.scanned, at(100));
  EXPECT_EQ(whole.a.videos.size(), 5u);
  EXPECT_EQ(whole.a.startpos, at(90));
  EXPECT_EQ(whole.a.starttime_ms, 3000);
  EXPECT_EQ(video_times(whole.a), (std::vector<int64_t>{0, 1000, 2000, 2500, 3000}));
}

// A bound below one tick still ends the scan at the first start past time 0;
// one past any clock the scan can reach, or too large for ticks, changes nothing.
TEST(Times, LeadInBoundsAtTheExtremes) {
  AnalysisRun whole;
  analyse_bytes(whole, lead_in_twice());
  ASSERT_EQ(whole.a.scanned, at(100));
  for (const double seconds : {0.00001, 3.0, 1e30}) {
    SCOPED_TRACE(seconds);
    AnalysisRun bounded;
    AnalyseOptions options;
    options.lead_in_seconds = seconds;
    analyse_bytes(bounded, lead_in_twice(), options);
    ASSERT_TRUE(bounded.a.ok()) << fault_box_text(bounded.a.fault);
    if (seconds < 1) {
      EXPECT_EQ(bounded.a.scanned, at(30));
      EXPECT_EQ(bounded.a.videos.size(), 1u);
      continue;
    }
    EXPECT_EQ(bounded.a.scanned, whole.a.scanned);
    EXPECT_EQ(bounded.a.videos.size(), whole.a.videos.size());
    EXPECT_EQ(bounded.a.startpos, at(90));
  }
}

// The text both front ends show for a time, from the field boundaries to
// hours past 99 and the largest time there is.
TEST(ClockText, WritesEveryFieldPadded) {
  const struct {
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, "00:00:00.000"},
      {999, "00:00:00.999"},
      {61001, "00:01:01.001"},
      {3599999, "00:59:59.999"},
      {3600000, "01:00:00.000"},
      {360000000 + 5, "100:00:00.005"},
      {INT64_MAX, "2562047788015:12:55.807"},
      {-1, "00:00:00.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(clock_text(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace korvane::testing
