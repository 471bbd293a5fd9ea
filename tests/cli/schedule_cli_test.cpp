// korvane-cli's schedule cut on a recording made here with ffmpeg: one
// continuous encode whose picture changes where the programme begins (4 s)
// and ends (10 s), into which the test puts a TOT every 5 s and EIT
// present/following about every second. Every expected position is worked
// out from the bytes (fixtures/si_recording), never from korvane's output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures/section_writer.h"
#include "fixtures/si_recording.h"
#include "fixtures/ts_builder.h"

namespace korvane::cli_testing {
namespace {

using fixtures::Bytes;
using fixtures::SiPlan;
using nlohmann::json;

constexpr int64_t kProgrammeStart = 4;  // seconds after 20:00:00, the clock at the first PCR
constexpr uint32_t kProgrammeLength = 6;

// The encode, made once for the whole program: 4 s of testsrc, 6 s of
// SMPTE bars, 4 s of rgbtestsrc, at 720x480 with stereo audio throughout,
// so that the rule finds nothing to cut.
const Bytes& plain_recording() {
  static const Bytes made = [] {
    fixtures::ScratchDir dir;
    const std::string out = dir.path() + "/plain.ts";
    const CliResult run = run_program(
        "ffmpeg",
        {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
         "-filter_complex",
         "testsrc=size=720x480:rate=25:duration=4[a];smptebars=size=720x480:rate=25:duration=6[b];"
         "rgbtestsrc=size=720x480:rate=25:duration=4[c];[a][b][c]concat=n=3:v=1:a=0[v]",
         "-map", "[v]", "-map", "0:a", "-t", "14", "-c:v", "mpeg2video", "-g", "12", "-b:v", "2M", "-c:a", "mp2",
         "-f", "mpegts", out});
    return run.status == 0 ? fixtures::read_file(out) : Bytes();
  }();
  return made;
}

// An encode of `seconds` seconds whose picture turns from testsrc to SMPTE
// bars at `change` seconds, with any further output options.
Bytes encode_with_change(int change, int seconds, const std::string& size, const std::vector<std::string>& extra) {
  fixtures::ScratchDir dir;
  const std::string out = dir.path() + "/enc.ts";
  std::vector<std::string> args = {
      "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-filter_complex",
      "testsrc=size=" + size + ":rate=25:duration=" + std::to_string(change) + "[a];smptebars=size=" + size +
          ":rate=25:duration=" + std::to_string(seconds - change) + "[b];[a][b]concat=n=2:v=1:a=0[v]",
      "-map", "[v]", "-map", "0:a", "-t", std::to_string(seconds), "-c:v", "mpeg2video", "-g", "12", "-b:v", "2M",
      "-c:a", "mp2"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"-f", "mpegts", out});
  return run_program("ffmpeg", args).status == 0 ? fixtures::read_file(out) : Bytes();
}

// One part of a joined recording: `seconds` of the lavfi `source` from
// `offset` seconds on, MPEG-2 with AAC of `channels` channels.
Bytes encode_part(const fixtures::ScratchDir& dir, const std::string& source, int channels, int offset, int seconds) {
  const std::string out = dir.path() + "/part" + std::to_string(offset) + ".ts";
  const CliResult made = run_program(
      "ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=48000", "-t", std::to_string(seconds), "-c:v", "mpeg2video", "-g",
                 "12", "-b:v", "2M", "-c:a", "aac", "-ac", std::to_string(channels), "-output_ts_offset",
                 std::to_string(offset), "-f", "mpegts", out});
  EXPECT_EQ(made.status, 0) << made.err;
  return fixtures::read_file(out);
}

SiPlan programme_plan() {
  SiPlan plan;
  plan.programme_start = kProgrammeStart;
  plan.programme_length = kProgrammeLength;
  plan.present_from = kProgrammeStart;
  return plan;
}

Bytes slice(const Bytes& bytes, uint64_t from, std::optional<uint64_t> to) {
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to.value_or(bytes.size())));
}

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

json optional_json(std::optional<uint64_t> value) { return value ? json(*value) : json(nullptr); }

// The PTS and the DTS (the PTS when it has none) of the PES packet that
// starts in the 188-byte packet at `at`.
std::pair<int64_t, int64_t> pes_times(const Bytes& file, uint64_t at) {
  const uint8_t* p = file.data() + at;
  const uint8_t* pes = p + ((p[3] & 0x20) ? 5 + p[4] : 4);
  auto timestamp = [](const uint8_t* t) {
    return (int64_t{t[0] & 0x0E} << 29) | (int64_t{t[1]} << 22) | (int64_t{t[2] >> 1} << 15) | (int64_t{t[3]} << 7) |
           (t[4] >> 1);
  };
  const int64_t pts = timestamp(pes + 9);
  return {pts, (pes[7] & 0x40) ? timestamp(pes + 14) : pts};
}

// The first packet of the video PID that starts a PES packet.
uint64_t first_video_start(const Bytes& file) {
  for (uint64_t at = 0; at + 188 <= file.size(); at += 188) {
    const uint8_t* p = file.data() + at;
    if ((((p[1] & 0x1Fu) << 8) | p[2]) == fixtures::kSiVideoPid && (p[1] & 0x40)) return at;
  }
  return 0;
}

class ScheduleCli : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not present";
    ASSERT_FALSE(plain_recording().empty()) << "ffmpeg failed (it is one of the project's dependencies)";
  }

  // The recording with `plan`'s SI, written to the scratch folder.
  std::string with_si(const SiPlan& plan, const std::string& name = "rec.ts") {
    return with_si(plain_recording(), plan, name);
  }
  std::string with_si(const Bytes& source, const SiPlan& plan, const std::string& name) {
    const fixtures::SiRecording made = fixtures::insert_si(source, plan);
    file_ = made.file;
    pcr_pid_ = made.pcr_pid;
    return in_.write(name, file_);
  }
  fixtures::SchedulePositions expected(int64_t s, std::optional<int64_t> d) const {
    return fixtures::expected_positions(file_, 188, pcr_pid_, 0x02, s, d);
  }

  fixtures::ScratchDir in_, out_;
  Bytes file_;
  uint16_t pcr_pid_ = 0;
};

TEST_F(ScheduleCli, AnalyseJsonGivesTheProgrammeAndItsPositions) {
  const std::string input = with_si(programme_plan());
  const fixtures::SchedulePositions want = expected(kProgrammeStart, kProgrammeLength);
  ASSERT_NE(want.startpos, 0u);
  ASSERT_TRUE(want.endpos);

  const CliResult run = run_cli({"analyse", "--json", "--cut", "schedule", input});
  ASSERT_EQ(run.status, 0) << run.err;
  const json report = json::parse(run.out);
  const json& s = report["schedule"];
  ASSERT_TRUE(s.is_object()) << run.out;
  EXPECT_EQ(s["service_id"], fixtures::kSiService);
  EXPECT_EQ(s["event_id"], 2);
  EXPECT_EQ(s["name"], "Le Programme");
  EXPECT_EQ(s["start"], "2024-03-10T20:00:04");
  EXPECT_EQ(s["duration"], kProgrammeLength);
  EXPECT_EQ(s["clock"], "TOT");
  EXPECT_EQ(s["startpos"], want.startpos);
  EXPECT_EQ(s["endpos"], *want.endpos);
  // Both times are on one clock: they lie as far apart as the two entry
  // points' timestamps.
  ASSERT_TRUE(s["endtime"].is_number());
  EXPECT_NEAR(s["endtime"].get<double>() - s["starttime"].get<double>(),
              static_cast<double>(*want.end_pts - *want.start_pts) / 90000.0, 0.0015);
  EXPECT_EQ(report["cut"], "schedule");
  EXPECT_EQ(report["startpos"], want.startpos);
  EXPECT_EQ(report["endpos"], *want.endpos);
  EXPECT_EQ(report["starttime"], s["starttime"]);
  EXPECT_GT(report["schedule_bytes"].get<uint64_t>(), 0u);

  // The event that follows: Après from 20:00:10 for 600 s, past the end.
  const CliResult following = run_cli({"analyse", "--json", "--cut", "schedule", "--event-id", "3", input});
  ASSERT_EQ(following.status, 0) << following.err;
  const json next = json::parse(following.out)["schedule"];
  ASSERT_TRUE(next.is_object()) << following.out;
  EXPECT_EQ(next["event_id"], 3);
  EXPECT_EQ(next["name"], "Apr\xC3\xA8s");
  EXPECT_EQ(next["start"], "2024-03-10T20:00:10");
  EXPECT_EQ(next["startpos"], expected(kProgrammeStart + kProgrammeLength, 600).startpos);
  EXPECT_EQ(next["endpos"], nullptr);
  EXPECT_EQ(next["endtime"], nullptr);

  // The report's answer names the programme, its scheduled start and end, and both positions.
  const CliResult text = run_cli({"analyse", "--cut", "schedule", input});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string answer = text.out.substr(0, text.out.find("\nTS properties\n"));
  EXPECT_EQ(answer.rfind("Cut        schedule\n", 0), 0u) << answer;
  for (const std::string& part : {std::string("\nProgramme  Le Programme  2024-03-10T20:00:04 to 2024-03-10T20:00:10\n"),
                                  "  " + std::to_string(want.startpos) + "\n",
                                  "\nEnd        0x" + hex(*want.endpos) + "  ",
                                  "  " + std::to_string(*want.endpos) + "\n", std::string("\nClip       ")}) {
    EXPECT_NE(answer.find(part), std::string::npos) << part << " not in\n" << answer;
  }

  // The chapters mark the programme from its start to its end.
  const std::string chapters = out_.path() + "/chapters.txt";
  ASSERT_EQ(run_cli({"analyse", "--cut", "schedule", "--chapters", chapters, input}).status, 0);
  const std::string marks = slurp(chapters);
  const auto ms = [](const json& seconds) { return std::to_string(std::llround(seconds.get<double>() * 1000)); };
  EXPECT_NE(marks.find("START=" + ms(s["starttime"]) + "\nEND=" + ms(s["endtime"]) + "\ntitle=Le Programme\n"),
            std::string::npos)
      << marks;

  // Après runs 600 s past the recording's end: its chapter ends at the last
  // picture, within the file's duration as ffprobe gives it.
  ASSERT_EQ(run_cli({"analyse", "--cut", "schedule", "--event-id", "3", "--chapters", chapters, input}).status, 0);
  const std::string after = slurp(chapters);
  const size_t title = after.find("\ntitle=Apr");
  ASSERT_NE(title, std::string::npos) << after;
  const size_t end_at = after.rfind("END=", title);
  const double end_s = std::stod(after.substr(end_at + 4, title - end_at - 4)) / 1000;
  const CliResult probe =
      run_program("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", input});
  ASSERT_EQ(probe.status, 0) << probe.err;
  const double duration = std::stod(probe.out);
  EXPECT_LE(end_s, duration);
  EXPECT_GT(end_s, duration - 1.5) << "the last GOP begins within a second or so of the end";
}

TEST_F(ScheduleCli, WriteCopiesTheProgrammeByteForByte) {
  const std::string input = with_si(programme_plan());
  const fixtures::SchedulePositions want = expected(kProgrammeStart, kProgrammeLength);
  ASSERT_TRUE(want.endpos);
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    std::optional<uint64_t> endpos;
  };
  const std::vector<Case> cases = {
      {"start and end", {"--cut", "schedule"}, want.endpos},
      {"auto takes the schedule", {"--cut", "auto"}, want.endpos},
      {"keep the tail", {"--cut", "schedule", "--keep-tail"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string clip = out_.path() + "/clip.ts";
    std::vector<std::string> args = {"write", "--json", "-o", clip};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(input);
    const CliResult run = run_cli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const json line = json::parse(run.out);
    EXPECT_EQ(line["outcome"], "written");
    EXPECT_EQ(line["cut"], "schedule");
    EXPECT_EQ(line["event"], "Le Programme");
    EXPECT_EQ(line["startpos"], want.startpos);
    EXPECT_EQ(line["endpos"], optional_json(c.endpos));
    EXPECT_EQ(fixtures::read_file(clip), slice(file_, want.startpos, c.endpos));
  }
}

TEST_F(ScheduleCli, RecordingThatBeganAfterTheStart) {
  SiPlan late = programme_plan();
  late.programme_start = -2;
  late.programme_length = 8;
  late.present_from = 0;
  const std::string input = with_si(late);
  const fixtures::SchedulePositions want = expected(-2, 8);
  ASSERT_EQ(want.startpos, 0u);
  ASSERT_TRUE(want.endpos);

  // Cut at the programme's end alone.
  const std::string clip = out_.path() + "/clip.ts";
  const CliResult run = run_cli({"write", "--json", "--cut", "schedule", "-o", clip, input});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["endpos"], *want.endpos);
  EXPECT_EQ(fixtures::read_file(clip), slice(file_, 0, want.endpos));

  // With the tail kept there is nothing to cut.
  std::filesystem::remove(clip);
  const CliResult kept = run_cli({"write", "--json", "--cut", "schedule", "--keep-tail", "-o", clip, input});
  EXPECT_EQ(kept.status, 4) << kept.err;
  EXPECT_EQ(json::parse(kept.out)["outcome"], "nothing-to-cut");
  EXPECT_FALSE(std::filesystem::exists(clip));
}

TEST_F(ScheduleCli, NamesTheClipByTheProgramme) {
  struct Case {
    std::string event_name;
    std::string clip_name;
  };
  const std::vector<Case> cases = {
      {"Le Programme", "20240310-2000 Le Programme.ts"},
      {"News/Weather", "20240310-2000 News_Weather.ts"},
      {"", "20240310-2000 rec.ts"},  // no name: the recording's own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event_name);
    SiPlan plan = programme_plan();
    plan.programme_name = c.event_name;
    const std::string input = with_si(plan);
    fixtures::ScratchDir out;
    const CliResult run = run_cli({"write", "--cut", "auto", "--out", out.path(), "--name", "{start} {event}{ext}", input});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string clip = out.path() + "/" + c.clip_name;
    EXPECT_EQ(run.out, clip + "\n");
    const fixtures::SchedulePositions want = expected(kProgrammeStart, kProgrammeLength);
    EXPECT_EQ(fixtures::read_file(clip), slice(file_, want.startpos, want.endpos));
  }
}

TEST_F(ScheduleCli, WithoutSi) {
  const std::string input = in_.write("plain.ts", plain_recording());

  // auto: the rule's answer, as without --cut: one layout throughout, nothing to cut.
  const json rule = json::parse(run_cli({"analyse", "--json", input}).out);
  const json automatic = json::parse(run_cli({"analyse", "--json", "--cut", "auto", input}).out);
  for (const char* key : {"startpos", "pmtpos", "starttime", "segments", "cut", "endpos"}) {
    EXPECT_EQ(automatic[key], rule[key]) << key;
  }
  EXPECT_EQ(automatic["cut"], "rule");
  EXPECT_EQ(automatic["schedule"], nullptr);
  EXPECT_EQ(automatic["startpos"], 0);
  const CliResult auto_write = run_cli({"write", "--json", "--cut", "auto", "--out", out_.path(), input});
  EXPECT_EQ(auto_write.status, 4) << auto_write.err;
  EXPECT_EQ(run_cli({"write", "--json", "--out", out_.path(), input}).status, 4);
  EXPECT_EQ(json::parse(auto_write.out)["cut"], "rule");
  EXPECT_EQ(json::parse(auto_write.out)["outcome"], "nothing-to-cut");

  // schedule: status 5, no-schedule, nothing written.
  const CliResult analysed = run_cli({"analyse", "--cut", "schedule", input});
  EXPECT_EQ(analysed.status, 5) << analysed.err;
  EXPECT_EQ(analysed.out.rfind("Cut        none (no-schedule)\n", 0), 0u) << analysed.out;
  EXPECT_EQ(analysed.out.find("\nClip "), std::string::npos) << "no clip is written";
  EXPECT_NE(analysed.err.find("no schedule in " + input), std::string::npos) << analysed.err;
  fixtures::ScratchDir empty;
  const CliResult written = run_cli({"write", "--json", "--cut", "schedule", "--out", empty.path(), input});
  EXPECT_EQ(written.status, 5) << written.err;
  const json line = json::parse(written.out);
  EXPECT_EQ(line["outcome"], "no-schedule");
  EXPECT_EQ(line["error"], "no-schedule");
  EXPECT_EQ(line["output"], nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));

  // With several recordings, a missing schedule ranks below a failure and
  // above nothing to cut; the recording with one is still written.
  const std::string with = with_si(programme_plan(), "with.ts");
  const std::string missing = in_.path() + "/missing.ts";
  const CliResult both = run_cli({"write", "--cut", "schedule", "--out", empty.path(), input, with});
  EXPECT_EQ(both.status, 5) << both.err;
  std::vector<std::filesystem::path> clips(std::filesystem::directory_iterator(empty.path()), {});
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(both.out, clips[0].string() + "\n");
  const fixtures::SchedulePositions want = expected(kProgrammeStart, kProgrammeLength);
  EXPECT_EQ(fixtures::read_file(clips[0].string()), slice(file_, want.startpos, want.endpos));
  EXPECT_EQ(run_cli({"write", "--cut", "schedule", "--out", empty.path(), input, missing}).status, 1);
}

// A stereo lead-in at 720x480 and a 5.1 programme at 1440x1080, encoded one
// after the other on one clock (the second from 6 s on) and joined; the
// broadcaster's start is 2 s after the change. The layout rule cuts at the
// change, the schedule at its own start, and auto takes the schedule.
// The stereo lead-in of kChange seconds and the 5.1 programme, joined;
// `change_at` is where the second encode begins.
constexpr int kChange = 6;
Bytes surround_recording(uint64_t& change_at) {
  fixtures::ScratchDir dir;
  Bytes joined = encode_part(dir, "testsrc=size=720x480:rate=25", 2, 0, kChange);
  change_at = joined.size();
  fixtures::append(joined, encode_part(dir, "smptebars=size=1440x1080:rate=25", 6, kChange, 12));
  return joined;
}

TEST_F(ScheduleCli, SurroundProgrammeWhoseScheduledStartIsTwoSecondsOff) {
  uint64_t change_at = 0;
  const Bytes joined = surround_recording(change_at);
  ASSERT_GT(joined.size(), change_at);

  SiPlan plan;
  plan.programme_start = kChange + 2;
  plan.programme_length = 6;  // on past the middle byte, where the present event is read
  plan.present_from = plan.programme_start;
  const fixtures::SiRecording made = fixtures::insert_si(joined, plan);
  file_ = made.file;
  pcr_pid_ = made.pcr_pid;
  const std::string input = in_.write("surround.ts", file_);
  const fixtures::SchedulePositions want = expected(plan.programme_start, plan.programme_length);
  ASSERT_TRUE(want.endpos);

  const json rule = json::parse(run_cli({"analyse", "--json", "--cut", "rule", input}).out);
  EXPECT_EQ(rule["cut"], "rule");
  EXPECT_GE(rule["startpos"].get<uint64_t>(), change_at) << "the rule cuts where the 5.1 part begins";
  EXPECT_LT(rule["startpos"].get<uint64_t>(), want.startpos) << "the schedule starts 2 s later";

  const std::string clip = out_.path() + "/clip.ts";
  const CliResult run = run_cli({"write", "--json", "--cut", "auto", "-o", clip, input});
  ASSERT_EQ(run.status, 0) << run.err;
  const json line = json::parse(run.out);
  EXPECT_EQ(line["cut"], "schedule");
  EXPECT_EQ(line["startpos"], want.startpos);
  EXPECT_EQ(line["endpos"], *want.endpos);
  EXPECT_EQ(fixtures::read_file(clip), slice(file_, want.startpos, want.endpos));

  // ffprobe finds the programme in the clip: 5.1 sound, 1080 lines.
  const CliResult probe = run_program(
      "ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,height,channels", "-of", "json", clip});
  ASSERT_EQ(probe.status, 0) << probe.err;
  const json probed = json::parse(probe.out);
  int audio = 0, video = 0;
  for (const json& stream : probed["streams"]) {
    if (stream["codec_type"] == "audio") {
      ++audio;
      EXPECT_EQ(stream["channels"], 6);
    }
    if (stream["codec_type"] == "video") {
      ++video;
      EXPECT_EQ(stream["height"], 1080);
    }
  }
  EXPECT_EQ(audio, 1) << probe.out;
  EXPECT_EQ(video, 1) << probe.out;
}

// HEVC: the entry points are the PES packets that hold a VPS or SPS, which
// libx265 repeats ahead of every key frame here.
TEST_F(ScheduleCli, HevcRecordingGivesItsSchedule) {
  fixtures::ScratchDir dir;
  const std::string out = dir.path() + "/hevc.ts";
  const CliResult made = run_program(
      "ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25", "-f", "lavfi",
                 "-i", "sine=frequency=440:sample_rate=48000", "-t", "14", "-c:v", "libx265", "-preset", "ultrafast",
                 "-pix_fmt", "yuv420p", "-x265-params", "log-level=error:keyint=12:repeat-headers=1", "-c:a", "mp2",
                 "-f", "mpegts", out});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string input = with_si(fixtures::read_file(out), programme_plan(), "hevc.ts");
  const fixtures::SchedulePositions want =
      fixtures::expected_positions(file_, 188, pcr_pid_, 0x24, kProgrammeStart, kProgrammeLength);
  ASSERT_NE(want.startpos, 0u);
  ASSERT_TRUE(want.endpos);

  const CliResult run = run_cli({"analyse", "--json", "--cut", "schedule", input});
  ASSERT_EQ(run.status, 0) << run.err;
  const json report = json::parse(run.out);
  const std::string description = report["streams"][0]["description"];
  EXPECT_EQ(description.rfind("HEVC_H.265 640x360 Main@", 0), 0u) << description;
  EXPECT_EQ(report["schedule"]["name"], "Le Programme");
  EXPECT_EQ(report["cut"], "schedule");
  EXPECT_EQ(report["startpos"], want.startpos);
  EXPECT_EQ(report["endpos"], *want.endpos);
}

// Schedules that do not lie in the recording or carry invalid times:
// --cut schedule writes nothing (status 5) and names the reason, --cut auto
// writes the rule's clip, from where the 5.1 part begins, and says why.
TEST_F(ScheduleCli, NoScheduleReasonsAndTheRuleUnderAuto) {
  uint64_t change_at = 0;
  const Bytes joined = surround_recording(change_at);
  ASSERT_GT(joined.size(), change_at);
  const uint16_t day = fixtures::mjd_of(2024, 3, 10);
  struct Case {
    const char* word;
    SiPlan si;
  };
  const std::vector<Case> cases = {
      {"invalid-time", SiPlan{.programme_start = kChange,
                              .present_from = kChange,
                              .programme_start_bytes = {uint8_t(day >> 8), uint8_t(day), 0x25, 0x00, 0x06}}},
      {"event-outside-recording", SiPlan{.present_from = 0, .programme_start_bytes = {0, 0, 0x20, 0x00, 0x06}}},
      {"clock-jump", SiPlan{.programme_start = kChange, .present_from = kChange, .clock_back_from = 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    file_ = fixtures::insert_si(joined, c.si).file;
    const std::string input = in_.write("bad.ts", file_);
    fixtures::ScratchDir empty;
    const CliResult refused = run_cli({"write", "--json", "--cut", "schedule", "--out", empty.path(), input});
    EXPECT_EQ(refused.status, 5) << refused.err;
    const json line = json::parse(refused.out);
    EXPECT_EQ(line["outcome"], "no-schedule");
    EXPECT_EQ(line["schedule_search"], c.word);
    EXPECT_TRUE(std::filesystem::is_empty(empty.path()));

    const std::string clip = out_.path() + "/rule.ts";
    const CliResult automatic = run_cli({"write", "--json", "--cut", "auto", "-o", clip, input});
    ASSERT_EQ(automatic.status, 0) << automatic.err;
    const json written = json::parse(automatic.out);
    EXPECT_EQ(written["cut"], "rule");
    EXPECT_EQ(written["schedule_search"], c.word);
    EXPECT_NE(automatic.err.find(std::string(c.word) + "); cut by the rule"), std::string::npos) << automatic.err;
    const uint64_t start = written["startpos"].get<uint64_t>();
    EXPECT_GE(start, change_at);
    EXPECT_LT(start, change_at + joined.size() / 10) << "within the 5.1 part's first GOPs";
    EXPECT_EQ(fixtures::read_file(clip), slice(file_, start, std::nullopt));
  }
}

// The programme starts some 210 MB in, past the 1024 × 1024 packets the
// analysis scans by default (ffmpeg pads the encode to 80 Mbit/s with null
// packets, as fast as a whole transponder): the search finds both ends all
// the same. The programme is named by --event-id: at the middle byte it is
// still the following event.
TEST_F(ScheduleCli, ProgrammeStartingPastTheScannedStart) {
  constexpr int kStart = 21;
  // B-frames: an entry point's picture is shown after it is decoded.
  const Bytes source = encode_with_change(kStart, 24, "720x480", {"-bf", "2", "-muxrate", "80M"});
  ASSERT_FALSE(source.empty());
  SiPlan plan;
  plan.programme_start = kStart;
  plan.programme_length = 2;
  plan.present_from = kStart;
  const fixtures::SiRecording made = fixtures::insert_si(source, plan);
  file_ = made.file;
  pcr_pid_ = made.pcr_pid;
  const std::string input = in_.write("long.ts", file_);
  const fixtures::SchedulePositions want = expected(kStart, 2);
  const uint64_t default_scan = uint64_t{1024} * 1024 * 188;
  ASSERT_GT(want.startpos, default_scan);
  ASSERT_TRUE(want.endpos);

  const CliResult run = run_cli({"analyse", "--json", "--cut", "auto", "--event-id", "2", input});
  ASSERT_EQ(run.status, 0) << run.err;
  const json report = json::parse(run.out);
  EXPECT_EQ(report["cut"], "schedule");
  EXPECT_EQ(report["startpos"], want.startpos);
  EXPECT_EQ(report["endpos"], *want.endpos);
  EXPECT_EQ(report["schedule"]["startpos"], want.startpos);

  // Its time is on the video clock like the others: the DTS's distance from
  // the first video PES start's.
  const auto [pts, dts] = pes_times(file_, want.startpos);
  ASSERT_NE(pts, dts);
  const int64_t first_dts = pes_times(file_, first_video_start(file_)).second;
  const int64_t expected_ms = ((dts - first_dts) % (int64_t{1} << 33) + 45) / 90;
  EXPECT_EQ(std::llround(report["starttime"].get<double>() * 1000), expected_ms);
  EXPECT_EQ(std::llround(report["schedule"]["starttime"].get<double>() * 1000), expected_ms);
}

// A 5.1 programme between a stereo lead-in and a stereo lead-out: the
// schedule's clip is named after the segment its start lies in, not after
// the last segment.
TEST_F(ScheduleCli, ScheduleClipIsNamedAfterTheSegmentItStartsIn) {
  fixtures::ScratchDir dir;
  Bytes joined = encode_part(dir, "testsrc=size=352x240:rate=25", 2, 0, 4);
  fixtures::append(joined, encode_part(dir, "testsrc=size=704x480:rate=25", 6, 4, 8));
  fixtures::append(joined, encode_part(dir, "testsrc=size=352x240:rate=25", 2, 12, 4));
  SiPlan plan;
  plan.programme_start = 6;
  plan.programme_length = 4;
  plan.present_from = 6;
  const std::string input = with_si(joined, plan, "news.ts");
  const fixtures::SchedulePositions want = expected(plan.programme_start, plan.programme_length);
  ASSERT_TRUE(want.endpos);

  const CliResult run = run_cli({"write", "--json", "--cut", "schedule", "--out", out_.path(), input});
  ASSERT_EQ(run.status, 0) << run.err;
  const json line = json::parse(run.out);
  EXPECT_EQ(line["startpos"], want.startpos);
  EXPECT_EQ(line["segment"], "704x480 5.1ch");
  EXPECT_EQ(line["output"], out_.path() + "/news(704x480 5.1ch).ts");
  EXPECT_TRUE(std::filesystem::exists(out_.path() + "/news(704x480 5.1ch).ts"));
  // The rule's own cut still takes the last segment's name.
  const json rule = json::parse(run_cli({"analyse", "--json", input}).out);
  EXPECT_EQ(rule["segments"].back(), "352x240 2ch");
}

}  // namespace
}  // namespace korvane::cli_testing
