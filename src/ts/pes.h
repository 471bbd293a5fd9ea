// The timestamps of a PES packet header that starts in a transport packet
// (ISO/IEC 13818-1, 2.4.3.6 and 2.4.3.7).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace korvane {

// 33-bit timestamps in units of 90 kHz.
struct PesTimestamps {
  std::optional<uint64_t> pts;
  std::optional<uint64_t> dts;
};

// `packet` runs from the sync byte of a transport packet whose
// payload_unit_start_indicator is set; at most 188 bytes of it are read.
// A field that does not lie whole within the packet is absent.
PesTimestamps read_pes_timestamps(std::span<const uint8_t> packet);

// Where the PTS and DTS fields of that header start in the packet (byte
// offsets from the sync byte), for the same fields read_pes_timestamps reads.
struct PesTimestampPlaces {
  std::optional<size_t> pts;
  std::optional<size_t> dts;
};
PesTimestampPlaces find_pes_timestamps(std::span<const uint8_t> packet);

// The 33-bit value of the 5-byte PTS or DTS field at `field`.
uint64_t read_pes_timestamp(const uint8_t* field);

// The timestamp a PES start is placed by: its DTS, or its PTS when it
// carries no DTS.
inline std::optional<uint64_t> decoding_time(const PesTimestamps& t) { return t.dts ? t.dts : t.pts; }

}  // namespace korvane
