// frames_at_cut on files that hold no decodable picture: each gives ok ==
// false and a sentence for the user, never a crash (the sanitizer tree runs
// these too).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fixtures/pes_builder.h"
#include "fixtures/ts_builder.h"
#include "preview/cut_frames.h"

namespace korvane::preview_testing {
namespace {

using fixtures::Bytes;
using preview::CutFrames;
using preview::frames_at_cut;

Bytes random_bytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

// Packets with good sync bytes and headers but random PIDs and payloads.
Bytes random_packets(size_t count) {
  std::mt19937 generator(7);
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    fixtures::PacketSpec fields;
    fields.pid = static_cast<uint16_t>(generator() % 0x1FFF);
    fields.payload_unit_start = generator() % 4 == 0;
    fields.continuity_counter = static_cast<uint8_t>(i & 15);
    fixtures::append(out, fixtures::make_packet(fields, random_bytes(184, static_cast<uint32_t>(i))));
  }
  return out;
}

// A PAT and PMT declaring a video stream of `stream_type` on PID 0x100,
// then PES packets on it whose contents are random bytes.
Bytes declared_video_of_noise(uint8_t stream_type, size_t count) {
  Bytes out = fixtures::psi_packet(0, fixtures::pat_section(1, {{1, 0x1000}}));
  fixtures::append(out, fixtures::psi_packet(0x1000, fixtures::pmt_section(1, 0x100, {{stream_type, 0x100, {}}})));
  for (size_t i = 0; i < count; ++i) {
    const Bytes noise = random_bytes(184, static_cast<uint32_t>(1000 + i));
    if (i % 16 == 0) {
      fixtures::append(out, fixtures::pes_packet(0x100, fixtures::kVideoStreamId, noise));
    } else {
      fixtures::PacketSpec fields;
      fields.pid = 0x100;
      fields.continuity_counter = static_cast<uint8_t>(i & 15);
      fixtures::append(out, fixtures::make_packet(fields, noise));
    }
  }
  return out;
}

struct BadInput {
  const char* name;
  Bytes bytes;
  std::string at_start;    // the message for a cut at 0
  std::string mid_file;    // the message for a cut in the middle of the file
};

TEST(BadInput, GivesOkFalseAndASentence) {
  const std::string no_video = "The recording has no video stream.";
  const std::vector<BadInput> cases = {
      {"empty", {}, no_video, no_video},
      {"random bytes", random_bytes(1 << 20, 1), no_video, no_video},
      {"random packets", random_packets(4000), no_video, no_video},
      {"MPEG-2 video of noise", declared_video_of_noise(0x02, 4000),
       "No picture could be decoded at or after the cut.", "No picture could be decoded on either side of the cut."},
      {"H.264 video of noise", declared_video_of_noise(0x1B, 4000),
       "No picture could be decoded at or after the cut.", "No picture could be decoded on either side of the cut."},
  };
  fixtures::ScratchDir dir;
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("bad.ts", c.bytes);
    const uint64_t middle = c.bytes.size() / 2 / 188 * 188;
    for (const auto& [startpos, text] : {std::pair{uint64_t{0}, c.at_start}, std::pair{middle, c.mid_file}}) {
      SCOPED_TRACE("startpos " + std::to_string(startpos));
      const CutFrames frames = frames_at_cut(path, startpos, 0);
      EXPECT_FALSE(frames.ok);
      EXPECT_EQ(frames.message, text);
      EXPECT_TRUE(frames.before.rgb.empty());
      EXPECT_TRUE(frames.after.rgb.empty());
    }
  }
}

TEST(BadInput, UnopenablePathsAreNamedInTheMessage) {
  fixtures::ScratchDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.path() + "/absent.ts", "The recording could not be opened: No such file or directory."},
      // Without the "file:" prefix FFmpeg would read this name as a protocol.
      {"concat:" + dir.path() + "/absent.ts", "The recording could not be opened: No such file or directory."},
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    const CutFrames frames = frames_at_cut(path, 188 * 100, 0);
    EXPECT_FALSE(frames.ok);
    EXPECT_EQ(frames.message, text);
  }
}

}  // namespace
}  // namespace korvane::preview_testing
