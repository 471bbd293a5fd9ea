// MPEG-2 video sequence header inspector.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

struct SequenceHeader {
  int32_t horizontal;         // horizontal_size_value
  int32_t vertical;           // vertical_size_value
  uint8_t aspect_ratio_code;  // aspect_ratio_information
  uint8_t frame_rate_code;
  int32_t bit_rate_value;     // units of 400 bit/s
  int32_t vbv_buffer_bytes;   // vbv_buffer_size_value × 2048
};

extern const char* const AspectRatioLabels[16];
extern const char* const FrameRateLabels[16];

// `bytes`: the 8 bytes after 00 00 01 B3, left unchanged. 0 on success.
int ParseSequenceHeader(SequenceHeader& header, const uint8_t* bytes);
// "MPEG2 %dx%d %s %sfps %.3fkbps %dByte"
std::string describe_sequence_header(const SequenceHeader& header);

}  // namespace korvane
