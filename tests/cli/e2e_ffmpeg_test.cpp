// korvane-cli analyse on real encoder output: a 720x480 MPEG-2 part with
// stereo AAC followed byte for byte by a 1440x1080 part with 5.1 AAC, made
// with ffmpeg when the tests run. Every expected position is derived from
// ffprobe's packet list or from the bytes, never from korvane.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "ffmpeg_part.h"
#include "fixtures/ts_builder.h"

namespace korvane::cli_testing {
namespace {

using fixtures::Bytes;

// One half of the recording. probe_part reads each half as a file of its own, so keyframes and
// first_audio count from that half's first byte, and derive adds offset to place them in the
// joined bytes. The lead-in keeps offset 0.
struct Part {
  Bytes bytes;
  uint64_t offset = 0;                 // where the part starts in the joined recording
  std::vector<uint64_t> keyframes;     // positions of the video packets flagged as key frames
  uint64_t first_audio = 0;            // position of the first audio packet
  int width = 0, height = 0, channels = 0;
};

// Throws std::out_of_range for a channel count not in the table, so a part with another layout
// needs an entry here first.
std::string short_channel_label(int channels) {
  const std::map<int, std::string> labels = {{1, "1"}, {2, "2"}, {6, "5.1"}};
  return labels.at(channels);
}

// Returns void because the ASSERT macros leave the function with a plain return; the result goes
// into `part`, which stays partly filled after a failure.
void probe_part(const std::string& path, Part& part) {
  const CliResult packets = run_program(
      "ffprobe", {"-v", "error", "-show_entries", "packet=pos,stream_index,flags", "-of", "json", path});
  ASSERT_EQ(packets.status, 0) << packets.err;
  const CliResult streams = run_program(
      "ffprobe", {"-v", "error", "-show_entries", "stream=index,codec_type,width,height,channels", "-of", "json", path});
  ASSERT_EQ(streams.status, 0) << streams.err;

  int video_index = -1, audio_index = -1;
  const nlohmann::json stream_list = nlohmann::json::parse(streams.out);
  for (const auto& s : stream_list["streams"]) {
    if (s["codec_type"] == "video") {
      video_index = s["index"];
      part.width = s["width"];
      part.height = s["height"];
    } else if (s["codec_type"] == "audio") {
      audio_index = s["index"];
      part.channels = s["channels"];
    }
  }
  ASSERT_GE(video_index, 0);
  ASSERT_GE(audio_index, 0);
  std::optional<uint64_t> first_audio;
  const nlohmann::json packet_list = nlohmann::json::parse(packets.out);
  for (const auto& p : packet_list["packets"]) {
    // ffprobe gives pos as a JSON string; a packet without a usable position has nothing to
    // compare and is passed over.
    if (!p.contains("pos") || !p["pos"].is_string() || p["pos"] == "N/A") continue;
    const uint64_t pos = std::stoull(p["pos"].get<std::string>());
    const int index = p["stream_index"];
    if (index == video_index && p["flags"].get<std::string>().find('K') != std::string::npos) {
      part.keyframes.push_back(pos);
    }
    // Takes the lowest position, so the result doesn't depend on the order in which ffprobe lists
    // the packets.
    if (index == audio_index && (!first_audio || pos < *first_audio)) first_audio = pos;
  }
  ASSERT_TRUE(first_audio.has_value());
  part.first_audio = *first_audio;
  // derive stops at the first key frame past the audio switch, and check compares index by index;
  // both need ascending positions.
  std::sort(part.keyframes.begin(), part.keyframes.end());
}

// What the analysis must find, in 188-byte file offsets.
struct Expected {
  std::vector<uint64_t> videos;
  std::vector<std::pair<uint64_t, int>> audios;  // (pos, channels)
  uint64_t startpos = 0;
  uint64_t pmtpos = 0;
  std::vector<std::string> segments;
};

// A PID is 13 bits: the low five of byte 1, then byte 2. Bytes 0x41 0x00 give 0x100, the 0x40
// being the flag for a section start.
uint32_t pid_of(const uint8_t* p) { return ((p[1] & 0x1Fu) << 8) | p[2]; }

// The PMT PID from the first PAT, then the last packet on it that starts a
// section before `before`: read straight from the bytes.
uint64_t last_pmt_before(const Bytes& bytes, uint64_t before) {
  // One more than the largest 13-bit PID, 0x1FFF, so it can't match a packet and marks that no PAT
  // was found.
  uint32_t pmt_pid = 0x2000;
  for (uint64_t at = 0; at + 188 <= bytes.size(); at += 188) {
    const uint8_t* p = bytes.data() + at;
    if (p[0] == 0x47 && (p[1] & 0x40) && pid_of(p) == 0 && p[4] == 0 && p[5] == 0x00) {
      // pid_of reads the two bytes after the address it gets, hence 14 to reach 15 and 16.
      pmt_pid = pid_of(p + 14);  // the first programme entry (13..16) has its PID in bytes 15 and 16
      break;
    }
  }
  EXPECT_NE(pmt_pid, 0x2000u) << "no PAT";
  uint64_t found = 0;
  // Runs on after a match so that a later PMT replaces an earlier one; a packet at `before` itself
  // doesn't count. The result is 0 when nothing matches.
  for (uint64_t at = 0; at + 188 <= bytes.size() && at < before; at += 188) {
    const uint8_t* p = bytes.data() + at;
    if (p[0] == 0x47 && (p[1] & 0x40) && pid_of(p) == pmt_pid && p[4] == 0 && p[5] == 0x02) {
      found = at;
    }
  }
  return found;
}

// Turns the two probes into joined positions. The lead-in must come first in `parts`: that keeps
// videos ascending and makes audios[1] the programme's first audio packet.
Expected derive(const Part& lead_in, const Part& programme, const Bytes& joined) {
  Expected e;
  const Part* parts[] = {&lead_in, &programme};
  for (const Part* part : parts) {
    for (uint64_t k : part->keyframes) e.videos.push_back(part->offset + k);
    // Each part keeps one channel layout, so only its first audio packet changes it.
    e.audios.emplace_back(part->offset + part->first_audio, part->channels);
  }
  // With the programme at 1880000 and its first audio at 3760, the switch is at 1883760. A key
  // frame at 1880564 is passed over though it belongs to the programme, and the next one, at
  // 1917600, becomes startpos.
  const uint64_t switchpos = e.audios[1].first;
  for (uint64_t v : e.videos) {
    if (v > switchpos) {
      e.startpos = v;
      break;
    }
  }
  e.pmtpos = last_pmt_before(joined, e.startpos);
  // Each key frame after the first audio packet, with the layout in force, grouped into runs.
  std::string current;
  for (const Part* part : parts) {
    for (uint64_t k : part->keyframes) {
      const uint64_t pos = part->offset + k;
      if (pos < e.audios[0].first) continue;
      // A programme key frame ahead of the switch still counts with the lead-in's channels, which
      // can put a short "1440x1080 2ch" run between the two main ones.
      const int channels = pos > switchpos ? programme.channels : lead_in.channels;
      const std::string caption = std::to_string(part->width) + "x" + std::to_string(part->height) + " " +
                                  short_channel_label(channels) + "ch";
      if (caption != current) e.segments.push_back(caption);
      current = caption;
    }
  }
  return e;
}

class FfmpegRecording : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<fixtures::ScratchDir>();
    lead_in_ = std::make_unique<Part>();
    programme_ = std::make_unique<Part>();
    const std::string p1 = dir_->path() + "/lead-in.ts";
    const std::string p2 = dir_->path() + "/programme.ts";
    make_part(p1, "720x480", "1M", 2, "128k");
    make_part(p2, "1440x1080", "2M", 6, "384k");
    // A failed ASSERT inside make_part returns only from make_part, so the failure is looked up
    // here. Leaving now keeps expected_ null, which the tests check before using it.
    if (::testing::Test::HasFatalFailure()) return;
    probe_part(p1, *lead_in_);
    probe_part(p2, *programme_);
    lead_in_->bytes = fixtures::read_file(p1);
    programme_->bytes = fixtures::read_file(p2);
    // Must be set before derive, which adds it to each of the programme's positions.
    programme_->offset = lead_in_->bytes.size();
    Bytes joined = lead_in_->bytes;
    fixtures::append(joined, programme_->bytes);
    joined188_ = dir_->write("joined.ts", joined);
    joined192_ = dir_->write("joined.m2ts", fixtures::to_m2ts(joined));
    expected_ = std::make_unique<Expected>(derive(*lead_in_, *programme_, joined));
  }
  static void TearDownTestSuite() {
    expected_.reset();
    programme_.reset();
    lead_in_.reset();
    dir_.reset();
  }

  void check(const std::string& path, uint32_t packetsize) {
    ASSERT_TRUE(expected_) << "the recordings could not be made";
    // Expected positions are in 188-byte packets; the packet's index times the unit size gives the
    // place in the other file. 564 is packet 3, so 576 in 192-byte units.
    auto scale = [packetsize](uint64_t pos188) { return pos188 / 188 * packetsize; };
    const CliResult run = run_cli({"analyse", "--json", path});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compares the whole of standard error, so an extra warning fails the test too.
    EXPECT_EQ(run.err, "解析が終わりました\n");
    const nlohmann::json j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["layout"]["packetsize"], packetsize);

    // Sizes are asserted first because the loop indexes the report by the expected count.
    ASSERT_EQ(j["video"].size(), expected_->videos.size());
    for (size_t i = 0; i < expected_->videos.size(); ++i) {
      EXPECT_EQ(j["video"][i]["pos"], scale(expected_->videos[i])) << "video " << i;
    }
    ASSERT_EQ(j["audio"].size(), expected_->audios.size());
    for (size_t i = 0; i < expected_->audios.size(); ++i) {
      EXPECT_EQ(j["audio"][i]["pos"], scale(expected_->audios[i].first)) << "audio " << i;
      EXPECT_EQ(j["audio"][i]["channel"], expected_->audios[i].second) << "audio " << i;
    }
    // 0 is what derive leaves when no key frame follows the switch; without this check, a report
    // of 0 would then pass.
    ASSERT_NE(expected_->startpos, 0u);
    EXPECT_EQ(j["startpos"], scale(expected_->startpos));
    EXPECT_EQ(j["pmtpos"], scale(expected_->pmtpos));
    EXPECT_EQ(j["segments"], nlohmann::json(expected_->segments));
    // A fixed caption, so this check doesn't rest on derive's own grouping.
    EXPECT_EQ(j["segments"].back(), "1440x1080 5.1ch");
  }

  static std::unique_ptr<fixtures::ScratchDir> dir_;
  static std::unique_ptr<Part> lead_in_, programme_;
  static std::unique_ptr<Expected> expected_;
  static std::string joined188_, joined192_;
};

std::unique_ptr<fixtures::ScratchDir> FfmpegRecording::dir_;
std::unique_ptr<Part> FfmpegRecording::lead_in_;
std::unique_ptr<Part> FfmpegRecording::programme_;
std::unique_ptr<Expected> FfmpegRecording::expected_;
std::string FfmpegRecording::joined188_;
std::string FfmpegRecording::joined192_;

TEST_F(FfmpegRecording, PacketsOf188Bytes) { check(joined188_, 188); }

TEST_F(FfmpegRecording, UnitsOf192Bytes) { check(joined192_, 192); }

TEST_F(FfmpegRecording, ReportShowsThePositionsInHex) {
  ASSERT_TRUE(expected_);
  const CliResult run = run_cli({"analyse", joined188_});
  ASSERT_EQ(run.status, 0);
  char pmt[64];
  char start[64];
  // The report prints positions as twelve upper-case hex digits padded with zeros: 1917600 appears
  // as 0000001D42A0. The cast matches %llX, as uint64_t may be a different type of the same width.
  std::snprintf(pmt, sizeof pmt, "PMT書き出し位置\n%012llX  ", static_cast<unsigned long long>(expected_->pmtpos));
  std::snprintf(start, sizeof start, "ビデオ書き出し位置\n%012llX  ",
                static_cast<unsigned long long>(expected_->startpos));
  EXPECT_NE(run.out.find(pmt), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(start), std::string::npos) << run.out;
}

}  // namespace
}  // namespace korvane::cli_testing
