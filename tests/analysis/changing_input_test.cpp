// The analysis on a recording that grows or shrinks while it is read, as a
// recording still being written or one cut by another program would. The
// change is made from inside the run, through the listener's updates (the
// gauge before each chunk is read, the PID list when a row is labelled), so
// that it lands at a known point of the scan every time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <stop_token>
#include <vector>

#include "scan_fixtures.h"
#include "texts/box_texts.h"
#include "texts/stream_texts.h"

namespace korvane::testing {
namespace {

constexpr uint32_t kChunkPackets = 100000;
constexpr uint32_t kPackets = 150000;  // a whole chunk and half of the next
// A run still going after this many gauge updates is stuck; the stop it then
// asks for shows as a "Stop" message.
constexpr size_t kRunawayGauges = 50;

// 720x480 at packet 10, 1440x1080 at 120000 and 140000 (both in the second
// chunk): the height changes at packet 120000.
Bytes recording() {
  fixtures::PacketPlan plan;
  plan.at(0, pat_packet()).at(1, pmt_packet({{kMpeg2, kVideoPid, {}}}));
  plan.at(10, mpeg2_packet(kVideoPid, 720, 480));
  plan.at(120000, mpeg2_packet(kVideoPid, 1440, 1080));
  plan.at(140000, mpeg2_packet(kVideoPid, 1440, 1080));
  return plan.build(kPackets);
}

// The run, with a hook on the gauge updates (the first comes before the
// scan's first read) and on the PID list updates (the second is the video
// row's label at packet 10, inside the first chunk's walk).
struct ChangingRun {
  fixtures::ScratchDir dir;
  std::string path;
  RecordingListener ui;
  std::stop_source stop;
  Analysis a;
  ClipPlan plan;
  std::function<void(size_t)> on_gauge;
  std::function<void(int)> on_rows;

  void analyse() {
    size_t gauges_seen = 0;
    int rows_seen = 0;
    ui.after_update = [&] {
      if (ui.gauges.size() != gauges_seen) {
        gauges_seen = ui.gauges.size();
        if (on_gauge) on_gauge(gauges_seen);
        if (gauges_seen > kRunawayGauges) stop.request_stop();
      }
      if (ui.pid_list_updates != rows_seen) {
        rows_seen = ui.pid_list_updates;
        if (on_rows) on_rows(rows_seen);
      }
    };
    a = analyse_clip(path, kDefaultScanUnits, ui, stop.get_token());
    plan = plan_of(a, path);
  }
};

void truncate_to(const std::string& path, uint64_t size) {
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

std::vector<uint64_t> video_positions(const Analysis& a) {
  std::vector<uint64_t> positions;
  for (const VideoRecord& r : a.videos) positions.push_back(r.pos);
  return positions;
}

bool stopped(const Analysis& a) { return a.stopped; }

TEST(AnalyseChangingInput, UnchangedRecordingForComparison) {
  ChangingRun run;
  run.path = run.dir.write("rec.ts", recording());
  run.analyse();
  EXPECT_EQ(run.a.outcome, AnalysisOutcome::done);
  EXPECT_EQ(video_positions(run.a), (std::vector<uint64_t>{at(10), at(120000), at(140000)}));
  EXPECT_EQ(run.plan.startpos, at(120000));
}

// A recording being written: half a chunk lands behind the end before every
// read. The scan must still end at the length fixed at the start.
TEST(AnalyseChangingInput, GrowingAtEveryPacketStillEnds) {
  ChangingRun run;
  run.path = run.dir.write("rec.ts", recording());
  const int fd = ::open(run.path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  Bytes nulls;
  for (uint32_t i = 0; i < kChunkPackets / 2; ++i) fixtures::append(nulls, fixtures::null_packet());
  run.on_gauge = [&](size_t) { ASSERT_EQ(::write(fd, nulls.data(), nulls.size()), static_cast<ssize_t>(nulls.size())); };
  run.analyse();
  ::close(fd);

  EXPECT_FALSE(stopped(run.a)) << "the scan kept reading what was appended";
  // The length fixed at the start, rounded up to whole chunks, and no more.
  EXPECT_EQ(run.a.scanned, at(2 * kChunkPackets));
  EXPECT_EQ(run.a.outcome, AnalysisOutcome::done);
  EXPECT_EQ(video_positions(run.a), (std::vector<uint64_t>{at(10), at(120000), at(140000)}));
  EXPECT_EQ(run.plan.startpos, at(120000));
  EXPECT_LE(*std::max_element(run.ui.gauges.begin(), run.ui.gauges.end()), 100);
  EXPECT_LE(run.ui.gauges.size(), 8u);
}

// Cut in the middle of a packet of the second chunk while the first is
// walked: the second read gets what is left, a cut packet last.
TEST(AnalyseChangingInput, ShrinkingInsideTheNextChunkMidPacket) {
  ChangingRun run;
  run.path = run.dir.write("rec.ts", recording());
  run.on_rows = [&](int n) {
    if (n == 2) truncate_to(run.path, at(130000) + 77);
  };
  run.analyse();

  EXPECT_FALSE(stopped(run.a));
  EXPECT_EQ(run.a.outcome, AnalysisOutcome::done);
  EXPECT_TRUE(analysis_box_texts(run.a).empty()) << analysis_box_texts(run.a).front();
  EXPECT_EQ(video_positions(run.a), (std::vector<uint64_t>{at(10), at(120000)}));
  EXPECT_EQ(run.plan.startpos, at(120000));
}

// Cut to nothing while the first chunk is walked: the second read gets
// nothing, and the lead-in alone has no height change.
TEST(AnalyseChangingInput, ShrinkingToNothingDuringTheFirstChunk) {
  ChangingRun run;
  run.path = run.dir.write("rec.ts", recording());
  run.on_rows = [&](int n) {
    if (n == 2) truncate_to(run.path, 0);
  };
  run.analyse();

  EXPECT_FALSE(stopped(run.a));
  EXPECT_EQ(run.a.outcome, AnalysisOutcome::done);
  EXPECT_EQ(video_positions(run.a), std::vector<uint64_t>{at(10)});
  EXPECT_EQ(run.plan.startpos, 0u);
  // No audio record at all, so no caution line.
  EXPECT_EQ(analysis_notice(run.a), "解析が終わりました");
}

// Cut after the tables were read but before the scan's first read: the scan
// finds nothing, and says there is no video.
TEST(AnalyseChangingInput, ShrinkingToNothingBeforeTheScanReads) {
  ChangingRun run;
  run.path = run.dir.write("rec.ts", recording());
  run.on_gauge = [&](size_t n) {
    if (n == 1) truncate_to(run.path, 0);
  };
  run.analyse();

  EXPECT_FALSE(stopped(run.a));
  EXPECT_EQ(run.a.ok(), false);
  EXPECT_TRUE((run.a.outcome == AnalysisOutcome::no_video));
  EXPECT_EQ(analysis_box_texts(run.a), std::vector<std::string>{"MPEG2 VIDEOがありません"});
  EXPECT_EQ(run.plan.startpos, 0u);
}

// Cut inside the lead-in's own header packet before the scan reads: its
// sequence header is gone with it.
TEST(AnalyseChangingInput, ShrinkingIntoTheFirstHeaderBeforeTheScanReads) {
  ChangingRun run;
  run.path = run.dir.write("rec.ts", recording());
  run.on_gauge = [&](size_t n) {
    if (n == 1) truncate_to(run.path, at(10) + 16);  // the start code's last byte is cut
  };
  run.analyse();

  EXPECT_FALSE(stopped(run.a));
  EXPECT_TRUE((run.a.outcome == AnalysisOutcome::no_video));
  EXPECT_TRUE(run.a.videos.empty());
}

}  // namespace
}  // namespace korvane::testing
