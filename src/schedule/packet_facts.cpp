/*
 * Tests one transport packet for a timestamped start of a decodable picture sequence. The cheap
 * header checks come first, then a byte scan of the payload, and the PES timestamps are read only
 * for a packet that passed both.
 */
#include "schedule/packet_facts.h"

#include "ts/pes.h"
#include "ts/psi.h"
#include "ts/ts_info.h"

namespace korvane {
namespace {

bool holds_start(std::span<const uint8_t> payload, uint8_t stream_type) {
  const bool mpeg2 = stream_type == 0x01 || stream_type == 0x02;
  const bool h264 = stream_type == 0x1B;
  const bool hevc = stream_type == 0x24;
  // The start code and the byte after it must both lie in this payload. The bound is added to i
  // rather than taken from the unsigned size, so a payload under four bytes skips the loop instead
  // of wrapping.
  for (size_t i = 0; i + 4 <= payload.size(); ++i) {
    if (payload[i] != 0x00 || payload[i + 1] != 0x00 || payload[i + 2] != 0x01) continue;
    const uint8_t next = payload[i + 3];
    if (mpeg2 && next == 0xB3) return true;
    // forbidden_zero_bit 0, nal_ref_idc any, nal_unit_type 7.
    if (h264 && (next & 0x9F) == 0x07) return true;
    // forbidden_zero_bit 0, nal_unit_type 32 (VPS) or 33 (SPS).
    if (hevc && (next & 0x80) == 0 && ((next >> 1) == 32 || (next >> 1) == 33)) return true;
  }
  return false;
}

}  // namespace

std::optional<uint64_t> entry_point_time(std::span<const uint8_t> packet, uint8_t stream_type) {
  if (packet.size() < kTsPacketSize) return std::nullopt;
  const bool payload_unit_start_indicator = packet[1] & 0x40;
  if (!payload_unit_start_indicator) return std::nullopt;
  const std::optional<size_t> at = payload_offset(packet);
  if (!at) return std::nullopt;
  if (!holds_start(packet.subspan(*at, kTsPacketSize - *at), stream_type)) return std::nullopt;
  const PesTimestamps t = read_pes_timestamps(packet.first(kTsPacketSize));
  return t.pts ? t.pts : t.dts;
}

}  // namespace korvane
