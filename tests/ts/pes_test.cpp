// read_pes_timestamps on packets built field by field: where the PES header
// lies, which stream_ids carry the optional header, and what a field cut by
// the packet's end or by PES_header_data_length gives.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "fixtures/pes_builder.h"
#include "fixtures/ts_builder.h"
#include "ts/pes.h"

namespace korvane {
namespace {

using fixtures::Bytes;
using fixtures::PesTimes;

constexpr uint16_t kPid = 0x0100;
constexpr uint64_t kMax = (uint64_t{1} << 33) - 1;
// Bits set in each of the three parts (32..30, 29..15, 14..0) and next to
// every marker, so that a part read one bit off shows.
constexpr uint64_t kPts = 0x1'A5A5'3C3Cu;
constexpr uint64_t kDts = 0x0'5A5A'C3C3u;

const Bytes kPicture{0x00, 0x00, 0x01, 0x00, 0x00, 0x0F};

Bytes video(const PesTimes& times, uint8_t adaptation = 0) {
  return fixtures::pes_packet(kPid, fixtures::kVideoStreamId, kPicture, times, adaptation);
}

// A packet whose payload is `pes` as given, for headers the builder does not make.
Bytes raw(const Bytes& pes) { return fixtures::raw_start_packet(kPid, pes); }

struct TimestampCase {
  const char* name;
  std::function<Bytes()> packet;
  std::optional<uint64_t> pts;
  std::optional<uint64_t> dts;
  size_t length = 188;  // bytes of the packet handed over
};
void PrintTo(const TimestampCase& c, std::ostream* os) { *os << c.name; }

class ReadPesTimestamps : public ::testing::TestWithParam<TimestampCase> {};

TEST_P(ReadPesTimestamps, FieldsThatLieWholeInThePacket) {
  const TimestampCase& c = GetParam();
  const Bytes packet = c.packet();
  ASSERT_EQ(packet.size(), 188u);
  const PesTimestamps t = read_pes_timestamps(std::span<const uint8_t>(packet).first(c.length));
  EXPECT_EQ(t.pts, c.pts);
  EXPECT_EQ(t.dts, c.dts);
  // The stream is placed by its DTS, by its PTS when it has none.
  EXPECT_EQ(decoding_time(t), c.dts ? c.dts : c.pts);
}

// A header built with PTS and DTS, then byte `index` of it overwritten.
Bytes edited(size_t index, uint8_t value) {
  Bytes pes = fixtures::pes_header(fixtures::kVideoStreamId, {kPts, kDts});
  pes.at(index) = value;
  return raw(pes);
}

// A header with PTS and DTS on `stream_id`.
Bytes on_stream(uint8_t stream_id) { return raw(fixtures::pes_header(stream_id, {kPts, kDts})); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPesTimestamps,
    ::testing::Values(
        TimestampCase{"PtsOnly", [] { return video({kPts}); }, kPts, std::nullopt},
        TimestampCase{"PtsAndDts", [] { return video({kPts, kDts}); }, kPts, kDts},
        TimestampCase{"NoTimestamps", [] { return video({}); }, std::nullopt, std::nullopt},
        TimestampCase{"AllOnesAndZero", [] { return video({kMax, 0}); }, kMax, 0},
        // The marker bits are no part of the value, whichever way they are set.
        TimestampCase{"MarkersClearedAroundAllOnes", [] { return video({kMax, kMax, false}); }, kMax, kMax},
        TimestampCase{"MarkersSetAroundZero", [] { return video({0, 0, true}); }, 0, 0},
        TimestampCase{"MarkersClearedMixedValues", [] { return video({kPts, kDts, false}); }, kPts, kDts},
        // An adaptation field moves the PES header along.
        TimestampCase{"AfterAdaptationField", [] { return video({kPts, kDts}, 20); }, kPts, kDts},
        TimestampCase{"AfterOneByteAdaptationField", [] { return video({kPts}, 1); }, kPts, std::nullopt},
        // The header cut by the packet's end: 183 - adaptation bytes of it fit.
        TimestampCase{"PtsEndsAtThePacketEnd", [] { return video({kPts}, 169); }, kPts, std::nullopt},
        TimestampCase{"PtsCutByOneByte", [] { return video({kPts}, 170); }, std::nullopt, std::nullopt},
        TimestampCase{"DtsEndsAtThePacketEnd", [] { return video({kPts, kDts}, 164); }, kPts, kDts},
        TimestampCase{"DtsCutByOneByte", [] { return video({kPts, kDts}, 165); }, kPts, std::nullopt},
        TimestampCase{"FlagsCut", [] { return video({kPts, kDts}, 176); }, std::nullopt, std::nullopt},
        TimestampCase{"AdaptationFieldFillsThePacket", [] { return video({kPts, kDts}, 183); }, std::nullopt,
                      std::nullopt},
        // The bytes handed over end early (a packet cut at the end of the file).
        TimestampCase{"WindowEndsInsidePts", [] { return video({kPts, kDts}); }, std::nullopt, std::nullopt, 17},
        TimestampCase{"WindowEndsAfterPts", [] { return video({kPts, kDts}); }, kPts, std::nullopt, 18},
        TimestampCase{"WindowEndsBeforeTheFlags", [] { return video({kPts}); }, std::nullopt, std::nullopt, 11},
        // PES_header_data_length too short for the fields the flags announce.
        TimestampCase{"HeaderDataLengthCoversPtsOnly", [] { return edited(8, 5); }, kPts, std::nullopt},
        TimestampCase{"HeaderDataLengthZero", [] { return edited(8, 0); }, std::nullopt, std::nullopt},
        // '01' is a forbidden PTS_DTS_flags value; '10' reads the PTS alone.
        TimestampCase{"ForbiddenFlags", [] { return edited(7, 0x40); }, std::nullopt, std::nullopt},
        TimestampCase{"FlagsSayPtsOnly", [] { return edited(7, 0x80); }, kPts, std::nullopt},
        // stream_ids whose PES packets have no optional header: what follows
        // PES_packet_length is data, however much it looks like flags.
        TimestampCase{"PaddingStream", [] { return on_stream(0xBE); }, std::nullopt, std::nullopt},
        TimestampCase{"PrivateStream2", [] { return on_stream(0xBF); }, std::nullopt, std::nullopt},
        TimestampCase{"ProgramStreamMap", [] { return on_stream(0xBC); }, std::nullopt, std::nullopt},
        TimestampCase{"Ecm", [] { return on_stream(0xF0); }, std::nullopt, std::nullopt},
        TimestampCase{"DsmCc", [] { return on_stream(0xF2); }, std::nullopt, std::nullopt},
        TimestampCase{"ProgramStreamDirectory", [] { return on_stream(0xFF); }, std::nullopt, std::nullopt},
        TimestampCase{"PrivateStream1HasTheHeader", [] { return on_stream(0xBD); }, kPts, kDts},
        TimestampCase{"AudioStreamHasTheHeader", [] { return on_stream(fixtures::kAudioStreamId); }, kPts, kDts},
        // Not a PES header with the optional fields.
        TimestampCase{"NoStartCodePrefix", [] { return edited(2, 0x02); }, std::nullopt, std::nullopt},
        TimestampCase{"NoOneZeroMarker", [] { return edited(6, 0x40); }, std::nullopt, std::nullopt},
        TimestampCase{"AdaptationFieldOnly",
                      [] {
                        fixtures::PacketSpec fields;
                        fields.pid = kPid;
                        fields.payload_unit_start = true;
                        fields.adaptation_field_control = 2;
                        // Stuffing that reads as a PES header with a PTS were it a payload.
                        const Bytes pes = fixtures::pes_header(0xE0, {kPts});
                        fields.adaptation = Bytes{0x00};
                        fixtures::append(fields.adaptation, pes);
                        return fixtures::make_packet(fields);
                      },
                      std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<TimestampCase>& info) { return std::string(info.param.name); });

TEST(ReadPesTimestampsBounds, ReadsNoMoreThanOnePacket) {
  // Two packets back to back: the first's PES header runs to its very end
  // with the PTS whole and the DTS cut; the DTS bytes that would follow sit
  // in the next packet and must not be taken.
  Bytes two = video({kPts, kDts}, 165);
  fixtures::append(two, fixtures::null_packet());
  two[188] = fixtures::pes_header(fixtures::kVideoStreamId, {kPts, kDts}).back();
  const PesTimestamps t = read_pes_timestamps(two);
  EXPECT_EQ(t.pts, kPts);
  EXPECT_EQ(t.dts, std::nullopt);
}

TEST(ReadPesTimestampsBounds, TooShortForAHeader) {
  const Bytes packet = video({kPts});
  for (size_t length : {0u, 3u, 4u, 12u}) {
    const PesTimestamps t = read_pes_timestamps(std::span<const uint8_t>(packet).first(length));
    EXPECT_EQ(t.pts, std::nullopt) << length;
  }
}

}  // namespace
}  // namespace korvane
