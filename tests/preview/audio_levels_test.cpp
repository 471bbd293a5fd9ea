// The main audio's loudness on recordings packed here from ADTS frames
// ffmpeg makes: one PES per frame as broadcasts send it, and a hostile
// stream whose audio PID starts one PES and never another. The sound
// measured is what the frames hold, up to the bytes a PES may gather
// (the sanitizer tree runs these too).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "breaks/audio_levels.h"
#include "fixtures/pes_builder.h"
#include "fixtures/ts_builder.h"
#include "tool_runs.h"

namespace korvane::preview_testing {
namespace {

using breaks::kPesPayloadLimit;
using fixtures::Bytes;

constexpr uint16_t kAudioPid = 0x101;
constexpr uint64_t kFirstPts = 90000;  // on the 10 ms grid
constexpr int kRate = 48000;

// The lengths of the ADTS frames in `adts`, from each header's frame_length.
std::vector<size_t> frame_lengths(const Bytes& adts) {
  std::vector<size_t> lengths;
  for (size_t at = 0; at + 7 <= adts.size();) {
    const size_t length = ((adts[at + 3] & 0x03u) << 11) | (adts[at + 4] << 3) | (adts[at + 5] >> 5);
    if (length < 7) break;
    lengths.push_back(length);
    at += length;
  }
  return lengths;
}

// `bytes` after `first` (a PES start) in packets of the audio PID without
// payload_unit_start, counting on from continuity counter `cc`.
void continue_pes(Bytes& out, const Bytes& bytes, size_t from, uint8_t& cc) {
  for (size_t at = from; at < bytes.size(); at += 184) {
    fixtures::PacketSpec fields;
    fields.pid = kAudioPid;
    fields.continuity_counter = cc++ & 15;
    // A last packet shorter than 184 bytes is filled by the adaptation field's stuffing.
    if (bytes.size() - at < 184) fields.adaptation_field_control = 3;
    fixtures::append(out, fixtures::make_packet(fields, Bytes(bytes.begin() + at, bytes.begin() + std::min(at + 184, bytes.size()))));
  }
}

Bytes one_pes_per_frame(const Bytes& adts, const std::vector<size_t>& lengths) {
  Bytes out;
  uint8_t cc = 0;
  size_t at = 0;
  for (size_t i = 0; i < lengths.size(); ++i) {
    const Bytes frame(adts.begin() + at, adts.begin() + at + lengths[i]);
    const uint64_t pts = kFirstPts + i * 1024 * 90000 / kRate;
    const Bytes header = fixtures::pes_header(fixtures::kAudioStreamId, fixtures::PesTimes{pts});
    Bytes pes = header;
    fixtures::append(pes, frame);
    const size_t first = std::min<size_t>(184, pes.size());
    fixtures::PacketSpec fields;
    fields.pid = kAudioPid;
    fields.payload_unit_start = true;
    fields.continuity_counter = cc++ & 15;
    if (first < 184) fields.adaptation_field_control = 3;
    fixtures::append(out, fixtures::make_packet(fields, Bytes(pes.begin(), pes.begin() + first)));
    continue_pes(out, pes, first, cc);
    at += lengths[i];
  }
  return out;
}

Bytes one_endless_pes(const Bytes& adts) {
  Bytes pes = fixtures::pes_header(fixtures::kAudioStreamId, fixtures::PesTimes{kFirstPts});
  fixtures::append(pes, adts);
  Bytes out;
  uint8_t cc = 0;
  fixtures::PacketSpec fields;
  fields.pid = kAudioPid;
  fields.payload_unit_start = true;
  fields.continuity_counter = cc++;
  fixtures::append(out, fixtures::make_packet(fields, Bytes(pes.begin(), pes.begin() + 184)));
  continue_pes(out, pes, 184, cc);
  return out;
}

// The 10 ms steps `frames` AAC frames of 1024 samples fill from kFirstPts.
size_t steps_of(size_t frames) { return (frames * 1024 * 100 + kRate - 1) / kRate; }

TEST(AudioLevels, APesIsGatheredUpToItsLimit) {
  if (!have_media_tools()) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup-deps.sh installs it)";
  fixtures::ScratchDir dir;
  const std::string aac = dir.path() + "/sound.aac";
  // 45 s of a tone: well over the bytes one PES may gather.
  const ToolRun made = run_tool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "sine=f=440:r=48000:d=45", "-c:a", "aac", "-b:a", "256k", "-f", "adts", aac});
  ASSERT_EQ(made.status, 0) << made.err;
  const Bytes adts = fixtures::read_file(aac);
  const std::vector<size_t> lengths = frame_lengths(adts);
  ASSERT_GT(adts.size(), kPesPayloadLimit);
  // The whole frames that lie within the limit.
  size_t within = 0;
  for (size_t bytes = 0; within < lengths.size() && bytes + lengths[within] <= kPesPayloadLimit; ++within) {
    bytes += lengths[within];
  }

  struct Case {
    const char* name;
    Bytes recording;
    size_t frames;  // measured
  };
  const Case cases[] = {
      {"one_pes_per_frame", one_pes_per_frame(adts, lengths), lengths.size()},
      {"one_endless_pes", one_endless_pes(adts), within},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelRequest request;
    request.path = dir.write(std::string(c.name) + ".ts", c.recording);
    request.end = c.recording.size();
    request.audio_pid = kAudioPid;
    request.video_pid = 0x100;
    const breaks::LevelResult measured = breaks::measure_levels(request);
    ASSERT_TRUE(measured.ok) << measured.error;
    EXPECT_EQ(measured.levels.first_pts, kFirstPts);
    // The decoder may hold back a frame at the end.
    EXPECT_LE(measured.levels.db.size(), steps_of(c.frames));
    EXPECT_GE(measured.levels.db.size(), steps_of(c.frames - 1));
    // A sine at 0.125 of full scale: its mean square about -21 dB.
    EXPECT_NEAR(measured.levels.db[measured.levels.db.size() / 2], -21.1, 1.0);
  }
}

}  // namespace
}  // namespace korvane::preview_testing
