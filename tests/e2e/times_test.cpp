// korvane-cli on recordings joined from ffmpeg-made parts, checked against
// ffprobe: the time of every video record, the start and the segments (on a
// recording whose timestamps run on, one spliced so that they jump back, and
// one that wraps through 2^33), the chapters file as ffmpeg reads it, the
// lead-in bound, write --segment and preview. Every expected value comes from
// ffprobe's packet lists (see timed_recordings.h) or from the bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_runner.h"
#include "corpus_parts.h"
#include "timed_recordings.h"

namespace korvane::e2e {
namespace {

using cli_testing::CliResult;
using cli_testing::run_program;

constexpr int64_t kWrap = int64_t{1} << 33;

enum class PartKind { stereo_480, surround_1080, surround_1080_near_wrap };

PartSpec fields_of(PartKind kind) {
  if (kind == PartKind::stereo_480) return PartSpec{"mpeg2video", 720, 480, false, 2};
  PartSpec fields{"mpeg2video", 1440, 1080, false, 6};
  if (kind == PartKind::surround_1080) {
    // Without an offset ffmpeg moves a part's timestamps on by one picture
    // so that its first DTS is not negative; with one it does not. The
    // stereo part's 30 pictures (1.001 s) plus that picture put this part's
    // first DTS one picture after the stereo part's last.
    fields.ts_offset = 1.001 + 1001.0 / 30000;
  } else {
    // 2^33 ticks falls half a second into this part, on the step of two
    // pictures where the 16th is left out: a clock that took the wrap for a
    // discontinuity would add one picture there instead of two.
    fields.ts_offset = 95441.8;
    fields.dropped_picture = 15;
  }
  return fields;
}

const char* name_of(PartKind kind) {
  switch (kind) {
    case PartKind::stereo_480: return "stereo_480";
    case PartKind::surround_1080: return "surround_1080";
    case PartKind::surround_1080_near_wrap: return "surround_1080_near_wrap";
  }
  return "";
}

int64_t ms_of_seconds(const nlohmann::json& seconds) { return std::llround(seconds.get<double>() * 1000); }

std::pair<int, int> png_size(const std::string& path) {
  const CliResult probed =
      run_program("ffprobe", {"-v", "error", "-show_entries", "stream=width,height", "-of", "json", path});
  if (probed.status != 0) return {0, 0};
  const nlohmann::json j = nlohmann::json::parse(probed.out);
  return {j["streams"][0]["width"].get<int>(), j["streams"][0]["height"].get<int>()};
}

// The parts are made on first use and kept for the suite: a run of the whole
// program makes each once, a run of one test only the ones it needs.
class TimedRecordings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = std::make_unique<fixtures::ScratchDir>(); }
  static void TearDownTestSuite() {
    joined_.clear();
    parts_.clear();
    dir_.reset();
  }
  void SetUp() override {
    if (!have_media_tools()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed; the recordings are made with them";
  }

  static const TimedPart* part(PartKind kind) {
    std::unique_ptr<TimedPart>& slot = parts_[kind];
    if (!slot) {
      auto made = std::make_unique<TimedPart>();
      const std::string path = dir_->path() + "/" + name_of(kind) + ".ts";
      std::string error = make_part(fields_of(kind), path);
      if (error.empty()) error = probe_part(path, made->probed);
      if (error.empty()) error = probe_video_timestamps(path, made->video);
      if (!error.empty()) {
        ADD_FAILURE() << name_of(kind) << ": " << error;
        return nullptr;
      }
      slot = std::move(made);
    }
    return slot.get();
  }

  // The parts joined byte for byte in this order, under `name`.
  static const JoinedRecording* joined(const std::string& name, const std::vector<PartKind>& kinds) {
    std::unique_ptr<JoinedRecording>& slot = joined_[name];
    if (!slot) {
      std::vector<const TimedPart*> parts;
      for (PartKind kind : kinds) {
        parts.push_back(part(kind));
        if (parts.back() == nullptr) return nullptr;
      }
      slot = std::make_unique<JoinedRecording>(join_parts(parts, dir_->path() + "/" + name + ".ts"));
    }
    return slot.get();
  }
  // Timestamps that run on from the stereo part into the 5.1 part.
  static const JoinedRecording* running_on() {
    return joined("running_on", {PartKind::stereo_480, PartKind::surround_1080});
  }
  // The same parts the other way round: the timestamps drop by two seconds at the join.
  static const JoinedRecording* spliced() {
    return joined("spliced", {PartKind::surround_1080, PartKind::stereo_480});
  }
  static const JoinedRecording* wrapping() {
    return joined("wrapping", {PartKind::stereo_480, PartKind::surround_1080_near_wrap});
  }
  // Stereo, 5.1, stereo again, 5.1 again.
  static const JoinedRecording* lead_in_twice() {
    return joined("lead_in_twice",
                  {PartKind::stereo_480, PartKind::surround_1080, PartKind::stereo_480, PartKind::surround_1080});
  }

  static nlohmann::json analyse(const JoinedRecording& j, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"analyse", "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(j.path);
    const CliResult run = cli_testing::run_cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out);
  }

  // starttime, every video record's time and the segments, each to 1 ms.
  static void expect_times(const nlohmann::json& got, const ExpectedAnalysis& e) {
    ASSERT_EQ(got["video"].size(), e.videos.size());
    for (size_t i = 0; i < e.videos.size(); ++i) {
      const uint64_t pos = e.videos[i].pos;
      EXPECT_EQ(got["video"][i]["pos"], pos) << "video " << i;
      ASSERT_TRUE(e.time_ms.count(pos)) << "ffprobe lists no video packet at " << pos;
      EXPECT_NEAR(ms_of_seconds(got["video"][i]["time"]), e.time_ms.at(pos), 1) << "video " << i << " at " << pos;
    }
    EXPECT_EQ(got["startpos"], e.startpos);
    EXPECT_NEAR(ms_of_seconds(got["starttime"]), e.starttime_ms, 1);
    EXPECT_EQ(got["segments"], nlohmann::json(e.captions));
    EXPECT_EQ(got["segment_positions"], nlohmann::json(e.segment_positions));
    ASSERT_EQ(got["segment_times"].size(), e.segment_times.size());
    for (size_t i = 0; i < e.segment_times.size(); ++i) {
      EXPECT_NEAR(ms_of_seconds(got["segment_times"][i]["start"]), e.segment_times[i].first, 1) << "segment " << i;
      EXPECT_NEAR(ms_of_seconds(got["segment_times"][i]["end"]), e.segment_times[i].second, 1) << "segment " << i;
    }
  }

  static std::unique_ptr<fixtures::ScratchDir> dir_;
  static std::map<PartKind, std::unique_ptr<TimedPart>> parts_;
  static std::map<std::string, std::unique_ptr<JoinedRecording>> joined_;
};

std::unique_ptr<fixtures::ScratchDir> TimedRecordings::dir_;
std::map<PartKind, std::unique_ptr<TimedPart>> TimedRecordings::parts_;
std::map<std::string, std::unique_ptr<JoinedRecording>> TimedRecordings::joined_;

// Steps between neighbouring video timestamps, modulo 2^33.
std::vector<int64_t> steps(const JoinedRecording& j) {
  std::vector<int64_t> out;
  for (size_t i = 1; i < j.pes.size(); ++i) {
    out.push_back(((j.pes[i].timestamp - j.pes[i - 1].timestamp) % kWrap + kWrap) % kWrap);
  }
  return out;
}

TEST_F(TimedRecordings, TimesOfARecordingWhoseTimestampsRunOn) {
  const JoinedRecording* j = running_on();
  ASSERT_NE(j, nullptr);
  for (int64_t step : steps(*j)) ASSERT_TRUE(step > 0 && step <= 90000) << "the timestamps do not run on: " << step;
  const ExpectedAnalysis e = expect_analysis(*j);
  // The 5.1 programme's first group of pictures, the first key frame of its
  // part: its picture arrives before the sound shown with it.
  const auto first_key = std::find_if(j->records.begin(), j->records.end(),
                                      [j](const JoinedRecording::VideoRecord& r) { return r.pos >= j->part_offsets[1]; });
  ASSERT_NE(first_key, j->records.end());
  const auto first_surround = std::find_if(j->audio.begin(), j->audio.end(),
                                           [](const JoinedRecording::AudioStart& a) { return a.channels == 6; });
  ASSERT_NE(first_surround, j->audio.end());
  ASSERT_LT(first_key->pos, first_surround->pos) << "the programme's first picture does not lead its sound";
  ASSERT_EQ(e.startpos, first_key->pos);
  const nlohmann::json got = analyse(*j);
  expect_times(got, e);
  EXPECT_EQ(got["segments"], nlohmann::json({"720x480 2ch", "1440x1080 5.1ch"}));
}

TEST_F(TimedRecordings, TimesOfASplicedRecording) {
  const JoinedRecording* j = spliced();
  ASSERT_NE(j, nullptr);
  const TimedPart* first = part(PartKind::surround_1080);
  ASSERT_LT(part(PartKind::stereo_480)->video.front().timestamp, first->video.back().timestamp)
      << "the timestamps do not jump back at the splice";
  const ExpectedAnalysis e = expect_analysis(*j);
  ASSERT_GT(e.startpos, j->part_offsets[1]);
  expect_times(analyse(*j), e);
}

TEST_F(TimedRecordings, TimesOfARecordingThatWrapsThrough2To33) {
  const JoinedRecording* j = wrapping();
  ASSERT_NE(j, nullptr);
  // ffprobe unwraps: the raw timestamps wrapped where its values cross a
  // multiple of 2^33. That step must differ from the one before it.
  const std::vector<TimedPacket>& near_wrap = part(PartKind::surround_1080_near_wrap)->video;
  auto turn = [](int64_t t) { return t >= 0 ? t / kWrap : (t - kWrap + 1) / kWrap; };
  size_t wrap = 0;
  for (size_t i = 2; i < near_wrap.size() && wrap == 0; ++i) {
    if (turn(near_wrap[i].timestamp) != turn(near_wrap[i - 1].timestamp)) wrap = i;
  }
  ASSERT_NE(wrap, 0u) << "the part's timestamps do not wrap";
  EXPECT_NE(near_wrap[wrap].timestamp - near_wrap[wrap - 1].timestamp,
            near_wrap[wrap - 1].timestamp - near_wrap[wrap - 2].timestamp)
      << "the step through the wrap is the same as the one before; the wrap would not show";
  const ExpectedAnalysis e = expect_analysis(*j);
  ASSERT_GT(e.startpos, j->part_offsets[1]);
  ASSERT_GT(e.segment_times.back().second, 1500) << "the scan does not reach past the wrap";
  expect_times(analyse(*j), e);
}

TEST_F(TimedRecordings, ChaptersAreTheSegmentsAsFfmpegReadsThem) {
  const JoinedRecording* j = running_on();
  ASSERT_NE(j, nullptr);
  const ExpectedAnalysis e = expect_analysis(*j);
  fixtures::ScratchDir out;
  const std::string chapters = out.path() + "/chapters.txt";
  analyse(*j, {"--chapters", chapters});
  ASSERT_TRUE(std::filesystem::exists(chapters));

  const std::string mkv = out.path() + "/with-chapters.mkv";
  const CliResult remuxed = run_program("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", j->path, "-i", chapters, "-map",
                                                   "0:v", "-map_metadata", "1", "-map_chapters", "1", "-c", "copy", mkv});
  ASSERT_EQ(remuxed.status, 0) << remuxed.err;
  const CliResult probed = run_program("ffprobe", {"-v", "error", "-show_chapters", "-of", "json", mkv});
  ASSERT_EQ(probed.status, 0) << probed.err;
  const nlohmann::json got = nlohmann::json::parse(probed.out)["chapters"];
  ASSERT_EQ(got.size(), e.captions.size());
  for (size_t i = 0; i < e.captions.size(); ++i) {
    ASSERT_EQ(got[i]["time_base"], "1/1000000000");
    EXPECT_NEAR(got[i]["start"].get<int64_t>() / 1000000, e.segment_times[i].first, 1) << "chapter " << i;
    EXPECT_NEAR(got[i]["end"].get<int64_t>() / 1000000, e.segment_times[i].second, 1) << "chapter " << i;
    EXPECT_EQ(got[i]["tags"]["title"], e.captions[i]) << "chapter " << i;
  }
}

// The rule alone cuts at the second 5.1 part; a lead-in bound that ends the
// scan inside the first 5.1 part cuts there instead.
TEST_F(TimedRecordings, LeadInBoundCutsAtTheFirstSurroundPart) {
  const JoinedRecording* j = lead_in_twice();
  ASSERT_NE(j, nullptr);
  const ExpectedAnalysis whole = expect_analysis(*j);
  ASSERT_GT(whole.startpos, j->part_offsets[3]);
  // A bound halfway between the first 5.1 part's start and its last PES start.
  const ExpectedAnalysis first_part = expect_analysis(*j, j->part_offsets[2]);
  ASSERT_GT(first_part.startpos, j->part_offsets[1]);
  const int64_t last_ms = std::prev(first_part.time_ms.end())->second;
  ASSERT_LT(first_part.starttime_ms + 20, last_ms);
  int64_t bound_ms = (first_part.starttime_ms + last_ms) / 2;
  // Clear of every PES start's time, so that rounding the bound to ticks
  // cannot move one to the other side.
  while (true) {
    bool clear = true;
    for (const auto& [pos, ms] : first_part.time_ms) clear = clear && std::abs(ms - bound_ms) > 1;
    if (clear) break;
    bound_ms += 3;
  }
  char bound[32];
  std::snprintf(bound, sizeof bound, "%.3f", bound_ms / 1000.0);

  const ExpectedAnalysis bounded = expect_analysis(*j, lead_in_end(*j, static_cast<uint64_t>(bound_ms) * 90));
  ASSERT_EQ(bounded.startpos, first_part.startpos);
  expect_times(analyse(*j, {"--lead-in", bound}), bounded);
  EXPECT_EQ(analyse(*j)["startpos"], whole.startpos);

  fixtures::ScratchDir out;
  const std::string clip = out.path() + "/clip.ts";
  const CliResult wrote = cli_testing::run_cli({"write", "--lead-in", bound, "-o", clip, j->path});
  ASSERT_EQ(wrote.status, 0) << wrote.err;
  EXPECT_EQ(fixtures::read_file(clip), Bytes(j->bytes.begin() + static_cast<std::ptrdiff_t>(bounded.startpos), j->bytes.end()));
}

TEST_F(TimedRecordings, WriteSegmentStartsAtThatSegment) {
  const JoinedRecording* j = lead_in_twice();
  ASSERT_NE(j, nullptr);
  const ExpectedAnalysis e = expect_analysis(*j);
  const int count = static_cast<int>(e.segment_positions.size());
  ASSERT_GE(count, 4);
  fixtures::ScratchDir out;
  for (int n : {1, 2, -1, -count}) {
    const size_t index = static_cast<size_t>(n > 0 ? n - 1 : count + n);
    const std::string clip = out.path() + "/segment" + std::to_string(n) + ".ts";
    const CliResult wrote = cli_testing::run_cli({"write", "--segment", std::to_string(n), "-o", clip, j->path});
    ASSERT_EQ(wrote.status, 0) << "--segment " << n << ": " << wrote.err;
    const uint64_t from = e.segment_positions[index];
    EXPECT_EQ(fixtures::read_file(clip), Bytes(j->bytes.begin() + static_cast<std::ptrdiff_t>(from), j->bytes.end()))
        << "--segment " << n << " should start at " << from;
  }
  // A segment the recording lacks is a usage error, as 0 is before any analysis.
  const std::pair<int, std::string> wrong[] = {{0, "--segment: segments count from 1"},
                                               {count + 1, "no segment " + std::to_string(count + 1) + " in "},
                                               {-count - 1, "no segment " + std::to_string(-count - 1) + " in "}};
  for (const auto& [n, why] : wrong) {
    const std::string clip = out.path() + "/none.ts";
    const CliResult wrote = cli_testing::run_cli({"write", "--segment", std::to_string(n), "-o", clip, j->path});
    EXPECT_EQ(wrote.status, 2) << n;
    EXPECT_NE(wrote.err.find(why), std::string::npos) << wrote.err;
    EXPECT_FALSE(std::filesystem::exists(clip)) << n;
  }
}

// A stereo lead-in, then a 5.1 programme whose timestamps run on, coded
// with B-frames in closed and in open groups of pictures: the cut is the
// packet of the programme's first group, the first key frame whose PTS is at
// or after the programme's first picture, and no segment shows the
// programme's pictures in the lead-in's layout.
struct GopCase {
  const char* name;
  const char* codec;
  std::vector<std::string> options;
};
void PrintTo(const GopCase& c, std::ostream* os) { *os << c.name; }

class ProgrammeStart : public ::testing::TestWithParam<GopCase> {};

TEST_P(ProgrammeStart, CutsAtTheProgrammesFirstGroupOfPictures) {
  const GopCase& c = GetParam();
  if (!have_media_tools()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed; the recordings are made with them";
  fixtures::ScratchDir dir;
  PartSpec lead_in{c.codec, 352, 480, false, 2};
  PartSpec programme{c.codec, 480, 1080, false, 6};
  lead_in.video_extra = programme.video_extra = c.options;
  // A second and a fifth on: the timestamps run on with a small gap.
  programme.ts_offset = 1.2;
  std::vector<TimedPart> parts(2);
  const PartSpec* recipes[] = {&lead_in, &programme};
  for (size_t i = 0; i < 2; ++i) {
    const std::string path = dir.path() + "/part" + std::to_string(i) + ".ts";
    ASSERT_EQ(make_part(*recipes[i], path), "");
    ASSERT_EQ(probe_part(path, parts[i].probed), "");
    ASSERT_EQ(probe_video_timestamps(path, parts[i].video), "");
  }
  const JoinedRecording j = join_parts({&parts[0], &parts[1]}, dir.path() + "/rec.ts");
  for (int64_t step : steps(j)) ASSERT_TRUE(step > 0 && step <= 90000) << "the timestamps do not run on: " << step;

  int64_t first_picture = INT64_MAX;
  bool reordered = false;
  for (const TimedPacket& p : j.pes) {
    if (p.pos >= j.part_offsets[1]) first_picture = std::min(first_picture, p.pts);
    reordered = reordered || p.pts != p.timestamp;
  }
  ASSERT_TRUE(reordered) << "no B-frames: every picture is shown as it is decoded";
  const auto first_gop = std::find_if(j.records.begin(), j.records.end(), [&](const JoinedRecording::VideoRecord& r) {
    return r.pos >= j.part_offsets[1] && r.pts >= first_picture;
  });
  ASSERT_NE(first_gop, j.records.end());
  const auto first_surround = std::find_if(j.audio.begin(), j.audio.end(),
                                           [](const JoinedRecording::AudioStart& a) { return a.channels == 6; });
  ASSERT_NE(first_surround, j.audio.end());
  ASSERT_LT(first_gop->pos, first_surround->pos) << "the programme's first picture does not lead its sound";

  const ExpectedAnalysis e = expect_analysis(j);
  ASSERT_EQ(e.startpos, first_gop->pos);
  ASSERT_EQ(e.captions, (std::vector<std::string>{"352x480 2ch", "480x1080 5.1ch"}));
  std::vector<std::string> args = {"analyse", "--json", j.path};
  const CliResult run = cli_testing::run_cli(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json got = nlohmann::json::parse(run.out);
  EXPECT_EQ(got["startpos"], first_gop->pos);
  EXPECT_EQ(got["segments"], nlohmann::json(e.captions));
  EXPECT_EQ(got["segment_positions"], nlohmann::json(e.segment_positions));
}

INSTANTIATE_TEST_SUITE_P(
    Gops, ProgrammeStart,
    ::testing::Values(
        GopCase{"Mpeg2ClosedGop", "mpeg2video", {"-bf", "2", "-g", "12", "-flags", "+cgop", "-sc_threshold", "1000000000"}},
        GopCase{"Mpeg2OpenGop", "mpeg2video", {"-bf", "2", "-g", "12"}},
        GopCase{"H264ClosedGop", "libx264", {"-bf", "2", "-x264-params", "b-adapt=0"}},
        GopCase{"H264OpenGop", "libx264", {"-bf", "2", "-x264-params", "b-adapt=0:open-gop=1"}}),
    [](const ::testing::TestParamInfo<GopCase>& info) { return std::string(info.param.name); });

// At the first segment whose picture size differs from the one before: the
// last picture before it has the earlier size, the first after it the new one.
TEST_F(TimedRecordings, PreviewPicturesHaveTheSizesEitherSide) {
  for (const JoinedRecording* j : {running_on(), spliced()}) {
    ASSERT_NE(j, nullptr);
    SCOPED_TRACE(j->path);
    const ExpectedAnalysis e = expect_analysis(*j);
    size_t index = 1;
    while (index < e.segment_sizes.size() && e.segment_sizes[index] == e.segment_sizes[index - 1]) ++index;
    ASSERT_LT(index, e.segment_sizes.size()) << "no change of picture size between segments";

    fixtures::ScratchDir out;
    const CliResult run = cli_testing::run_cli(
        {"preview", "--segment", std::to_string(index + 1), "--out", out.path(), j->path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(png_size(out.path() + "/before.png"), e.segment_sizes[index - 1]);
    EXPECT_EQ(png_size(out.path() + "/after.png"), e.segment_sizes[index]);
    EXPECT_EQ(fixtures::read_file(j->path), j->bytes) << "the recording changed";
  }
}

}  // namespace
}  // namespace korvane::e2e
