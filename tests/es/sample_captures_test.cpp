// The inspectors on real captures published by other projects, checked
// against what ffprobe reports for the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <span>
#include <string>

#include "es/avc.h"
#include "es/hevc.h"
#include "es/mpeg2_video.h"
#include "fixtures/ts_builder.h"
#include "media_tools.h"

namespace korvane {
namespace {

using fixtures::Bytes;

// codec_name is ffprobe's spelling: it is checked against the probe result and also chooses the
// parser in the test.
struct Sample {
  const char* file;
  const char* codec_name;
};
void PrintTo(const Sample& s, std::ostream* os) { *os << s.file; }

class SampleCaptures : public ::testing::TestWithParam<Sample> {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so the body can rely on the tools
    // being there.
    if (!test_support::media_tools_available()) GTEST_SKIP() << "ffprobe not installed; captures not probed";
  }
};

// Walks the video packets until one yields a complete header, then compares the size with
// ffprobe's. If none does, width and height stay 0 and the comparisons fail.
TEST_P(SampleCaptures, FirstWholeHeaderMatchesProbe) {
  const Sample& s = GetParam();
  const std::string path = std::string(KORVANE_SAMPLES_DIR) + "/" + s.file;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "capture not present: " << path;
  const nlohmann::json video = test_support::stream_of_type(test_support::probe_streams(path), "video");
  ASSERT_EQ(video.at("codec_name"), s.codec_name);
  const Bytes file = fixtures::read_file(path);
  // Every capture here starts with a sync byte.
  ASSERT_EQ(file.at(0), 0x47);
  const auto packets = test_support::packets_of_pid(file, test_support::stream_pid(video));

  int width = 0;
  int height = 0;
  std::string description;
  for (const uint8_t* packet : packets) {
    if (std::string(s.codec_name) == "hevc") {
      // Only packets with payload_unit_start_indicator set, where a PES packet begins, are
      // searched for an HEVC SPS.
      if ((packet[1] & 0x40) == 0) continue;
      // The 184 bytes behind the 4-byte packet header; an adaptation field, if present, is
      // searched along with the payload.
      const std::span<const uint8_t> bytes(packet + 4, 184);
      const size_t at = FindHevcNal(bytes, kHevcNalSps);
      HevcSps sps;
      // 0 means no SPS in this packet. One that does not parse, such as an SPS cut by the packet's
      // end, is passed over for a later one.
      if (at == 0 || ParseHevcSps(bytes.subspan(at), sps) != HevcSpsStatus::ok) continue;
      width = sps.width;
      height = sps.height;
      description = describe_hevc_sps(sps);
    } else if (std::string(s.codec_name) == "h264") {
      // An SPS cut by its packet's end is read as far as it goes; look on
      // for one that lies whole in its packet.
      const uint32_t fpos = AVC_FindSPS(packet, 188);
      if (fpos == 0) continue;
      AvcSps sps{};
      AvcParseState state{};
      // fpos counts from 1. With fpos 50 the SPS starts at index 49 and 189 - 50 = 139 bytes
      // remain in the packet.
      AVC_ParseSPS(packet + fpos - 1, 189 - fpos, sps, state);
      if (state.overbuf != 0) continue;
      width = sps.width;
      height = sps.height;
    } else {
      const uint8_t code[] = {0x00, 0x00, 0x01, 0xB3};
      // Gives packet + 188 when the code is absent, which leaves 0 bytes and fails the length
      // check below.
      const uint8_t* at = std::search(packet + 4, packet + 188, code, code + 4);
      // 4 bytes of start code and the 8 bytes of the header's fixed part must lie within the
      // packet, or the parser would read past it.
      if (packet + 188 - at < 12) continue;
      SequenceHeader header{};
      ASSERT_EQ(ParseSequenceHeader(header, at + 4), 0);
      width = header.horizontal;
      height = header.vertical;
    }
    // Reached only with a complete header; the branches above use continue to move to the next
    // packet.
    break;
  }
  EXPECT_EQ(width, video.at("width").get<int>());
  EXPECT_EQ(height, video.at("height").get<int>());
  if (std::string(s.codec_name) == "hevc") {
    // ffprobe's level is general_level_idc, 30 times the level; its pixel
    // format names the chroma format and the bit depth.
    const int level = video.at("level").get<int>();
    // Level 123 gives 123 / 30 = 4 and 123 % 30 / 3 = 1, so "4.1"; 150 leaves no remainder and
    // gives "5".
    const std::string level_text =
        std::to_string(level / 30) + (level % 30 == 0 ? "" : "." + std::to_string(level % 30 / 3));
    const std::string pix_fmt = video.at("pix_fmt");
    // Matched as a prefix, since the bit depth may follow: yuv420p10le is 4:2:0 here and 10 bit
    // below. Formats matching no prefix count as 4:0:0.
    const std::string chroma = pix_fmt.rfind("yuv420p", 0) == 0   ? "4:2:0"
                               : pix_fmt.rfind("yuv422p", 0) == 0 ? "4:2:2"
                               : pix_fmt.rfind("yuv444p", 0) == 0 ? "4:4:4"
                                                                  : "4:0:0";
    const std::string depth = pix_fmt.find("10le") != std::string::npos   ? "10"
                              : pix_fmt.find("12le") != std::string::npos ? "12"
                                                                          : "8";
    // The expected text has no tier word, so a High tier capture would not match it.
    EXPECT_EQ(description, "HEVC_H.265 " + std::to_string(width) + "x" + std::to_string(height) + " " +
                               video.at("profile").get<std::string>() + "@" + level_text + " " + chroma + " " + depth +
                               "bit");
  }
}

INSTANTIATE_TEST_SUITE_P(Published, SampleCaptures,
                         ::testing::Values(Sample{"tsduck-test--test-138.1.ts", "h264"},
                                           Sample{"tsduck-test--test-135.seqwrap.ts", "h264"},
                                           Sample{"steinwurf-mts--test.ts", "h264"},
                                           Sample{"gstreamer--test_pcr_rollover.ts", "h264"},
                                           Sample{"shaka-player--main.ts", "h264"},
                                           Sample{"tsduck-test--test-139.ts", "mpeg2video"},
                                           Sample{"tsduck-test--test-025.ts", "mpeg2video"},
                                           Sample{"androidx-media--bbb_2500ms.ts", "mpeg2video"},
                                           Sample{"tsduck-test--test-100.1.ts", "hevc"},
                                           Sample{"tsduck-test--test-137.ts", "hevc"}),
                         [](const ::testing::TestParamInfo<Sample>& info) {
                           std::string name = info.param.file;
                           // Only the last extension goes: "tsduck-test--test-138.1.ts" ends up as
                           // "tsduck_test__test_138_1".
                           name = name.substr(0, name.rfind('.'));
                           // GoogleTest names allow no dots or dashes. The cast matters because
                           // isalnum is undefined for negative char values. Files differing only
                           // in punctuation would get the same name.
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

}  // namespace
}  // namespace korvane
