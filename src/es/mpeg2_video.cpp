/*
 * Unpacks the 8 bytes of an MPEG-2 sequence header and formats the result as one line. Each field
 * is peeked from the front of a working copy, which is then shifted left by that field's width, so
 * peek and shift widths must match and the order must follow the bitstream. The label tables turn
 * the two 4-bit codes into text.
 */
#include "es/mpeg2_video.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "es/byte_readers.h"

namespace korvane {

// Sixteen entries, one for each value a 4-bit code can take, so a masked index stays inside the
// table.
const char* const AspectRatioLabels[16] = {
    "forbidden(0)", "1:1",    "4:3",    "16:9",   "2.21:1", "0.8055", "0.8437", "0.8935",
    "0.9375",       "0.9815", "1.0255", "1.0695", "1.1250", "1.1575", "1.2015", "(15)"};

const char* const FrameRateLabels[16] = {
    "forbidden(0)", "23.976",      "24",          "25",          "29.97",       "30",
    "50",           "59.94",       "60",          "reserved(9)", "reserved(10)", "reserved(11)",
    "reserved(12)", "reserved(13)", "reserved(14)", "reserved(15)"};

int ParseSequenceHeader(SequenceHeader& header, const uint8_t* bytes) {
  // Taken apart on a copy: every shift rewrites the buffer.
  std::array<uint8_t, 8> w;
  std::memcpy(w.data(), bytes, w.size());
  const auto count = static_cast<uint32_t>(w.size());

  // Bytes 2D 01 E0 give 0x2D0 = 720 here and, after the 12-bit shift, 0x1E0 = 480 below.
  header.horizontal = static_cast<int32_t>(PeekBits16(w.data(), 12));  // horizontal_size_value
  if (ShiftLeftBits(w.data(), count, 12) != 0) return 1;
  header.vertical = static_cast<int32_t>(PeekBits16(w.data(), 12));  // vertical_size_value
  if (ShiftLeftBits(w.data(), count, 12) != 0) return 1;
  header.aspect_ratio_code = static_cast<uint8_t>(PeekBits8(w.data(), 4));  // aspect_ratio_information
  if (ShiftLeftBits(w.data(), count, 4) != 0) return 1;
  header.frame_rate_code = static_cast<uint8_t>(PeekBits8(w.data(), 4));  // frame_rate_code
  if (ShiftLeftBits(w.data(), count, 4) != 0) return 1;
  header.bit_rate_value = static_cast<int32_t>(PeekBits32(w.data(), 18));  // bit_rate_value
  if (ShiftLeftBits(w.data(), count, 18) != 0) return 1;
  // marker_bit: passed over without a check, as decoders in the field do.
  if (ShiftLeftBits(w.data(), count, 1) != 0) return 1;
  // A field value of 112 gives 229376 bytes.
  header.vbv_buffer_bytes = static_cast<int32_t>(PeekBits16(w.data(), 10)) * 2048;  // vbv_buffer_size_value
  return 0;
}

std::string describe_sequence_header(const SequenceHeader& header) {
  // Both codes come from 4-bit fields; the mask only guards hand-made records.
  char line[512];
  // A bit_rate_value of 15000 prints as 6000.000kbps.
  std::snprintf(line, sizeof line, "MPEG2 %dx%d %s %sfps %.3fkbps %dByte", header.horizontal, header.vertical,
                AspectRatioLabels[header.aspect_ratio_code & 0x0F], FrameRateLabels[header.frame_rate_code & 0x0F],
                header.bit_rate_value * 400 * 0.001, header.vbv_buffer_bytes);
  return line;
}

}  // namespace korvane
