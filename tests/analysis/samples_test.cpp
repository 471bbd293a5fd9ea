// The analysis on real recordings that nobody on this project made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "analysis/analyse.h"
#include "texts/box_texts.h"
#include "texts/stream_texts.h"
#include "fixtures/ts_builder.h"
#include "recording_listener.h"

namespace korvane::testing {
namespace {

std::string sample(const char* name) { return std::string(KORVANE_SAMPLES_DIR) + "/" + name; }

TEST(Samples, NoPatInTheFirstChunk) {
  const std::string path = sample("tsduck-test--test-142.ts");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "samples not present";
  RecordingListener ui;
  const Analysis a = analyse_clip(path, kDefaultScanUnits, ui);
  EXPECT_EQ(a.outcome, AnalysisOutcome::failed);
  EXPECT_EQ(analysis_box_texts(a), std::vector<std::string>{"[MPEG2-TS]PATが見つかりません。\n"});
  EXPECT_EQ(ts_property_rows(*a.layout).size(), 5u);
}

// Its PAT and PMT sit behind adaptation fields (adaptation_field_control 3
// on PID 0, read from the bytes); ffprobe lists program 1 on PMT PID 32 with
// H.264 on 0x41 and AAC on 0x42.
TEST(Samples, TablesBehindAnAdaptationFieldAreRead) {
  const std::string path = sample("gstreamer--test.ts");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "samples not present";
  const fixtures::Bytes bytes = fixtures::read_file(path);
  ASSERT_GE(bytes.size(), 188u);
  ASSERT_EQ(bytes[0], 0x47);
  ASSERT_EQ((bytes[3] >> 4) & 3, 3) << "the first packet, the PAT, carries an adaptation field";
  RecordingListener ui;
  const Analysis a = analyse_clip(path, kDefaultScanUnits, ui);
  ASSERT_NE(a.fault.kind, FaultKind::no_pat);
  ASSERT_EQ(a.services.size(), 1u);
  EXPECT_EQ(a.services[0].program_number, 1);
  EXPECT_EQ(a.services[0].pmt_pid, 32);
  EXPECT_EQ(a.service, 1);
  std::vector<std::pair<uint8_t, uint16_t>> streams;
  for (const StreamRow& row : a.streams) streams.emplace_back(row.stream_type, row.pid);
  EXPECT_EQ(streams, (std::vector<std::pair<uint8_t, uint16_t>>{{0x1B, 0x41}, {0x0F, 0x42}}));
}

// MPEG-2 1920x1080 with 44.1 kHz MPEG audio: every sequence header starting
// in a payload-unit-start packet of the video PID is a video record.
TEST(Samples, Mpeg2SequenceHeadersAreVideoRecords) {
  const std::string path = sample("androidx-media--bbb_2500ms.ts");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "samples not present";
  RecordingListener ui;
  const Analysis a = analyse_clip(path, kDefaultScanUnits, ui);
  ASSERT_EQ(a.outcome, AnalysisOutcome::done);
  EXPECT_NE(std::find(ui.logs.begin(), ui.logs.end(), "ch nochange"), ui.logs.end());
  EXPECT_EQ(a.startpos, 0u);
  EXPECT_FALSE(a.pmtpos);
  EXPECT_TRUE(a.audios.empty());

  // The video PID from the PID list, then the packets that hold a sequence
  // header start code at offsets 4 to 180, read straight from the bytes.
  uint32_t video_pid = 0;
  for (const StreamRow& row : a.streams) {
    if (row.stream_type == 0x02) video_pid = row.pid;
  }
  ASSERT_NE(video_pid, 0u);
  const fixtures::Bytes bytes = fixtures::read_file(path);
  ASSERT_EQ(bytes[0], 0x47);
  std::vector<uint32_t> expected;
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
    const uint8_t* p = bytes.data() + at;
    const uint32_t pid = ((p[1] & 0x1Fu) << 8) | p[2];
    const uint32_t afc = (p[3] >> 4) & 3;
    if (p[0] != 0x47 || !(p[1] & 0x40) || pid != video_pid || (afc != 1 && afc != 3)) continue;
    for (size_t k = 4; k <= 180; ++k) {
      if (p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1 && p[k + 3] == 0xB3) {
        expected.push_back(static_cast<uint32_t>(at));
        break;
      }
    }
  }
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(a.videos.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(a.videos[i].pos, expected[i]);
    EXPECT_EQ(a.videos[i].horizontal, 1920);
    EXPECT_EQ(a.videos[i].vertical, 1080);
  }
}

}  // namespace
}  // namespace korvane::testing
