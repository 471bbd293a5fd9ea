// The inspectors on what real encoders write: short clips made with ffmpeg
// at test time, checked against what ffprobe reports for the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "es/adts.h"
#include "es/avc.h"
#include "es/mpeg2_video.h"
#include "fixtures/ts_builder.h"
#include "media_tools.h"

namespace korvane {
namespace {

using fixtures::Bytes;
using test_support::first_pes_payload;
using test_support::packets_of_pid;
using test_support::parse_rate;
using test_support::probe_streams;
using test_support::stream_of_type;
using test_support::stream_pid;


// Calling GTEST_SKIP in SetUp keeps the test body from running, so a machine without the tools
// reports skipped tests and not failed ones. GoogleTest builds a new fixture object for each test,
// so clips of different tests do not share a dir_.
class EncoderClip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::media_tools_available()) GTEST_SKIP() << "ffmpeg/ffprobe not installed; encoder clips not made";
  }
  // Makes dir/name.ts from `arguments` and returns the path.
  std::string make_clip(const std::string& name, const std::string& arguments) {
    // The path stands between single quotes in the shell command below, so name must not contain
    // one.
    const std::string path = dir_.path() + "/" + name + ".ts";
    // The muxer option follows the caller's arguments because ffmpeg applies output options to the
    // next output file named.
    if (!test_support::run_ffmpeg(arguments + " -f mpegts '" + path + "'")) {
      // ADD_FAILURE marks the test failed without leaving it, and the ASSERT macros cannot be used
      // in a function that returns a value. The empty path is what tells the caller to stop, so
      // each test asserts on it before probing.
      ADD_FAILURE() << "ffmpeg failed for " << name;
      return {};
    }
    return path;
  }
  fixtures::ScratchDir dir_;
};

// ---- H.264 ----

struct AvcClip {
  const char* name;
  const char* size;
  const char* rate;
  const char* options;  // encoder options after -c:v libx264 -preset ultrafast
  bool interlaced;
  // The NAL HRD rate the encoder was told to signal, 0 without NAL HRD.
  // 2000 kbit/s codes exactly as 15625 × 2^7, so the signalled rate is the set one.
  double nal_hrd_bit_rate;
};


// The base gives the scratch directory and the skip; WithParamInterface adds GetParam without a
// second Test base.
class AvcEncoderClips : public EncoderClip, public ::testing::WithParamInterface<AvcClip> {};

TEST_P(AvcEncoderClips, FirstSpsMatchesProbe) {
  const AvcClip& c = GetParam();
  const std::string path =
      make_clip(c.name, std::string("-f lavfi -i testsrc2=size=") + c.size + ":rate=" + c.rate +
                            " -t 0.2 -c:v libx264 -preset ultrafast " + c.options);
  ASSERT_FALSE(path.empty());
  const nlohmann::json video = stream_of_type(probe_streams(path), "video");
  ASSERT_EQ(video.at("codec_name"), "h264");
  const std::string field_order = video.value("field_order", "");
  if (c.interlaced) {
    // Either field order will do: the case only says that the clip is interlaced, not which field
    // leads.
    ASSERT_TRUE(field_order == "tt" || field_order == "bb") << "clip is not interlaced: " << field_order;
  } else {
    ASSERT_EQ(field_order, "progressive");
  }

  // packets_of_pid returns pointers into this buffer, so it must be a named object that outlives
  // the loop.
  const Bytes file = fixtures::read_file(path);
  AvcSps sps{};
  AvcParseState state{};
  uint32_t fpos = 0;
  for (const uint8_t* packet : packets_of_pid(file, stream_pid(video))) {
    // The position counts from one, which leaves 0 free to mean that no SPS was found. A result of
    // 50 is byte 49 of the packet, and 189 - 50 = 139 bytes remain from there to the packet's end.
    fpos = AVC_FindSPS(packet, 188);
    if (fpos != 0) {
      AVC_ParseSPS(packet + fpos - 1, 189 - fpos, sps, state);
      break;
    }
  }
  ASSERT_NE(fpos, 0u) << "no SPS in the video packets";
  EXPECT_EQ(state.overbuf, 0) << "the encoder's SPS lies whole in its first packet";

  EXPECT_EQ(sps.width, video.at("width").get<int>());
  // This also covers cropping. H.264 codes whole macroblocks, so 1080 lines are coded as 68 rows
  // of 16, or 1088 lines, and 8 of them must be cropped away to match the probe.
  EXPECT_EQ(sps.height, video.at("height").get<int>());
  EXPECT_EQ(sps.profile_level, test_support::avc_profile_level_label(video));
  // Both sides come from a fraction, such as 30000/1001, so the tolerance only has to absorb
  // floating-point rounding.
  EXPECT_NEAR(sps.frame_rate, parse_rate(video.at("r_frame_rate").get<std::string>()), 1e-9);
  const std::string sar = video.value("sample_aspect_ratio", "0:1");
  // A ratio that ffprobe leaves out is treated like its 0:1, and both must read as Unspecified.
  // The setsar=10/11 case takes the other branch and expects the text 10:11.
  EXPECT_STREQ(sps.aspect, sar == "0:1" ? "Unspecified" : sar.c_str());
  EXPECT_EQ(sps.bit_depth, 8);
  EXPECT_DOUBLE_EQ(sps.bit_rate, c.nal_hrd_bit_rate);
  EXPECT_EQ(sps.cbr_flag, 0) << "vbr HRD or none";
}

// Each name serves as both the test name and the clip's file name, so it must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    X264, AvcEncoderClips,
    ::testing::Values(
        AvcClip{"progressive_1080_high_4", "1920x1080", "30000/1001",
                "-profile:v high -level 4.0 -x264-params 8x8dct=1", false, 0},
        AvcClip{"progressive_1080_high_41_hrd", "1920x1080", "25",
                "-profile:v high -level 4.1 -maxrate 2000k -bufsize 2000k -x264-params 8x8dct=1:nal-hrd=vbr", false,
                2000000},
        AvcClip{"interlaced_1080_main_4_hrd", "1920x1080", "30000/1001",
                "-profile:v main -level 4.0 -flags +ildct+ilme -maxrate 2000k -bufsize 2000k -x264-params nal-hrd=vbr",
                true, 2000000},
        AvcClip{"interlaced_1080_high_4", "1920x1080", "30000/1001",
                "-profile:v high -level 4.0 -x264-params interlaced=1:8x8dct=1", true, 0},
        AvcClip{"interlaced_480_main_3_sar", "720x480", "30000/1001",
                "-profile:v main -level 3.0 -flags +ildct+ilme -vf setsar=10/11", true, 0},
        AvcClip{"progressive_480_baseline_3", "720x480", "24000/1001", "-profile:v baseline -level 3.0", false, 0},
        AvcClip{"progressive_720_baseline_31", "1280x720", "30000/1001", "-profile:v baseline -level 3.1", false, 0},
        AvcClip{"progressive_720_high_32_hrd", "1280x720", "60000/1001",
                "-profile:v high -level 3.2 -maxrate 2000k -bufsize 2000k -x264-params 8x8dct=1:nal-hrd=vbr", false,
                2000000}),
    [](const ::testing::TestParamInfo<AvcClip>& info) { return info.param.name; });

// ---- MPEG-2 video ----

struct Mpeg2Clip {
  const char* name;
  const char* size;
  const char* aspect;
  // It has to be a multiple of 400 to survive the header, which carries the rate in units of 400:
  // 6000000 is stored as 15000.
  int bit_rate;     // bit/s, as -b:v and -maxrate
  // One unit of 16384 bits is 2048 bytes, so 1835008 bits are 112 units, or 229376 bytes.
  int buffer_bits;  // -bufsize, a multiple of 16384
};

class Mpeg2EncoderClips : public EncoderClip, public ::testing::WithParamInterface<Mpeg2Clip> {};

TEST_P(Mpeg2EncoderClips, SequenceHeaderMatchesProbe) {
  const Mpeg2Clip& c = GetParam();
  const std::string rate = std::to_string(c.bit_rate);
  const std::string path = make_clip(c.name, std::string("-f lavfi -i testsrc2=size=") + c.size +
                                                 ":rate=30000/1001 -t 0.2 -c:v mpeg2video -aspect " + c.aspect +
                                                 " -b:v " + rate + " -maxrate " + rate +
                                                 " -bufsize " + std::to_string(c.buffer_bits));
  ASSERT_FALSE(path.empty());
  const nlohmann::json video = stream_of_type(probe_streams(path), "video");
  ASSERT_EQ(video.at("codec_name"), "mpeg2video");

  const Bytes es = first_pes_payload(fixtures::read_file(path), stream_pid(video));
  const Bytes start_code = {0x00, 0x00, 0x01, 0xB3};
  const auto at = std::search(es.begin(), es.end(), start_code.begin(), start_code.end());
  ASSERT_NE(at, es.end());
  // Four start code bytes and eight header bytes must be present. ParseSequenceHeader gets a bare
  // pointer and no length, so this check has to come before the call.
  ASSERT_GE(es.end() - at, 12);
  const Bytes body(at + 4, at + 12);

  SequenceHeader header{};
  ASSERT_EQ(ParseSequenceHeader(header, body.data()), 0);
  EXPECT_EQ(header.horizontal, video.at("width").get<int>());
  EXPECT_EQ(header.vertical, video.at("height").get<int>());
  EXPECT_EQ(AspectRatioLabels[header.aspect_ratio_code], video.at("display_aspect_ratio").get<std::string>());
  // The label is rounded text, 29.97 for 30000/1001, so the comparison needs slack; 0.005 is still
  // narrow enough to tell 29.97 from 30. A forbidden or reserved label is not a number and makes
  // std::stod throw, which fails the test.
  EXPECT_NEAR(std::stod(FrameRateLabels[header.frame_rate_code]),
              parse_rate(video.at("r_frame_rate").get<std::string>()), 0.005);
  EXPECT_EQ(header.bit_rate_value * 400, c.bit_rate);
  EXPECT_EQ(header.vbv_buffer_bytes * 8, c.buffer_bits);
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, Mpeg2EncoderClips,
                         ::testing::Values(Mpeg2Clip{"sd_4_3", "720x480", "4:3", 6000000, 1835008},
                                           Mpeg2Clip{"hd_1440_16_9", "1440x1080", "16:9", 25000000, 9781248}),
                         [](const ::testing::TestParamInfo<Mpeg2Clip>& info) { return info.param.name; });

// ---- AAC ADTS ----

struct AacClip {
  const char* name;
  int sample_rate;
  int channels;
};

class AacEncoderClips : public EncoderClip, public ::testing::WithParamInterface<AacClip> {};

TEST_P(AacEncoderClips, AdtsFramesMatchProbe) {
  const AacClip& c = GetParam();
  const std::string path =
      make_clip(c.name, "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(c.sample_rate) +
                            " -t 0.2 -c:a aac -ac " + std::to_string(c.channels));
  ASSERT_FALSE(path.empty());
  const nlohmann::json audio = stream_of_type(probe_streams(path), "audio");
  ASSERT_EQ(audio.at("codec_name"), "aac");
  // ffprobe writes sample_rate as a JSON string but channels as a number, hence the two ways of
  // reading them.
  const int probed_rate = std::stoi(audio.at("sample_rate").get<std::string>());
  const int probed_channels = audio.at("channels").get<int>();

  // The frames of the first PES packet follow one another by their
  // frame_length and end with the payload.
  const Bytes es = first_pes_payload(fixtures::read_file(path), stream_pid(audio));
  size_t at = 0;
  int frames = 0;
  while (at < es.size()) {
    // Seven bytes are the shortest ADTS header, so this guards the reads that follow.
    ASSERT_GE(es.size() - at, 7u) << "cut frame at " << at;
    ASSERT_EQ(IsAdtsSync(es.data() + at), 0) << "no sync at " << at;
    AdtsHeader header{};
    ASSERT_EQ(ParseAdtsHeader(es.data() + at, header), 0);
    EXPECT_EQ(static_cast<int>(header.sampling_frequency), probed_rate);
    // Configurations 1 to 6 equal the channel count, but 7 stands for eight channels.
    EXPECT_EQ(header.channel_configuration == 7 ? 8 : static_cast<int>(header.channel_configuration), probed_channels);
    // The two-bit profile field holds the audio object type less one, and LC is type 2.
    if (audio.value("profile", "") == "LC") {
      EXPECT_EQ(header.profile, 1u);
    }
    // An AAC frame holds 1024 samples, so its rate is its bits times frames per second: 256 bytes
    // at 48000 Hz give 256 * 8 * 48000 / 1024 = 96000 bit/s. The product is formed in 64 bits and
    // the division drops any remainder.
    EXPECT_EQ(header.bitrate, static_cast<uint32_t>(uint64_t{header.frame_length} * 8 * probed_rate / 1024));
    // A length of 0 would keep the loop at the same byte forever, so this must stop the test
    // before the step forward.
    ASSERT_GT(header.frame_length, 7u);
    at += header.frame_length;
    ++frames;
  }
  // A last frame that claims more bytes than are left carries at past the end, which ends the loop
  // but fails here.
  EXPECT_EQ(at, es.size());
  // An empty payload would satisfy the check above without a single frame being read.
  EXPECT_GE(frames, 1);
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, AacEncoderClips,
                         ::testing::Values(AacClip{"stereo_48k", 48000, 2}, AacClip{"surround_51_48k", 48000, 6},
                                           AacClip{"stereo_44k1", 44100, 2}, AacClip{"mono_48k", 48000, 1}),
                         [](const ::testing::TestParamInfo<AacClip>& info) { return info.param.name; });

}  // namespace
}  // namespace korvane
