// The analysis on a recording that grows or shrinks while it is read, as a
// recording still being written or one cut by another program would. The
// change is made from inside the run, through the reporter's gauge and pump
// hooks, so that it lands at a known point of the scan every time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scan_fixtures.h"

namespace korvane::testing {
namespace {

constexpr uint32_t kChunkPackets = 100000;
constexpr uint32_t kPackets = 150000;  // a whole chunk and half of the next
// A run that is still pumping after this many packets is stuck; the stop it
// then asks for shows as a "Stop" message.
constexpr uint64_t kRunawayPumps = 10 * kPackets;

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

// Keeps what the analysis shows and lets a test act on the file at the
// n-th gauge update or the n-th pump (both counted from 1).
class ChangingReporter : public RecordingReporter {
 public:
  std::function<void(uint64_t)> on_pump;
  std::function<void(size_t)> on_gauge;

  void pump() override {
    RecordingReporter::pump();
    if (on_pump) on_pump(pumps);
  }
  void gauge(int percent) override {
    RecordingReporter::gauge(percent);
    if (on_gauge) on_gauge(gauges.size());
  }
  bool stop_requested() override { return pumps >= kRunawayPumps; }
};

struct ChangingRun {
  fixtures::ScratchDir dir;
  ClipPlan plan;
  ChangingReporter ui;
  AnalyseResult result;
};

void truncate_to(const std::string& path, uint64_t size) {
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

std::vector<uint32_t> video_positions(const RecordingReporter& ui) {
  std::vector<uint32_t> positions;
  for (const VideoRecord& r : ui.videos) positions.push_back(r.pos);
  return positions;
}

bool stopped(const RecordingReporter& ui) {
  return std::find(ui.messages.begin(), ui.messages.end(), "Stop") != ui.messages.end();
}

TEST(AnalyseChangingInput, UnchangedRecordingForComparison) {
  ChangingRun run;
  run.plan.path = run.dir.write("rec.ts", recording());
  run.result = analyse_clip(run.plan, kDefaultScanUnits, run.ui);
  EXPECT_EQ(run.result.result, 0);
  EXPECT_EQ(video_positions(run.ui), (std::vector<uint32_t>{at(10), at(120000), at(140000)}));
  EXPECT_EQ(run.plan.startpos, at(120000));
}

// A recording being written: a packet lands behind the end at every packet
// the scan walks. The scan must still end at the length fixed at the start.
TEST(AnalyseChangingInput, GrowingAtEveryPacketStillEnds) {
  ChangingRun run;
  run.plan.path = run.dir.write("rec.ts", recording());
  const int fd = ::open(run.plan.path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  const Bytes null = fixtures::null_packet();
  run.ui.on_pump = [&](uint64_t) { ASSERT_EQ(::write(fd, null.data(), null.size()), 188); };
  run.result = analyse_clip(run.plan, kDefaultScanUnits, run.ui);
  ::close(fd);

  EXPECT_FALSE(stopped(run.ui)) << "the scan kept reading what was appended";
  // Two chunks of packets, and the few pumps of labelling the video row.
  EXPECT_LE(run.ui.pumps, 2u * kChunkPackets + 16);
  EXPECT_EQ(run.result.result, 0);
  EXPECT_EQ(video_positions(run.ui), (std::vector<uint32_t>{at(10), at(120000), at(140000)}));
  EXPECT_EQ(run.plan.startpos, at(120000));
  EXPECT_LE(*std::max_element(run.ui.gauges.begin(), run.ui.gauges.end()), 100);
}

// Cut in the middle of a packet of the second chunk while the first is
// walked: the second read gets what is left, a cut packet last.
TEST(AnalyseChangingInput, ShrinkingInsideTheNextChunkMidPacket) {
  ChangingRun run;
  run.plan.path = run.dir.write("rec.ts", recording());
  run.ui.on_pump = [&](uint64_t n) {
    if (n == 1) truncate_to(run.plan.path, at(130000) + 77);
  };
  run.result = analyse_clip(run.plan, kDefaultScanUnits, run.ui);

  EXPECT_FALSE(stopped(run.ui));
  EXPECT_EQ(run.result.result, 0);
  EXPECT_TRUE(run.ui.messages.empty()) << run.ui.messages.front();
  EXPECT_EQ(video_positions(run.ui), (std::vector<uint32_t>{at(10), at(120000)}));
  EXPECT_EQ(run.plan.startpos, at(120000));
}

// Cut to nothing while the first chunk is walked: the second read gets
// nothing, and the lead-in alone has no height change.
TEST(AnalyseChangingInput, ShrinkingToNothingDuringTheFirstChunk) {
  ChangingRun run;
  run.plan.path = run.dir.write("rec.ts", recording());
  run.ui.on_pump = [&](uint64_t n) {
    if (n == 1) truncate_to(run.plan.path, 0);
  };
  run.result = analyse_clip(run.plan, kDefaultScanUnits, run.ui);

  EXPECT_FALSE(stopped(run.ui));
  EXPECT_EQ(run.result.result, 0);
  EXPECT_EQ(video_positions(run.ui), std::vector<uint32_t>{at(10)});
  EXPECT_EQ(run.plan.startpos, 0u);
  // No audio record at all, so no caution line.
  EXPECT_EQ(run.ui.notices, std::vector<std::string>{"解析が終わりました"});
}

// Cut after the tables were read but before the scan's first read: the scan
// finds nothing, and says there is no video.
TEST(AnalyseChangingInput, ShrinkingToNothingBeforeTheScanReads) {
  ChangingRun run;
  run.plan.path = run.dir.write("rec.ts", recording());
  run.ui.on_gauge = [&](size_t n) {
    if (n == 1) truncate_to(run.plan.path, 0);
  };
  run.result = analyse_clip(run.plan, kDefaultScanUnits, run.ui);

  EXPECT_FALSE(stopped(run.ui));
  EXPECT_EQ(run.result.result, 1);
  EXPECT_TRUE(run.result.no_video);
  EXPECT_EQ(run.ui.messages, std::vector<std::string>{"MPEG2 VIDEOがありません"});
  EXPECT_EQ(run.plan.startpos, 0u);
}

// Cut inside the lead-in's own header packet before the scan reads: its
// sequence header is gone with it.
TEST(AnalyseChangingInput, ShrinkingIntoTheFirstHeaderBeforeTheScanReads) {
  ChangingRun run;
  run.plan.path = run.dir.write("rec.ts", recording());
  run.ui.on_gauge = [&](size_t n) {
    if (n == 1) truncate_to(run.plan.path, at(10) + 16);  // the start code's last byte is cut
  };
  run.result = analyse_clip(run.plan, kDefaultScanUnits, run.ui);

  EXPECT_FALSE(stopped(run.ui));
  EXPECT_TRUE(run.result.no_video);
  EXPECT_TRUE(run.ui.videos.empty());
}

}  // namespace
}  // namespace korvane::testing
