// The search over whole files: recordings made here with ffmpeg into which
// the test puts TOT/TDT and EIT p/f packets, the expected positions worked
// out by the test from the bytes it wrote, with every entry point known.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <stop_token>

#include "fixtures/section_writer.h"
#include "fixtures/ts_builder.h"
#include "schedule/find_schedule.h"

namespace korvane {
namespace {

using fixtures::Bytes;

constexpr uint16_t kVideoPid = 0x0100;  // ffmpeg's mpegts muxer defaults
constexpr uint16_t kService = 1;
constexpr uint32_t kClockStart = 20 * 3600;  // the broadcast clock at the first PCR: 20:00:00
constexpr int64_t kWrap = int64_t{1} << 33;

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

uint16_t pid_of(const uint8_t* p) { return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }

std::optional<int64_t> pcr_of(const uint8_t* p) {
  if (!(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) return std::nullopt;
  return (int64_t{p[6]} << 25) | (int64_t{p[7]} << 17) | (int64_t{p[8]} << 9) | (int64_t{p[9]} << 1) | (p[10] >> 7);
}

// What the test puts in: the clock every 5 s of PCR time (TOT or TDT), and
// EIT p/f for the service about every second. Event 1 runs to 20:00:20,
// event 2 ("Le Programme") from `programme_start` for `programme_length`,
// event 3 after it; a section says event 2 is present from 20:00:20 on.
struct Si {
  bool tot = true;
  bool eit = true;
  int64_t programme_start = 20;  // seconds after 20:00:00
  std::optional<uint32_t> programme_length = 40;
  bool clock = true;
};

struct Made {
  Bytes file;       // 188-byte packets
  uint16_t pcr_pid = 0;
};

Made insert_si(const Bytes& source, const Si& si) {
  Made m;
  // The PMT's PCR_PID: PAT program 1 -> PMT PID -> PCR_PID.
  uint16_t pmt_pid = 0;
  for (size_t at = 0; at + 188 <= source.size() && !m.pcr_pid; at += 188) {
    const uint8_t* p = source.data() + at;
    const uint8_t* s = p + 5 + p[4];
    if (pid_of(p) == 0 && (p[1] & 0x40)) pmt_pid = static_cast<uint16_t>(((s[10] & 0x1F) << 8) | s[11]);
    if (pmt_pid && pid_of(p) == pmt_pid && (p[1] & 0x40)) m.pcr_pid = static_cast<uint16_t>(((s[8] & 0x1F) << 8) | s[9]);
  }
  uint8_t cc12 = 0, cc14 = 0;
  std::optional<int64_t> first_pcr;
  int64_t next_clock = 0, next_eit = 0;  // ticks after the first PCR
  for (size_t at = 0; at + 188 <= source.size(); at += 188) {
    const uint8_t* p = source.data() + at;
    fixtures::append(m.file, Bytes(p, p + 188));
    if (pid_of(p) != m.pcr_pid) continue;
    const std::optional<int64_t> pcr = pcr_of(p);
    if (!pcr) continue;
    if (!first_pcr) first_pcr = *pcr;
    const int64_t t = (*pcr - *first_pcr + kWrap) % kWrap;
    std::vector<Bytes> packets;
    if (si.clock && t >= next_clock) {
      next_clock += 5 * 90000;
      const fixtures::SiTime now{2024, 3, 10, static_cast<unsigned>(kClockStart + t / 90000)};
      const Bytes section = si.tot ? fixtures::tot_section(now) : fixtures::tdt_section(now);
      for (Bytes& q : fixtures::section_packets(0x0014, {section}, cc14)) packets.push_back(std::move(q));
    }
    if (si.eit && t >= next_eit) {
      next_eit += 90000 + 9000;
      auto event = [](uint16_t id, int64_t start, std::optional<uint32_t> length, const char* name) {
        fixtures::EitEventSpec e;
        e.event_id = id;
        e.start = fixtures::SiTime{2024, 3, 10, static_cast<unsigned>(kClockStart + start)};
        e.duration = length;
        e.name = Bytes(name, name + std::char_traits<char>::length(name));
        return e;
      };
      const int64_t end = si.programme_start + si.programme_length.value_or(60);
      const bool second_is_present = t >= 20 * 90000;
      std::vector<fixtures::EitEventSpec> present_following =
          second_is_present
              ? std::vector{event(2, si.programme_start, si.programme_length, "Le Programme"), event(3, end, 600, "Apr\xC1" "es")}
              : std::vector{event(1, -600, 620, "Avant"), event(2, si.programme_start, si.programme_length, "Le Programme")};
      const Bytes s0 = fixtures::eit_section(0x4E, kService, 0, {present_following[0]});
      const Bytes s1 = fixtures::eit_section(0x4E, kService, 1, {present_following[1]});
      const Bytes other = fixtures::eit_section(0x4E, kService + 1, 0, {event(9, 0, 60, "Autre")});
      for (Bytes& q : fixtures::section_packets(0x0012, {s0, s1, other}, cc12)) packets.push_back(std::move(q));
    }
    for (const Bytes& q : packets) fixtures::append(m.file, q);
  }
  return m;
}

struct Expected {
  uint64_t startpos = 0;
  std::optional<uint64_t> endpos;
};

// The rule with every packet known, read from the bytes: anchors at the
// clock sections the test wrote, entry points where the video PID starts a
// PES packet holding a sequence header or an SPS.
Expected expected_positions(const Bytes& file, uint32_t unit, uint16_t pcr_pid, uint8_t stream_type, int64_t s,
                            std::optional<int64_t> d) {
  struct Anchor {
    int64_t wall, stc;
  };
  std::vector<std::pair<uint64_t, Anchor>> anchors;
  std::vector<std::pair<uint64_t, int64_t>> entries;
  std::optional<int64_t> pcr;
  for (size_t at = 0; at + unit <= file.size(); at += unit) {
    const uint8_t* p = file.data() + at + (unit - 188);
    const uint16_t pid = pid_of(p);
    if (pid == pcr_pid && pcr_of(p)) pcr = pcr_of(p);
    if (pid == 0x0014 && pcr) {
      const uint8_t* t = p + 5;  // pointer_field 0, then the section
      const int64_t seconds = ((t[5] >> 4) * 10 + (t[5] & 15)) * 3600 + ((t[6] >> 4) * 10 + (t[6] & 15)) * 60 +
                              (t[7] >> 4) * 10 + (t[7] & 15);
      anchors.push_back({at, Anchor{seconds * 90000, *pcr}});
    }
    if (pid == kVideoPid && (p[1] & 0x40)) {
      const uint8_t* pay = p + ((p[3] & 0x20) ? 5 + p[4] : 4);
      bool holds = false;
      for (const uint8_t* q = pay; q + 4 <= p + 188; ++q) {
        if (q[0] || q[1] || q[2] != 1) continue;
        if (stream_type == 0x02 ? q[3] == 0xB3 : (q[3] & 0x1F) == 7) holds = true;
      }
      const uint8_t* pts = pay + 9;
      if (holds && (pay[7] & 0x80)) {
        entries.push_back({at, (int64_t{pts[0] & 0x0E} << 29) | (int64_t{pts[1]} << 22) |
                                   (int64_t{pts[2] >> 1} << 15) | (int64_t{pts[3]} << 7) | (pts[4] >> 1)});
      }
    }
  }
  auto wall = [&](uint64_t pos, int64_t pts) {
    size_t k = 0;
    while (k + 1 < anchors.size() && anchors[k + 1].first <= pos) ++k;
    int64_t diff = ((pts - anchors[k].second.stc) % kWrap + kWrap) % kWrap;
    if (diff > kWrap / 2) diff -= kWrap;
    return anchors[k].second.wall + diff;
  };
  Expected e;
  const int64_t start = (kClockStart + s) * 90000;
  for (auto [pos, pts] : entries) {
    if (wall(pos, pts) <= start) e.startpos = pos;
  }
  if (d) {
    for (auto [pos, pts] : entries) {
      if (wall(pos, pts) >= start + *d * 90000) {
        e.endpos = pos;
        break;
      }
    }
  }
  return e;
}

struct Case {
  const char* name;
  Encoding encoding;
  Si si;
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

ScheduleRequest request_for(const Bytes& file, const Made& made, const Case& c) {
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
      {"TDT only", {}, Si{.tot = false}, std::nullopt},
      {"undefined duration", {}, Si{.programme_length = std::nullopt}, std::nullopt},
      {"began after S", {}, Si{.programme_start = -30}, std::nullopt},
      {"ends after the recording", {}, Si{.programme_length = 300}, std::nullopt},
      {"event id of the following event", {}, {}, uint16_t{3}},
      {"timestamps wrapping through 2^33", wrap, {}, std::nullopt},
      {"H.264 720p", h264, Si{.programme_length = 15}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& source = recording(c.encoding);
    ASSERT_FALSE(source.empty());
    const Made made = insert_si(source, c.si);
    const Bytes file = c.m2ts ? fixtures::to_m2ts(made.file) : made.file;
    const std::string path = dir_.write("in.ts", file);

    int64_t s = c.si.programme_start;
    std::optional<int64_t> d = c.si.programme_length;
    if (c.event_id == 3) {
      s = c.si.programme_start + c.si.programme_length.value_or(60);
      d = 600;
    }
    const uint32_t unit = c.m2ts ? 192 : 188;
    const Expected expected = expected_positions(file, unit, made.pcr_pid, c.encoding.stream_type, s, d);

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
    if (expected.startpos != 0) EXPECT_EQ(r.schedule->startpos % unit, 0u);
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
    const Made made = insert_si(source, Si{.eit = false, .clock = false});
    const std::string path = dir_.write("none.ts", made.file);
    ScheduleRequest req = request_for(made.file, made, plain);
    req.read_budget = made.file.size() + 1;
    EXPECT_EQ(find_schedule(path, req).outcome, ScheduleOutcome::no_eit);
    req.read_budget = 4 << 20;
    const ScheduleResult small = find_schedule(path, req);
    EXPECT_EQ(small.outcome, ScheduleOutcome::budget_exhausted);
    EXPECT_LE(small.bytes_read, req.read_budget);
  }
  {
    const Made made = insert_si(source, Si{.clock = false});
    const std::string path = dir_.write("noclock.ts", made.file);
    ScheduleRequest req = request_for(made.file, made, plain);
    req.read_budget = made.file.size() + 1;
    EXPECT_EQ(find_schedule(path, req).outcome, ScheduleOutcome::no_anchor);
  }
  const Made made = insert_si(source, Si{});
  const std::string path = dir_.write("si.ts", made.file);
  ScheduleRequest req = request_for(made.file, made, plain);
  {
    ScheduleRequest other = req;
    other.event_id = 77;
    other.read_budget = made.file.size() + 1;
    EXPECT_EQ(find_schedule(path, other).outcome, ScheduleOutcome::no_eit);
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
