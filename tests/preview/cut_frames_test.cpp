// frames_at_cut on recordings ffmpeg makes when the tests run: a 720x480
// lead-in joined to a programme of another size. The cut is where ffprobe
// puts the programme's first video packet; the pictures either side are
// checked against ffmpeg's own decode of each part, and against the picture
// next to the expected one, so that a picture off by one shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "cut_recordings.h"
#include "fixtures/ts_builder.h"
#include "preview/cut_frames.h"
#include "tool_runs.h"

namespace korvane::preview_testing {
namespace {

using preview::CutFrames;
using preview::frames_at_cut;

// Decoding the same packets with the same library and converting with the
// same swscale flags gives the same bytes; the margin only spares the test
// from rounding in a different conversion path.
constexpr double kSamePicture = 0.2;

struct RecordingKind {
  ClipRecipe lead_in;
  ClipRecipe programme;
};

const std::map<std::string, RecordingKind>& kinds() {
  static const std::map<std::string, RecordingKind> table = {
      {"mpeg2",
       {{"mpeg2video", 720, 480, "", {"-b:v", "1M", "-bf", "2"}},
        {"mpeg2video", 1280, 720, "", {"-b:v", "2M", "-bf", "2"}}}},
      {"h264",
       {{"libx264", 720, 480, "", {"-g", "15", "-bf", "2"}}, {"libx264", 1280, 720, "", {"-g", "15", "-bf", "2"}}}},
      // One key frame at the lead-in's start and noise to make every picture
      // large: the lead-in's only key frame lies more than 4 MiB before the cut.
      {"long_gop",
       {{"mpeg2video", 720, 480, ",noise=alls=50:allf=t", {"-q:v", "2", "-g", "300", "-bf", "2"}},
        {"mpeg2video", 352, 288, "", {"-b:v", "1M"}}}},
  };
  return table;
}

// Each recording is made once per test process; ffmpeg is the slow part.
const CutRecording& recording(const std::string& kind) {
  static fixtures::ScratchDir dir;
  static std::map<std::string, std::unique_ptr<CutRecording>> made;
  std::unique_ptr<CutRecording>& slot = made[kind];
  if (!slot) {
    slot = std::make_unique<CutRecording>();
    const std::string folder = dir.path() + "/" + kind;
    std::filesystem::create_directory(folder);
    const RecordingKind& recipe = kinds().at(kind);
    const std::string error = make_cut_recording(folder, recipe.lead_in, recipe.programme, *slot);
    if (!error.empty()) ADD_FAILURE() << error;
  }
  return *slot;
}

// Names, sizes and modification times of a folder's entries.
std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> listing(const std::string& folder) {
  std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    entries[entry.path().filename().string()] = {entry.file_size(), entry.last_write_time()};
  }
  return entries;
}

void expect_picture(const Picture& got, const Picture& expected, const Picture& neighbour, const char* side) {
  SCOPED_TRACE(side);
  ASSERT_EQ(got.width, expected.width);
  ASSERT_EQ(got.height, expected.height);
  ASSERT_EQ(got.rgb.size(), static_cast<size_t>(got.width) * static_cast<size_t>(got.height) * 3);
  EXPECT_TRUE(varies(got));
  const double difference = mean_difference(got, expected);
  EXPECT_LT(difference, kSamePicture);
  EXPECT_LT(difference, mean_difference(got, neighbour));
}

struct CutCase {
  const char* name;
  const char* kind;
  bool m2ts;  // the recording as 192-byte units
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutRecordings : public ::testing::TestWithParam<CutCase> {
 protected:
  void SetUp() override {
    if (!have_media_tools()) GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
  }
};

TEST_P(CutRecordings, PicturesEitherSideAreFfmpegsLastAndFirst) {
  const CutRecording& r = recording(GetParam().kind);
  ASSERT_FALSE(r.path.empty());
  std::string path = r.path;
  uint64_t startpos = r.startpos;
  if (GetParam().m2ts) {
    const std::string folder = std::filesystem::path(r.path).parent_path().string() + "-m2ts";
    std::filesystem::create_directory(folder);
    path = folder + "/joined.m2ts";
    if (!std::filesystem::exists(path)) {
      const fixtures::Bytes units = fixtures::to_m2ts(fixtures::read_file(r.path));
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(units.data()), static_cast<std::streamsize>(units.size()));
    }
    // The same packets, each behind a 4-byte prefix: packet n starts at n * 192.
    startpos = r.startpos / 188 * 192;
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const auto files_before = listing(folder);
  const fixtures::Bytes bytes_before = fixtures::read_file(path);

  for (const uint16_t pid : {r.pid, uint16_t{0}}) {
    SCOPED_TRACE("pid " + std::to_string(pid));
    const CutFrames frames = frames_at_cut(path, startpos, pid);
    ASSERT_TRUE(frames.ok) << frames.message;
    EXPECT_EQ(frames.message, "");
    expect_picture(frames.before, r.lead_in_last, r.lead_in_next_to_last, "before");
    expect_picture(frames.after, r.programme_first, r.programme_second, "after");
  }
  EXPECT_EQ(listing(folder), files_before) << "the recording's folder changed";
  EXPECT_EQ(fixtures::read_file(path), bytes_before);
}

INSTANTIATE_TEST_SUITE_P(Recordings, CutRecordings,
                         ::testing::Values(CutCase{"mpeg2", "mpeg2", false}, CutCase{"h264", "h264", false},
                                           CutCase{"mpeg2_m2ts", "mpeg2", true}, CutCase{"h264_m2ts", "h264", true}),
                         [](const auto& info) { return std::string(info.param.name); });

class CutEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_media_tools()) GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
  }
};

// The window starts 4 MiB before the cut; this recording's only key frame
// before the cut lies further back, so the window had to widen to it.
TEST_F(CutEdges, LongGopRecordingNeedsAWiderWindow) {
  const CutRecording& r = recording("long_gop");
  ASSERT_FALSE(r.path.empty());
  uint64_t last_key = 0;
  for (const VideoPacket& p : r.video) {
    if (p.pos < r.startpos && p.key) last_key = p.pos;
  }
  ASSERT_GT(r.startpos - last_key, uint64_t{4} << 20) << "the recording does not reach past the first window";
  const CutFrames frames = frames_at_cut(r.path, r.startpos, r.pid);
  ASSERT_TRUE(frames.ok) << frames.message;
  expect_picture(frames.before, r.lead_in_last, r.lead_in_next_to_last, "before");
  expect_picture(frames.after, r.programme_first, r.programme_second, "after");
}

TEST_F(CutEdges, CutAtTheStartHasNothingBefore) {
  const CutRecording& r = recording("mpeg2");
  ASSERT_FALSE(r.path.empty());
  const CutFrames frames = frames_at_cut(r.path, 0, r.pid);
  ASSERT_TRUE(frames.ok) << frames.message;
  EXPECT_TRUE(frames.before.rgb.empty());
  EXPECT_EQ(frames.before.width, 0);
  expect_picture(frames.after, r.lead_in_first, r.lead_in_second, "after");
}

TEST_F(CutEdges, CutAtTheFirstVideoPacketHasNoPictureBefore) {
  const CutRecording& r = recording("mpeg2");
  ASSERT_FALSE(r.path.empty());
  ASSERT_GT(r.video.front().pos, 0u);
  const CutFrames frames = frames_at_cut(r.path, r.video.front().pos, r.pid);
  EXPECT_FALSE(frames.ok);
  EXPECT_EQ(frames.message, "No picture could be decoded before the cut.");
  EXPECT_TRUE(frames.before.rgb.empty());
  expect_picture(frames.after, r.lead_in_first, r.lead_in_second, "after");
}

TEST_F(CutEdges, CutPastTheEndHasNoPictureAfter) {
  const CutRecording& r = recording("mpeg2");
  ASSERT_FALSE(r.path.empty());
  const uint64_t end = std::filesystem::file_size(r.path);
  const CutFrames frames = frames_at_cut(r.path, end + 188 * 10, r.pid);
  EXPECT_FALSE(frames.ok);
  EXPECT_EQ(frames.message, "No picture could be decoded at or after the cut.");
  EXPECT_TRUE(frames.after.rgb.empty());
  // Every packet lies before such a cut, so "before" is the programme's last picture.
  EXPECT_EQ(frames.before.width, r.programme_first.width);
  EXPECT_EQ(frames.before.height, r.programme_first.height);
}

TEST_F(CutEdges, PidWithoutAVideoStreamIsNamed) {
  const CutRecording& r = recording("mpeg2");
  ASSERT_FALSE(r.path.empty());
  char audio_text[80];
  std::snprintf(audio_text, sizeof audio_text, "The recording has no video stream with PID 0x%04X.", r.audio_pid);
  const std::vector<std::pair<uint16_t, std::string>> cases = {
      {0x1FF0, "The recording has no video stream with PID 0x1FF0."}, {r.audio_pid, audio_text}};
  ASSERT_NE(r.audio_pid, 0);
  for (const auto& [pid, text] : cases) {
    SCOPED_TRACE(text);
    const CutFrames frames = frames_at_cut(r.path, r.startpos, pid);
    EXPECT_FALSE(frames.ok);
    EXPECT_EQ(frames.message, text);
    EXPECT_TRUE(frames.before.rgb.empty());
    EXPECT_TRUE(frames.after.rgb.empty());
  }
}

TEST_F(CutEdges, StopRequestAbandonsTheWork) {
  const CutRecording& r = recording("mpeg2");
  ASSERT_FALSE(r.path.empty());
  std::stop_source source;
  source.request_stop();
  const CutFrames frames = frames_at_cut(r.path, r.startpos, r.pid, source.get_token());
  EXPECT_FALSE(frames.ok);
  EXPECT_EQ(frames.message, "The preview was stopped before it finished.");
  EXPECT_TRUE(frames.before.rgb.empty());
  EXPECT_TRUE(frames.after.rgb.empty());
}

}  // namespace
}  // namespace korvane::preview_testing
