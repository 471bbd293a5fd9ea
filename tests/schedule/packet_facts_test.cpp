// Which packets are entry points of the followed video stream, by its type.
#include <gtest/gtest.h>

#include "fixtures/bit_writer.h"
#include "fixtures/es_builder.h"
#include "fixtures/hevc_builder.h"
#include "fixtures/pes_builder.h"
#include "schedule/packet_facts.h"

namespace korvane {
namespace {

using fixtures::Bytes;

// Wraps codec headers in single PES packets and checks what entry_point_time returns for each
// pairing of packet and stream type. The packets are built first, then a table joins each with a
// stream type and an expected result, kPts or nothing. A time is expected only where headers and
// stream type agree.
constexpr uint16_t kPid = 0x0100;
constexpr uint64_t kPts = 900000;
constexpr uint64_t kDts = 897000;

// PTS and DTS differ, so a row expecting kPts also shows that the DTS was not returned in its
// place.
Bytes video_packet(const Bytes& es, bool with_dts = true) {
  fixtures::PesTimes times;
  times.pts = kPts;
  if (with_dts) times.dts = kDts;
  return fixtures::pes_packet(kPid, fixtures::kVideoStreamId, es, times);
}

Bytes hevc_nal_packet(uint8_t type) {
  return video_packet(fixtures::annexb(fixtures::hevc_nal(type, Bytes{0x01, 0x80})));
}

TEST(EntryPointTime, ByStreamType) {
  fixtures::SequenceHeaderFields sequence;
  // One profile byte and the trailing bits are the whole SPS, yet its H.264 row expects a time, so
  // detection must not depend on later SPS fields.
  fixtures::BitWriter sps;
  sps.u(8, 100);  // profile_idc
  sps.trailing_bits();
  const Bytes mpeg2 = video_packet(fixtures::sequence_header(sequence));
  const Bytes h264 = video_packet(fixtures::annexb(fixtures::nal_unit(3, 7, sps.bytes())));
  const Bytes hevc_sets = video_packet(fixtures::hevc_parameter_sets(fixtures::HevcSpsFields{}));
  // A copy keeps hevc_sets intact for its own rows. Only one header bit differs, so the missing
  // time is due to that bit alone.
  Bytes no_start = hevc_sets;
  no_start[1] &= 0xBF;  // payload_unit_start_indicator cleared
  struct Case {
    const char* name;
    Bytes packet;
    uint8_t stream_type;
    std::optional<uint64_t> time;
  };
  const Case cases[] = {
      {"MPEG-2 sequence header", mpeg2, 0x02, kPts},
      {"H.264 SPS", h264, 0x1B, kPts},
      {"HEVC VPS, SPS and PPS", hevc_sets, 0x24, kPts},
      {"HEVC VPS alone", hevc_nal_packet(32), 0x24, kPts},
      {"HEVC SPS alone", hevc_nal_packet(33), 0x24, kPts},
      {"HEVC PPS alone", hevc_nal_packet(34), 0x24, std::nullopt},
      {"HEVC slice", hevc_nal_packet(19), 0x24, std::nullopt},
      {"HEVC SPS without DTS", video_packet(fixtures::hevc_parameter_sets(fixtures::HevcSpsFields{}), false), 0x24,
       kPts},
      {"HEVC parameter sets on an H.264 stream", hevc_sets, 0x1B, std::nullopt},
      {"H.264 SPS on an HEVC stream", h264, 0x24, std::nullopt},
      {"HEVC without a payload start", no_start, 0x24, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_point_time(c.packet, c.stream_type), c.time) << c.name;
}

}  // namespace
}  // namespace korvane
