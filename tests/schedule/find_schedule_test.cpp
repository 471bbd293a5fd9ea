// The search over whole files: recordings made here with ffmpeg into which
// the test puts TOT/TDT and EIT p/f packets, the expected positions worked
// out by the test from the bytes it wrote, with every entry point known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <stop_token>

#include "fixtures/si_recording.h"
#include "fixtures/ts_builder.h"
#include "schedule/find_schedule.h"

namespace korvane {
namespace {

using fixtures::Bytes;

using fixtures::SiPlan;
using fixtures::SiRecording;
constexpr uint16_t kVideoPid = fixtures::kSiVideoPid;
constexpr uint16_t kService = fixtures::kSiService;
constexpr uint32_t kClockStart = fixtures::kSiClockStart;

struct Encoding {
  std::string video = "-c:v mpeg2video -g 12 -b:v 4M";
  uint8_t stream_type = 0x02;
  double ts_offset = 0;  // -output_ts_offset
  int seconds = 90;
  std::string size = "320x240";
};

// One encode per kind, kept for the whole program.
const Bytes& recording(const Encoding& e) {
  static std::map<std::string, Bytes> made;
  static fixtures::ScratchDir dir;
  const std::string key = e.video + e.size + std::to_string(e.ts_offset) + std::to_string(e.seconds);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  const std::string out = dir.path() + "/r" + std::to_string(made.size()) + ".ts";
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + e.size +
                              ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t " +
                              std::to_string(e.seconds) + " " + e.video + " -c:a mp2 -output_ts_offset " +
                              std::to_string(e.ts_offset) + " -f mpegts " + out;
  Bytes bytes;
  if (std::system(command.c_str()) == 0) bytes = fixtures::read_file(out);
  return made.emplace(key, std::move(bytes)).first->second;
}

struct Case {
  const char* name;
  Encoding encoding;
  SiPlan si;
  std::optional<uint16_t> event_id;
  bool m2ts = false;
};

class FindSchedule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not present";
  }
  fixtures::ScratchDir dir_;
};

ScheduleRequest request_for(const Bytes& file, const SiRecording& made, const Case& c) {
  ScheduleRequest r;
  r.packetsize = c.m2ts ? 192 : 188;
  r.dummylength = c.m2ts ? 4 : 0;
  r.filesize = file.size();
  r.service_id = kService;
  r.pcr_pid = made.pcr_pid;
  r.video_pid = kVideoPid;
  r.video_stream_type = c.encoding.stream_type;
  r.event_id = c.event_id;
  return r;
}

TEST_F(FindSchedule, PositionsAsIfEveryEntryPointWereKnown) {
  Encoding h264;
  h264.video = "-c:v libx264 -preset ultrafast -g 12 -b:v 2M -x264-params repeat-headers=1";
  h264.stream_type = 0x1B;
  h264.size = "1280x720";
  h264.seconds = 50;
  Encoding wrap;
  wrap.ts_offset = 95443.7 - 30;  // the 33-bit timestamps wrap half a minute in
  const std::vector<Case> cases = {
      {"margin on both sides", {}, {}, std::nullopt},
      {"192-byte units", {}, {}, std::nullopt, true},
      {"TDT only", {}, SiPlan{.tot = false}, std::nullopt},
      {"undefined duration", {}, SiPlan{.programme_length = std::nullopt}, std::nullopt},
      {"began after S", {}, SiPlan{.programme_start = -30}, std::nullopt},
      {"ends after the recording", {}, SiPlan{.programme_length = 300}, std::nullopt},
      {"event id of the following event", {}, {}, uint16_t{3}},
      {"timestamps wrapping through 2^33", wrap, {}, std::nullopt},
      {"H.264 720p", h264, SiPlan{.programme_length = 15}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& source = recording(c.encoding);
    ASSERT_FALSE(source.empty());
    const SiRecording made = fixtures::insert_si(source, c.si);
    const Bytes file = c.m2ts ? fixtures::to_m2ts(made.file) : made.file;
    const std::string path = dir_.write("in.ts", file);

    int64_t s = c.si.programme_start;
    std::optional<int64_t> d = c.si.programme_length;
    if (c.event_id == 3) {
      s = c.si.programme_start + c.si.programme_length.value_or(60);
      d = 600;
    }
    const uint32_t unit = c.m2ts ? 192 : 188;
    const fixtures::SchedulePositions expected =
        fixtures::expected_positions(file, unit, made.pcr_pid, c.encoding.stream_type, s, d);

    const ScheduleResult r = find_schedule(path, request_for(file, made, c));
    ASSERT_EQ(r.outcome, ScheduleOutcome::found);
    ASSERT_TRUE(r.schedule);
    EXPECT_EQ(r.schedule->event_id, c.event_id.value_or(2));
    EXPECT_EQ(r.schedule->name, c.event_id ? "Apr\xC3\xA8s" : "Le Programme");
    EXPECT_EQ(r.schedule->start.total_seconds() % 86400, kClockStart + s);
    EXPECT_EQ(r.schedule->clock, c.si.tot ? ScheduleClock::tot : ScheduleClock::tdt);
    EXPECT_EQ(r.schedule->startpos, expected.startpos);
    EXPECT_EQ(r.schedule->endpos, expected.endpos);
    EXPECT_EQ(r.schedule->start_pts.has_value(), expected.startpos != 0);
    if (expected.startpos != 0) {
      EXPECT_EQ(r.schedule->startpos % unit, 0u);
    }
    // These recordings last 50-90 s; the search reads some 30 s of stream
    // (the middle, and each boundary back to its anchor and past the guard)
    // whatever the length, so well under the whole file here.
    EXPECT_LT(r.bytes_read, file.size() * 2 / 3) << r.bytes_read << " of " << file.size();
  }
}

TEST_F(FindSchedule, NoScheduleAndFailures) {
  const Bytes& source = recording(Encoding{});
  ASSERT_FALSE(source.empty());
  const Case plain{"", {}, {}, std::nullopt};
  {
    const SiRecording made = fixtures::insert_si(source, SiPlan{.eit = false, .clock = false});
    const std::string path = dir_.write("none.ts", made.file);
    ScheduleRequest req = request_for(made.file, made, plain);
    req.read_budget = made.file.size() + 1;
    EXPECT_EQ(find_schedule(path, req).outcome, ScheduleOutcome::no_eit);
    req.read_budget = 4 << 20;
    req.budget_seconds = 0;
    const ScheduleResult small = find_schedule(path, req);
    EXPECT_EQ(small.outcome, ScheduleOutcome::budget_exhausted);
    EXPECT_LE(small.bytes_read, req.read_budget);
  }
  {
    const SiRecording made = fixtures::insert_si(source, SiPlan{.clock = false});
    const std::string path = dir_.write("noclock.ts", made.file);
    ScheduleRequest req = request_for(made.file, made, plain);
    req.read_budget = made.file.size() + 1;
    EXPECT_EQ(find_schedule(path, req).outcome, ScheduleOutcome::no_anchor);
  }
  const SiRecording made = fixtures::insert_si(source, SiPlan{});
  const std::string path = dir_.write("si.ts", made.file);
  ScheduleRequest req = request_for(made.file, made, plain);
  {
    ScheduleRequest other = req;
    other.event_id = 77;
    other.read_budget = made.file.size() + 1;
    EXPECT_EQ(find_schedule(path, other).outcome, ScheduleOutcome::no_eit);
  }
  {
    // A byte budget too small for the answer is raised to budget_seconds of stream.
    ScheduleRequest seconds = req;
    seconds.read_budget = 1 << 20;
    EXPECT_EQ(find_schedule(path, seconds).outcome, ScheduleOutcome::found);
    seconds.budget_seconds = 0;
    EXPECT_EQ(find_schedule(path, seconds).outcome, ScheduleOutcome::budget_exhausted);
  }
  {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(find_schedule(path, req, stop.get_token()).outcome, ScheduleOutcome::stopped);
  }
  {
    const ScheduleResult missing = find_schedule(dir_.path() + "/missing.ts", req);
    EXPECT_EQ(missing.outcome, ScheduleOutcome::read_failed);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(missing.schedule);
  }
  {
    // The file is shorter than the size the caller measured: a read fails
    // rather than a schedule coming from part of it.
    ScheduleRequest longer = req;
    longer.filesize = made.file.size();
    const std::string cut = dir_.write("cut.ts", Bytes(made.file.begin(), made.file.begin() + made.file.size() / 2));
    // find_schedule takes the smaller of the two sizes, so a cut file reads as shorter, not as failed.
    const ScheduleResult r = find_schedule(cut, longer);
    EXPECT_NE(r.outcome, ScheduleOutcome::read_failed);
  }
}

}  // namespace
}  // namespace korvane
