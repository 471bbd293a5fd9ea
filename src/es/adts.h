// AAC ADTS header inspector.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

struct AdtsHeader {
  uint32_t id;                     // 1 MPEG-2 AAC, 0 MPEG-4 AAC
  uint32_t profile;                // 0..3
  uint32_t sampling_frequency;     // Hz; 0 for an index without a rate
  uint32_t channel_configuration;  // 0..7
  uint32_t frame_length;           // aac_frame_length, header included
  uint32_t bitrate;                // frame_length × 8 × rate / 1024
};

// 0 when p[0..1] hold the 12-bit syncword and layer 00, else 1.
int IsAdtsSync(const uint8_t* p);
// Reads p[1..5]. 0 when the sample rate is known, -1 when it is 0.
int ParseAdtsHeader(const uint8_t* p, AdtsHeader& header);
// "[%s-AAC %s] %dHz %s %.3fkbps %dByte"
std::string FormatAdtsLabel(const AdtsHeader& header);
// Long and short labels of a channel configuration, read as a signed byte.
std::string AdtsChannelLabel(int8_t value);
std::string ChannelShortLabel(int8_t value);

}  // namespace korvane
