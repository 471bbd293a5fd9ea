// The joined clip: the parts' bytes with only the clocks and the continuity
// counters changed, the clocks running on across each join as if the clip
// had been recorded in one go, and plans that describe no clip refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/pes_builder.h"
#include "fixtures/ts_builder.h"
#include "texts/box_texts.h"
#include "ts/timestamps.h"
#include "writer/join_clip.h"
#include "writer_support.h"

namespace korvane {
namespace {

using fixtures::append;
using fixtures::Bytes;
using fixtures::read_file;
using fixtures::ScratchDir;
using writer_test::folder_entries;
using writer_test::RecordingListener;
using writer_test::same_bytes;
using writer_test::slice;

constexpr uint64_t kFrameTicks = 3003;  // 29.97 pictures a second
constexpr uint32_t kArrivalStep = 1000;  // 27 MHz ticks from one unit to the next
constexpr uint32_t kArrivalWrap = uint32_t{1} << 30;
constexpr int kFrames = 40;
constexpr int kGop = 5;  // a sequence header every fifth picture
constexpr uint16_t kPmtPid = 0x1F0, kVideoPid = 0x100, kAudioPid = 0x110, kCaptionPid = 0x130, kClockPid = 0x1FF;
constexpr uint16_t kNullPid = 0x1FFF;

enum class PcrOn { video, own_pid, audio_without_video };

struct StreamShape {
  uint32_t unit_size = 188;
  uint64_t first_ticks = 0;     // the clock at picture 0, 90 kHz
  uint32_t first_arrival = 0;   // arrival_time_stamp of unit 0
  PcrOn pcr = PcrOn::video;
  // The PCR trails each picture by a different span, as when the video
  // buffer fills and empties: the joins must still follow the pictures.
  bool pcr_lag_varies = false;
};

// One unit of the recording as made: its clocks given by its picture's
// number, so that the same unit can be made again on another clock.
struct UnitRecipe {
  int frame = 0;
  uint16_t pid = kNullPid;
  bool start = false;
  uint8_t adaptation_field_control = 1;
  uint8_t continuity_counter = 0;
  bool transport_error = false;
  bool pcr = false;
  uint64_t pcr_lag = 0;  // before the picture's clock
  uint8_t stream_id = 0;
  std::optional<uint64_t> pts_lead = std::nullopt;  // after the picture's clock
  std::optional<uint64_t> dts_lead = std::nullopt;
  Bytes payload = {};  // after the PES header, or the whole payload
  uint8_t copy_permission = 0;  // the top two bits of a 192-byte unit's prefix
};

uint64_t ticks_at(const StreamShape& s, int frame) {
  return (s.first_ticks + static_cast<uint64_t>(frame) * kFrameTicks) & (kTimestampWrap - 1);
}

// The packet of `u` with its picture's clock at `ticks`.
Bytes make_unit(const UnitRecipe& u, uint64_t ticks, uint32_t arrival, uint32_t unit_size) {
  fixtures::PacketSpec header;
  header.pid = u.pid;
  header.payload_unit_start = u.start;
  header.adaptation_field_control = u.adaptation_field_control;
  header.continuity_counter = u.continuity_counter;
  header.transport_error = u.transport_error;
  if (u.pcr) {
    const uint64_t base = (ticks - u.pcr_lag) & (kTimestampWrap - 1);
    const uint16_t extension = static_cast<uint16_t>(u.frame * 7 % 300);
    // adaptation flags: PCR_flag; then program_clock_reference_base (33),
    // reserved (6), program_clock_reference_extension (9).
    header.adaptation = {0x10,
                       static_cast<uint8_t>(base >> 25),
                       static_cast<uint8_t>(base >> 17),
                       static_cast<uint8_t>(base >> 9),
                       static_cast<uint8_t>(base >> 1),
                       static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (extension >> 8)),
                       static_cast<uint8_t>(extension)};
  } else if (u.adaptation_field_control & 2) {
    header.adaptation = {0x00};  // no flags, stuffing after
  }
  Bytes payload;
  if (u.stream_id != 0) {
    fixtures::PesTimes times;
    if (u.pts_lead) times.pts = (ticks + *u.pts_lead) & (kTimestampWrap - 1);
    if (u.dts_lead) times.dts = (ticks + *u.dts_lead) & (kTimestampWrap - 1);
    payload = fixtures::pes_header(u.stream_id, times);
  }
  append(payload, u.payload);
  Bytes packet = fixtures::make_packet(header, payload);
  if (unit_size == 188) return packet;
  const uint32_t prefix = (uint32_t{u.copy_permission} << 30) | (arrival % kArrivalWrap);
  Bytes unit{static_cast<uint8_t>(prefix >> 24), static_cast<uint8_t>(prefix >> 16), static_cast<uint8_t>(prefix >> 8),
             static_cast<uint8_t>(prefix)};
  append(unit, packet);
  return unit;
}

// What a broadcast carries for each picture: the tables at each sequence
// header, a PCR, the picture in two packets (and an adaptation-only packet
// on every third), its sound, captions from picture 22 on whose counter
// starts at 9, a damaged packet at picture 31 and a null packet. Counters
// step per PID with each payload and stay on packets without one.
std::vector<UnitRecipe> make_recipe(const StreamShape& shape) {
  std::vector<UnitRecipe> units;
  std::map<uint16_t, uint8_t> next_cc = {{kCaptionPid, 9}};
  auto add = [&](UnitRecipe u) {
    uint8_t& cc = next_cc[u.pid];
    const bool payload = u.adaptation_field_control & 1;
    u.continuity_counter = payload ? cc : static_cast<uint8_t>((cc + 15) & 0x0F);
    if (payload) cc = static_cast<uint8_t>((cc + 1) & 0x0F);
    u.copy_permission = static_cast<uint8_t>(units.size() % 4);
    if (shape.pcr_lag_varies) u.pcr_lag = static_cast<uint64_t>(u.frame * 4111 % 27000);
    units.push_back(std::move(u));
  };
  const bool video = shape.pcr != PcrOn::audio_without_video;
  const uint16_t pcr_pid = shape.pcr == PcrOn::video ? kVideoPid : shape.pcr == PcrOn::own_pid ? kClockPid : kAudioPid;
  std::vector<fixtures::PmtStream> streams = {{0x0F, kAudioPid, {}}, {0x06, kCaptionPid, {}}};
  if (video) streams.insert(streams.begin(), {0x02, kVideoPid, {}});
  const Bytes pat = fixtures::pat_section(1, {{1, kPmtPid}});
  const Bytes pmt = fixtures::pmt_section(1, pcr_pid, streams);
  for (int f = 0; f < kFrames; ++f) {
    const uint8_t n = static_cast<uint8_t>(f);
    if (f % kGop == 0) {
      // pointer_field, then the section
      Bytes pat_payload{0x00};
      append(pat_payload, pat);
      add({.frame = f, .pid = 0x0000, .start = true, .payload = pat_payload});
      Bytes pmt_payload{0x00};
      append(pmt_payload, pmt);
      add({.frame = f, .pid = kPmtPid, .start = true, .payload = pmt_payload});
    }
    if (shape.pcr == PcrOn::own_pid) add({.frame = f, .pid = kClockPid, .adaptation_field_control = 2, .pcr = true});
    if (video) {
      const bool entry = f % kGop == 0;
      add({.frame = f, .pid = kVideoPid, .start = true,
           .adaptation_field_control = static_cast<uint8_t>(shape.pcr == PcrOn::video ? 3 : 1),
           .pcr = shape.pcr == PcrOn::video, .stream_id = fixtures::kVideoStreamId, .pts_lead = 2 * kFrameTicks,
           .dts_lead = kFrameTicks, .payload = {0x00, 0x00, 0x01, static_cast<uint8_t>(entry ? 0xB3 : 0x00), n}});
      add({.frame = f, .pid = kVideoPid, .payload = Bytes(184, static_cast<uint8_t>(0x80 + n))});
      if (f % 3 == 1) add({.frame = f, .pid = kVideoPid, .adaptation_field_control = 2});
    }
    const bool audio_pcr = shape.pcr == PcrOn::audio_without_video;
    add({.frame = f, .pid = kAudioPid, .start = true,
         .adaptation_field_control = static_cast<uint8_t>(audio_pcr ? 3 : 1), .pcr = audio_pcr, .stream_id = fixtures::kAudioStreamId, .pts_lead = 1000, .payload = {0xFF, 0xF1, n}});
    if (f >= 22) {
      add({.frame = f, .pid = kCaptionPid, .start = true, .stream_id = 0xBD, .pts_lead = 2000, .payload = {n}});
    }
    if (f == 31) {
      // A damaged packet: its counter belongs to no run.
      units.push_back({.frame = f, .pid = kAudioPid, .continuity_counter = 0x0F, .transport_error = true,
                       .payload = Bytes(184, 0x5A)});
    }
    add({.frame = f, .pid = kNullPid, .payload = Bytes(184, 0xFF)});
  }
  return units;
}

uint32_t arrival_of(const StreamShape& s, size_t unit) {
  return static_cast<uint32_t>((s.first_arrival + unit * kArrivalStep) % kArrivalWrap);
}

Bytes build(const StreamShape& s, const std::vector<UnitRecipe>& units) {
  Bytes out;
  for (size_t i = 0; i < units.size(); ++i) {
    append(out, make_unit(units[i], ticks_at(s, units[i].frame), arrival_of(s, i), s.unit_size));
  }
  return out;
}

// The unit index at which picture `frame`'s units begin.
size_t first_unit_of(const std::vector<UnitRecipe>& units, int frame) {
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].frame == frame) return i;
  }
  return units.size();
}

// Parts in pictures: [first, end); an end of kFrames runs to the file's end.
struct FramePart {
  int first, end;
};

// What the clip must hold: the parts' units made again as though recorded in
// one go: its pictures numbered on from the first part's first, its units'
// arrivals likewise, and each PID's counters running on from its first
// packet in the clip (damaged and null packets as recorded).
Bytes expected_clip(const StreamShape& s, const std::vector<UnitRecipe>& units, const std::vector<FramePart>& parts) {
  Bytes out;
  std::map<uint16_t, uint8_t> last_cc;
  const size_t first_unit = first_unit_of(units, parts.front().first);
  size_t clip_unit = 0;
  int clip_frame = parts.front().first;
  for (const FramePart& part : parts) {
    for (int f = part.first; f < part.end; ++f, ++clip_frame) {
      for (size_t i = first_unit_of(units, f); i < units.size() && units[i].frame == f; ++i, ++clip_unit) {
        UnitRecipe u = units[i];
        if (!u.transport_error && u.pid != kNullPid) {
          const auto last = last_cc.find(u.pid);
          const bool payload = u.adaptation_field_control & 1;
          if (last != last_cc.end()) {
            u.continuity_counter = static_cast<uint8_t>((last->second + (payload ? 1 : 0)) & 0x0F);
          }
          last_cc[u.pid] = u.continuity_counter;
        }
        append(out, make_unit(u, ticks_at(s, clip_frame), arrival_of(s, first_unit + clip_unit), s.unit_size));
      }
    }
  }
  return out;
}

struct JoinCase {
  const char* name;
  StreamShape shape;
  std::vector<FramePart> parts;
  bool no_head = true;
};
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

const uint64_t kNearWrap = kTimestampWrap - 12 * kFrameTicks;

const JoinCase kJoinCases[] = {
    // Picture 12 wraps the clock; the third part's clock moves back across the wrap.
    {"three_parts_clock_wraps", {188, kNearWrap, 0, PcrOn::video}, {{5, 15}, {20, 25}, {30, kFrames}}},
    {"units_of_192_arrival_wraps", {192, kNearWrap, kArrivalWrap - 60 * kArrivalStep, PcrOn::video},
     {{5, 15}, {20, 25}, {30, kFrames}}},
    {"pcr_on_its_own_pid", {188, 1000, 0, PcrOn::own_pid}, {{0, 10}, {25, 35}}},
    {"pcr_lag_varies", {188, kNearWrap, 0, PcrOn::video, true}, {{5, 15}, {20, 25}, {30, kFrames}}},
    // No video: the joins are measured on the PCR.
    {"no_video_pcr_measures", {192, kNearWrap, 5000, PcrOn::audio_without_video}, {{5, 10}, {15, 20}, {35, kFrames}}},
    // Nothing dropped between the first two parts: they go on unchanged.
    {"adjacent_parts", {188, 90000, 0, PcrOn::video}, {{5, 10}, {10, 15}, {25, 30}}},
    {"with_pat_and_pmt_ahead", {192, kNearWrap, 77, PcrOn::video}, {{10, 20}, {30, kFrames}}, false},
};

class JoinedClip : public testing::TestWithParam<JoinCase> {
 protected:
  ScratchDir in_dir_, out_dir_;
};

TEST_P(JoinedClip, PartsRunOnAsOneRecording) {
  const JoinCase& c = GetParam();
  const std::vector<UnitRecipe> units = make_recipe(c.shape);
  const Bytes recording = build(c.shape, units);
  JoinPlan plan;
  plan.path = in_dir_.write("show.ts", recording);
  plan.pmtpos = 1 * c.shape.unit_size;
  plan.start_horizontal = 1440;
  plan.start_vertical = 1080;
  for (const FramePart& p : c.parts) {
    // A part that runs to the end of the recording is given an end past it.
    const uint64_t end = p.end == kFrames ? recording.size() + 5000 : first_unit_of(units, p.end) * c.shape.unit_size;
    plan.parts.push_back({first_unit_of(units, p.first) * c.shape.unit_size, end});
  }
  WriteOptions options;
  options.out_folder = out_dir_.path() + "/";
  options.no_head = c.no_head;
  RecordingListener ui;
  const WriteResult result = write_joined_clip(plan, options, ui);
  ASSERT_EQ(result.outcome, WriteOutcome::done) << fault_box_text(result.fault);

  Bytes expected;
  if (!c.no_head) {
    append(expected, slice(recording, 0, c.shape.unit_size));
    append(expected, slice(recording, *plan.pmtpos, c.shape.unit_size));
  }
  append(expected, expected_clip(c.shape, units, c.parts));
  EXPECT_EQ(folder_entries(out_dir_.path()), std::vector<std::string>{"show(1440x1080).ts"});
  EXPECT_TRUE(same_bytes(read_file(result.output), expected));
  EXPECT_EQ(result.bytes, expected.size());
  // One chunk a part: the gauge at each part's end against the last part's, then cleared.
  const uint64_t clip_end = std::min<uint64_t>(plan.parts.back().endpos, recording.size());
  std::vector<int> gauges;
  for (const ClipPart& p : plan.parts) {
    gauges.push_back(static_cast<int>(std::min<uint64_t>(p.endpos, recording.size()) * 100 / clip_end));
  }
  gauges.push_back(0);
  EXPECT_EQ(ui.gauges, gauges);
  EXPECT_EQ(ui.logs, c.no_head ? (std::vector<std::string>{"開始", "Start", "終了"})
                               : (std::vector<std::string>{"開始", "PAT OK", "PMT OK", "Start", "終了"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinedClip, testing::ValuesIn(kJoinCases),
                         [](const testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

TEST(JoinedClipPlan, PartsThatMakeNoClipAreRefusedBeforeAnythingIsMade) {
  const StreamShape shape;
  ScratchDir in_dir, out_dir;
  const std::string path = in_dir.write("show.ts", build(shape, make_recipe(shape)));
  const std::vector<std::vector<ClipPart>> refused = {
      {},                                   // nothing to write
      {{5640, 9400}, {1880, 3760}},         // out of file order
      {{1880, 5640}, {3760, 9400}},         // overlapping
      {{1880, 3760}, {9400, 5640}},         // ending before it starts
  };
  for (const std::vector<ClipPart>& parts : refused) {
    JoinPlan plan;
    plan.path = path;
    plan.parts = parts;
    WriteOptions options;
    options.out_folder = out_dir.path() + "/";
    RecordingListener ui;
    const WriteResult result = write_joined_clip(plan, options, ui);
    EXPECT_EQ(result.outcome, WriteOutcome::failed);
    EXPECT_EQ(result.fault, Fault{FaultKind::nothing_to_cut});
    EXPECT_TRUE(ui.logs.empty());
  }
  EXPECT_TRUE(folder_entries(out_dir.path()).empty());
}

// Runs that end between parts: a stop (asked before each chunk, the next
// part's first included), or the recording cut short once the first part is
// through. Nothing is left behind and an older clip of the name stays.
struct EndedCase {
  const char* name;
  bool stop;
  uint64_t keep_of_next_part;  // bytes of the next part the cut leaves
  FaultKind kind;
};
void PrintTo(const EndedCase& c, std::ostream* os) { *os << c.name; }

const EndedCase kEndedCases[] = {
    {"stop", true, 0, FaultKind::stopped},
    {"cut_inside_the_next_part", false, 1000, FaultKind::input_ended},
    {"cut_at_the_next_parts_start", false, 0, FaultKind::input_ended},
};

class JoinedClipEndsEarly : public testing::TestWithParam<EndedCase> {};

TEST_P(JoinedClipEndsEarly, LeavesNothing) {
  const EndedCase& c = GetParam();
  const StreamShape shape;
  const std::vector<UnitRecipe> units = make_recipe(shape);
  ScratchDir in_dir, out_dir;
  JoinPlan plan;
  plan.path = in_dir.write("show.ts", build(shape, units));
  plan.parts = {{first_unit_of(units, 5) * 188, first_unit_of(units, 10) * 188},
                {first_unit_of(units, 20) * 188, first_unit_of(units, 30) * 188}};
  const Bytes older = {'o', 'l', 'd'};
  out_dir.write("show.ts", older);
  WriteOptions options;
  options.out_folder = out_dir.path() + "/";
  RecordingListener ui;
  ui.on_gauge = [&] {
    if (ui.gauges.size() != 1) return;
    if (c.stop) {
      ui.stop.request_stop();
    } else {
      ASSERT_EQ(::truncate(plan.path.c_str(), static_cast<off_t>(plan.parts[1].startpos + c.keep_of_next_part)), 0);
    }
  };
  const WriteResult result = write_joined_clip(plan, options, ui, ui.stop.get_token());
  EXPECT_EQ(result.outcome, c.stop ? WriteOutcome::stopped : WriteOutcome::failed);
  EXPECT_EQ(result.fault.kind, c.kind);
  // The gauge moved with the first part and the end cleared it.
  EXPECT_EQ(ui.gauges, (std::vector<int>{static_cast<int>(plan.parts[0].endpos * 100 / plan.parts[1].endpos), 0}));
  EXPECT_EQ(ui.logs, (std::vector<std::string>{"開始", "Start"}));
  EXPECT_EQ(folder_entries(out_dir.path()), std::vector<std::string>{"show.ts"});
  EXPECT_EQ(read_file(out_dir.path() + "/show.ts"), older);
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinedClipEndsEarly, testing::ValuesIn(kEndedCases),
                         [](const testing::TestParamInfo<EndedCase>& info) { return std::string(info.param.name); });

// Standard output of a shell command.
std::string command_output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char chunk[4096];
  for (size_t n; pipe && (n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) out.append(chunk, n);
  return out;
}

struct ProbedPicture {
  uint64_t pos;
  uint64_t pts;
};

// The key pictures of the first video stream, from ffprobe's packet list.
std::vector<ProbedPicture> key_pictures(const std::string& path) {
  std::istringstream lines(command_output("ffprobe -v error -select_streams v:0 -show_entries packet=pts,pos,flags "
                                          "-of csv=p=0 '" + path + "'"));
  std::vector<ProbedPicture> out;
  for (std::string line; std::getline(lines, line);) {
    uint64_t pts = 0, pos = 0;
    char flags[8] = {};
    if (std::sscanf(line.c_str(), "%lu,%lu,%7s", &pts, &pos, flags) == 3 && flags[0] == 'K') out.push_back({pos, pts});
  }
  return out;
}

// The duration ffprobe gives the first video stream: the programme's
// pictures. The sound at the clip's two ends starts and stops where the
// recording's bytes put it, as in any clip cut at a picture.
double probed_video_duration(const std::string& path) {
  return std::atof(command_output("ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 '" +
                                  path + "'")
                       .c_str());
}

size_t decode_error_lines(const std::string& path) {
  std::istringstream lines(command_output("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"));
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) count += !line.empty();
  return count;
}

// An ffmpeg recording of 12 s (a key picture every half second, AAC sound)
// cut into three parts at key pictures: the clip's pictures last as long as
// the parts' together, from key picture to key picture by ffprobe's PTS, and
// it decodes with at most two error lines a join.
class JoinedClipRecording : public testing::TestWithParam<const char*> {};

TEST_P(JoinedClipRecording, PlaysThroughForThePartsTotal) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0 || std::system("ffprobe -version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ffmpeg and ffprobe are needed";
  }
  ScratchDir dir;
  const std::string recording = dir.path() + "/show.ts";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x180:rate=30000/1001 -f lavfi "
                         "-i sine=frequency=440:sample_rate=48000 -t 12 -c:v " + std::string(GetParam()) +
                         " -g 15 -b:v 800k -c:a aac -b:a 96k -f mpegts '" + recording + "'")
                            .c_str()),
            0);
  const std::vector<ProbedPicture> keys = key_pictures(recording);
  ASSERT_GE(keys.size(), 23u);
  JoinPlan plan;
  plan.path = recording;
  double total = 0;
  for (const auto& [first, end] : {std::pair{2, 6}, {10, 14}, {18, 22}}) {
    plan.parts.push_back({keys[first].pos, keys[end].pos});
    total += static_cast<double>(keys[end].pts - keys[first].pts) / kTicksPerSecond;
  }
  WriteOptions options;
  options.out_folder = dir.path() + "/clips/";
  std::filesystem::create_directory(options.out_folder);
  options.no_head = false;
  RecordingListener ui;
  const WriteResult result = write_joined_clip(plan, options, ui);
  ASSERT_EQ(result.outcome, WriteOutcome::done) << fault_box_text(result.fault);
  const size_t joins = plan.parts.size() - 1;
  EXPECT_NEAR(probed_video_duration(result.output), total, 0.05 * joins);
  EXPECT_LE(decode_error_lines(result.output), 2 * joins);
}

INSTANTIATE_TEST_SUITE_P(Codecs, JoinedClipRecording, testing::Values("mpeg2video", "libx264"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace korvane
