// HEVC (H.265) sequence parameter set inspector: the fields that give the
// picture size, the profile, tier and level, the chroma format and the bit
// depths (ITU-T H.265 7.3.2.2, 7.3.3).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvane {

inline constexpr uint8_t kHevcNalVps = 32;
inline constexpr uint8_t kHevcNalSps = 33;

struct HevcSps {
  uint8_t general_profile_space = 0;
  uint8_t general_tier_flag = 0;
  uint8_t general_profile_idc = 0;
  uint8_t general_level_idc = 0;  // 30 × the level
  uint32_t chroma_format_idc = 0;
  uint8_t separate_colour_plane_flag = 0;
  uint32_t pic_width_in_luma_samples = 0;
  uint32_t pic_height_in_luma_samples = 0;
  uint32_t conf_win_left_offset = 0;
  uint32_t conf_win_right_offset = 0;
  uint32_t conf_win_top_offset = 0;
  uint32_t conf_win_bottom_offset = 0;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  // The picture inside the conformance window.
  int32_t width = 0;
  int32_t height = 0;
};

enum class HevcSpsStatus {
  ok,
  truncated,  // the fields run past the bytes handed in
  invalid,    // not an SPS, or a value no SPS may hold
};

// `nal`: an SPS NAL unit from its two-byte header on, up to at most the end
// of the bytes at hand (what follows the fields read is not looked at).
HevcSpsStatus ParseHevcSps(std::span<const uint8_t> nal, HevcSps& sps);

// Offset of the header of the first NAL unit of type `type` whose start code
// 00 00 01 begins in `bytes`, with its two header bytes inside them; none: 0.
size_t FindHevcNal(std::span<const uint8_t> bytes, uint8_t type);

// "HEVC_H.265 %dx%d %s@%s %s %dbit": size, profile@level (" High" after the
// level for the high tier), chroma format, luma bit depth.
std::string describe_hevc_sps(const HevcSps& sps);

}  // namespace korvane
