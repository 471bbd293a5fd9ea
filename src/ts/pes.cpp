#include "ts/pes.h"

#include <algorithm>

#include "ts/psi.h"
#include "ts/ts_info.h"

namespace korvane {
namespace {

// stream_ids whose PES packets carry no optional header (Table 2-21's
// program_stream_map, padding_stream, private_stream_2, ECM, EMM,
// DSMCC_stream, ITU-T H.222.1 type E and program_stream_directory).
bool has_optional_header(uint8_t stream_id) {
  switch (stream_id) {
    case 0xBC: case 0xBE: case 0xBF: case 0xF0: case 0xF1: case 0xF2: case 0xF8: case 0xFF: return false;
    default: return true;
  }
}

}  // namespace

// '0010'/'0011'/'0001' prefix, then PTS[32..30], marker, PTS[29..15], marker, PTS[14..0], marker.
uint64_t read_pes_timestamp(const uint8_t* p) {
  return (uint64_t{p[0] & 0x0Eu} << 29) | (uint64_t{p[1]} << 22) | (uint64_t{p[2] & 0xFEu} << 14) |
         (uint64_t{p[3]} << 7) | (uint64_t{p[4]} >> 1);
}

PesTimestamps read_pes_timestamps(std::span<const uint8_t> packet) {
  PesTimestamps t;
  const PesTimestampPlaces places = find_pes_timestamps(packet);
  if (places.pts) t.pts = read_pes_timestamp(packet.data() + *places.pts);
  if (places.dts) t.dts = read_pes_timestamp(packet.data() + *places.dts);
  return t;
}

PesTimestampPlaces find_pes_timestamps(std::span<const uint8_t> packet) {
  PesTimestampPlaces t;
  const size_t size = std::min<size_t>(packet.size(), kTsPacketSize);
  const std::optional<size_t> payload = payload_offset(packet);
  if (!payload) return t;
  const size_t at = *payload;
  // packet_start_code_prefix, stream_id, PES_packet_length, then the two flag
  // bytes and PES_header_data_length.
  if (at + 9 > size) return t;
  const uint8_t* pes = packet.data() + at;
  if (pes[0] != 0x00 || pes[1] != 0x00 || pes[2] != 0x01) return t;
  if (!has_optional_header(pes[3])) return t;
  if ((pes[6] & 0xC0) != 0x80) return t;  // '10' marker of the optional header
  const uint8_t pts_dts_flags = pes[7] >> 6;
  const size_t header_data_length = pes[8];
  // The fields end with the header's data or the packet, whichever comes first.
  const size_t fields_end = std::min<size_t>(at + 9 + header_data_length, size);
  if ((pts_dts_flags & 0x2) && at + 9 + 5 <= fields_end) t.pts = at + 9;
  if (pts_dts_flags == 0x3 && at + 9 + 10 <= fields_end) t.dts = at + 14;
  return t;
}

}  // namespace korvane
