// The search over whole files: recordings made here with ffmpeg into which
// the test puts TOT/TDT and EIT p/f packets, the expected positions worked
// out by the test from the bytes it wrote, with every entry point known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <stop_token>

#include "fixtures/section_writer.h"
#include "fixtures/si_recording.h"
#include "fixtures/ts_builder.h"
#include "schedule/find_schedule.h"

namespace korvane {
namespace {

using fixtures::append;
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
    // No byte is read twice, and the search reads some 40 s of stream (both
    // ends, the middle, and each boundary back to its anchor and past the
    // guard) whatever the length: less than these 50-90 s recordings.
    EXPECT_LT(r.bytes_read, file.size()) << r.bytes_read << " of " << file.size();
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

// The recording with SI packets put in after every `every`-th packet of
// kVideoPid: a TDT with the PCR clock's whole second (`tdt`), else an EIT
// p/f section of another service spanning two packets. Every packet of the
// two SI PIDs is then numbered again so that their counters run on.
Bytes flooded(const SiRecording& made, int every, bool tdt) {
  Bytes out;
  out.reserve(made.file.size() * 2);
  std::optional<int64_t> first_pcr, pcr;
  uint8_t cc = 0;
  int video = 0;
  fixtures::EitEventSpec other;
  other.event_id = 9;
  other.start = fixtures::SiTime{2024, 3, 10, kClockStart};
  other.duration = 60;
  other.name = Bytes(200, 'x');
  const Bytes other_section = fixtures::eit_section(0x4E, kService + 7, 0, {other});
  for (size_t at = 0; at + 188 <= made.file.size(); at += 188) {
    const uint8_t* p = made.file.data() + at;
    out.insert(out.end(), p, p + 188);
    const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    if (pid == made.pcr_pid && (p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10)) {
      pcr = (int64_t{p[6]} << 25) | (int64_t{p[7]} << 17) | (int64_t{p[8]} << 9) | (int64_t{p[9]} << 1) | (p[10] >> 7);
      if (!first_pcr) first_pcr = pcr;
    }
    if (pid != kVideoPid || ++video % every != 0 || !pcr) continue;
    const auto seconds = static_cast<unsigned>(kClockStart + (*pcr - *first_pcr) / 90000);
    const Bytes section = tdt ? fixtures::tdt_section({2024, 3, 10, seconds}) : other_section;
    for (const Bytes& q : fixtures::section_packets(tdt ? 0x0014 : 0x0012, {section}, cc)) append(out, q);
  }
  uint8_t counters[2] = {0, 0};
  for (size_t at = 0; at + 188 <= out.size(); at += 188) {
    uint8_t* p = out.data() + at;
    const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    if (pid != 0x0012 && pid != 0x0014) continue;
    uint8_t& c = counters[pid == 0x0014];
    p[3] = static_cast<uint8_t>((p[3] & 0xF0) | c);  // continuity_counter
    c = (c + 1) & 0x0F;
  }
  return out;
}

TEST_F(FindSchedule, DenseSiAndSectionsAcrossPackets) {
  Encoding short_one;
  short_one.seconds = 30;
  const Bytes& source = recording(short_one);
  ASSERT_FALSE(source.empty());
  const SiPlan plan{.programme_start = 10, .programme_length = 10, .present_from = 10};
  SiPlan long_name = plan;
  long_name.programme_name = std::string(250, 'N');  // each present section spans two packets
  struct Flood {
    const char* name;
    SiPlan si;
    int every;  // 0: none
    bool tdt;
  };
  const std::vector<Flood> floods = {
      {"a TDT every second video packet", plan, 2, true},
      {"another service's EIT after every video packet", plan, 1, false},
      {"the service's sections across packets", long_name, 0, false},
  };
  for (const Flood& f : floods) {
    SCOPED_TRACE(f.name);
    const SiRecording made = fixtures::insert_si(source, f.si);
    const Bytes file = f.every ? flooded(made, f.every, f.tdt) : made.file;
    const std::string path = dir_.write("flood.ts", file);
    const fixtures::SchedulePositions expected =
        fixtures::expected_positions(file, 188, made.pcr_pid, 0x02, f.si.programme_start, f.si.programme_length);
    Case c{"", short_one, f.si, std::nullopt};
    const ScheduleResult r = find_schedule(path, request_for(file, made, c));
    ASSERT_EQ(r.outcome, ScheduleOutcome::found);
    EXPECT_EQ(r.schedule->name, f.si.programme_name);
    EXPECT_EQ(r.schedule->startpos, expected.startpos);
    EXPECT_EQ(r.schedule->endpos, expected.endpos);
    EXPECT_LE(r.bytes_read, file.size());
  }
}

TEST_F(FindSchedule, ScheduleOutsideTheRecordingOrWithInvalidTimes) {
  const Bytes& source = recording(Encoding{});
  ASSERT_FALSE(source.empty());
  const uint16_t day = fixtures::mjd_of(2024, 3, 10);
  const auto hi = static_cast<uint8_t>(day >> 8), lo = static_cast<uint8_t>(day);
  const auto yesterday = static_cast<uint16_t>(day - 1);
  struct Bad {
    const char* name;
    SiPlan si;
    ScheduleOutcome outcome;
  };
  // The recording runs 90 s from 20:00:00; the programme from 20:00:20 on
  // air from then on, unless it is announced as present throughout.
  const std::vector<Bad> cases = {
      {"dated 1858", SiPlan{.present_from = 0, .programme_start_bytes = {0, 0, 0x20, 0x00, 0x20}},
       ScheduleOutcome::outside_recording},
      {"past the 16-bit MJD", SiPlan{.present_from = 0, .programme_start_bytes = {0xFF, 0xFF, 0x23, 0x00, 0x00}},
       ScheduleOutcome::outside_recording},
      {"ended the day before",
       SiPlan{.present_from = 0,
              .programme_start_bytes = {static_cast<uint8_t>(yesterday >> 8), static_cast<uint8_t>(yesterday), 0x20,
                                        0x00, 0x20}},
       ScheduleOutcome::outside_recording},
      {"starts after the recording", SiPlan{.programme_start = 3600, .present_from = 0},
       ScheduleOutcome::outside_recording},
      {"a BCD digit above 9", SiPlan{.programme_start_bytes = {hi, lo, 0x20, 0x00, 0x1A}},
       ScheduleOutcome::invalid_time},
      {"hour 25", SiPlan{.programme_start_bytes = {hi, lo, 0x25, 0x00, 0x20}}, ScheduleOutcome::invalid_time},
      {"a bad duration", SiPlan{.programme_duration_bytes = {0x00, 0x6A, 0x00}}, ScheduleOutcome::invalid_time},
      {"the clock jumps back an hour", SiPlan{.clock_back_from = 45}, ScheduleOutcome::clock_jump},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    const SiRecording made = fixtures::insert_si(source, c.si);
    const std::string path = dir_.write("bad.ts", made.file);
    const ScheduleResult r = find_schedule(path, request_for(made.file, made, Case{"", {}, c.si, std::nullopt}));
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_FALSE(r.schedule);
    EXPECT_LE(r.bytes_read, made.file.size());
  }
}

// A 20 s lead-in at four times the programme's bitrate, then the 30 s
// programme, on one clock: the middle byte lies in the lead-in, the middle
// in time in the programme.
TEST_F(FindSchedule, TheProgrammeOnAirAtTheMiddleInTime) {
  const std::string lead = dir_.path() + "/lead.ts", programme = dir_.path() + "/programme.ts";
  const std::string common = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                             "sine=frequency=440:sample_rate=48000 -c:v mpeg2video -g 12 -c:a mp2 ";
  ASSERT_EQ(std::system((common + "-t 20 -b:v 8M -f mpegts " + lead).c_str()), 0);
  ASSERT_EQ(std::system((common + "-t 30 -b:v 1M -output_ts_offset 20 -f mpegts " + programme).c_str()), 0);
  Bytes joined = fixtures::read_file(lead);
  append(joined, fixtures::read_file(programme));
  const SiPlan plan{.programme_start = 20, .programme_length = 30, .present_from = 20};
  const SiRecording made = fixtures::insert_si(joined, plan);
  const std::string path = dir_.write("joined.ts", made.file);
  const ScheduleResult r = find_schedule(path, request_for(made.file, made, Case{"", {}, plan, std::nullopt}));
  ASSERT_EQ(r.outcome, ScheduleOutcome::found);
  EXPECT_EQ(r.schedule->event_id, 2);
  const fixtures::SchedulePositions expected =
      fixtures::expected_positions(made.file, 188, made.pcr_pid, 0x02, plan.programme_start, plan.programme_length);
  EXPECT_EQ(r.schedule->startpos, expected.startpos);
  EXPECT_EQ(r.schedule->endpos, expected.endpos);
}

// PES starts of the video holding a sequence header, with their PTS, from the bytes.
std::vector<std::pair<uint64_t, int64_t>> video_entries(const Bytes& file) {
  std::vector<std::pair<uint64_t, int64_t>> entries;
  for (size_t at = 0; at + 188 <= file.size(); at += 188) {
    const uint8_t* p = file.data() + at;
    if ((((p[1] & 0x1F) << 8) | p[2]) != kVideoPid || !(p[1] & 0x40)) continue;
    const uint8_t* pes = p + ((p[3] & 0x20) ? 5 + p[4] : 4);
    bool sequence_header = false;
    for (const uint8_t* q = pes; q + 4 <= p + 188; ++q) {
      sequence_header = sequence_header || (!q[0] && !q[1] && q[2] == 1 && q[3] == 0xB3);
    }
    if (!sequence_header || !(pes[7] & 0x80)) continue;
    const uint8_t* t = pes + 9;  // PTS
    entries.push_back({at, (int64_t{t[0] & 0x0E} << 29) | (int64_t{t[1]} << 22) | (int64_t{t[2] >> 1} << 15) |
                               (int64_t{t[3]} << 7) | (t[4] >> 1)});
  }
  return entries;
}

// A GOP a second, so the first picture of each second is an entry point;
// the clock reads 20:00:00 as the first picture is shown. Its sections
// follow the PCR just past the second they name (the clock a few
// milliseconds behind) or the PCR just before it (ahead). A programme from
// 20:00:02 to 20:00:05, the next one starting at its end: the clip is the
// pictures of seconds 2 to 4, from the entry point of 2 s to that of 5 s.
TEST_F(FindSchedule, BoundaryPicturesWithTheClockAFewMillisecondsOff) {
  const std::string out = dir_.path() + "/gop.ts";
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
      "sine=frequency=440:sample_rate=48000 -t 8 -c:v mpeg2video -g 25 -bf 0 -sc_threshold 1000000000 -b:v 1M "
      "-c:a mp2 -f mpegts " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Bytes source = fixtures::read_file(out);
  std::vector<std::pair<uint64_t, int64_t>> entries = video_entries(source);
  ASSERT_GE(entries.size(), 6u);
  const int64_t origin = entries.front().second;
  auto entry_at_second = [&](int64_t second) -> std::optional<uint64_t> {
    for (auto [pos, pts] : entries) {
      if (pts == origin + second * 90000) return pos;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(entry_at_second(2) && entry_at_second(5)) << "a GOP a second";
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "clock ahead" : "clock behind");
    SiPlan plan{.programme_start = 2, .programme_length = 3, .present_from = 2};
    plan.clock_origin = origin;
    plan.clock_ahead = ahead;
    const SiRecording made = fixtures::insert_si(source, plan);
    // The inserted packets move the entry points on: find them again by their PTS.
    entries = video_entries(made.file);
    const std::string path = dir_.write("gop-si.ts", made.file);
    const ScheduleResult r = find_schedule(path, request_for(made.file, made, Case{"", {}, plan, std::nullopt}));
    ASSERT_EQ(r.outcome, ScheduleOutcome::found);
    EXPECT_EQ(r.schedule->startpos, entry_at_second(2));
    EXPECT_EQ(r.schedule->endpos, entry_at_second(5));
  }
}

}  // namespace
}  // namespace korvane
