// What one transport packet tells the schedule beside its PCR
// (ts/psi.h): an entry point of the followed video stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace korvane {

// For a packet that starts a PES packet and holds, within its payload, a
// sequence header start code 00 00 01 B3 (stream_type 0x01/0x02), an SPS
// NAL unit (nal_unit_type 7, stream_type 0x1B) or a VPS or SPS NAL unit
// (nal_unit_type 32 or 33, stream_type 0x24): the PES PTS, else its DTS.
// None for any other packet, and for one whose header carries neither
// timestamp (it cannot be placed on the clock).
std::optional<uint64_t> entry_point_time(std::span<const uint8_t> packet, uint8_t stream_type);

}  // namespace korvane
