// The three header probes of the stream scan. Each looks at one packet that
// starts a PES packet: `window` holds the packet from its sync byte up to the
// end of the bytes read into its chunk. A search window that would reach past
// `window` finds nothing, so the last packet of a chunk or of the file is
// searched only as far as bytes were read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "es/adts.h"
#include "es/avc.h"
#include "es/hevc.h"
#include "es/mpeg2_video.h"

namespace korvane {

// Laid over the first four header bytes it keeps everything but the three
// bits of channel_configuration, so a stream's later headers are recognised
// across a change of channel layout.
inline constexpr std::array<uint8_t, 4> kAdtsCompareMask = {0xFF, 0xFF, 0xFE, 0x3F};

// The first ADTS header seen on an AAC stream, masked; later headers on that
// stream must match it.
struct AdtsPattern {
  std::array<uint8_t, 4> bytes{};
  bool known = false;
};

// The ADTS header that follows an MPEG audio PES start in the packet, decoded.
// `pattern` is the stream's own and is fixed by the first sync word found.
// `pos` only labels the trace line.
std::optional<AdtsHeader> probe_aac(std::span<const uint8_t> window, AdtsPattern& pattern, uint64_t pos);

// The first MPEG-2 sequence header whose start code lies at packet offsets 4
// to 180, decoded.
std::optional<SequenceHeader> probe_mpeg2(std::span<const uint8_t> window);

// The first H.264 sequence parameter set that starts in the packet's own
// 188 bytes, read as far as the packet goes (an early stop leaves zeros).
std::optional<AvcSps> probe_h264(std::span<const uint8_t> window);

// The first HEVC sequence parameter set whose NAL header lies in the
// packet's own 188 bytes, read as far as the packet goes; none when it does
// not decode there.
std::optional<HevcSps> probe_hevc(std::span<const uint8_t> window);

}  // namespace korvane
