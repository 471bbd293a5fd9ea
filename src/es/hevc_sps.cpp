/*
 * Finds an HEVC parameter set in raw bytes, reads the SPS as far as its bit depths and puts the
 * result into one line of text. FindHevcNal gives the offset of a NAL header, ParseHevcSps takes
 * the bytes from that header on, and describe_hevc_sps formats the structure it filled. The parser
 * and its profile helper share one RbspReader, so each field has to be read or skipped in coded
 * order, or the ones after it are misread. Overruns are asked about once, after the last field;
 * the picture size is worked out only after that and the range checks.
 */
#include <cstdio>

#include "es/hevc.h"
#include "es/rbsp_reader.h"

namespace korvane {
namespace {

// The largest value of the fields below that H.265 allows.
constexpr uint32_t kMaxSpsId = 15;
// 3 is 4:4:4. With larger values refused, the default case of chroma_name stands for 3 alone in a
// parsed SPS.
constexpr uint32_t kMaxChromaFormat = 3;
// Allows depths up to 8 + 8 = 16 bits.
constexpr uint32_t kMaxBitDepthMinus8 = 8;

// profile_tier_level(1, sps_max_sub_layers_minus1): the general profile and
// level are kept, the sub-layers' passed over.
void read_profile_tier_level(RbspReader& r, uint32_t max_sub_layers_minus1, HevcSps& sps) {
  sps.general_profile_space = static_cast<uint8_t>(r.u(2));  // general_profile_space
  sps.general_tier_flag = static_cast<uint8_t>(r.u(1));      // general_tier_flag
  sps.general_profile_idc = static_cast<uint8_t>(r.u(5));    // general_profile_idc
  // This skip and the three after it pass over 32 + 4 + 43 + 1 = 80 bits. With the 8 bits read
  // above they make the same 88-bit block that a sub-layer profile takes below.
  r.skip(32);  // general_profile_compatibility_flag[32]
  r.skip(4);   // general_progressive_source_flag .. general_frame_only_constraint_flag
  r.skip(43);  // the constraint flags and reserved bits
  r.skip(1);   // general_inbld_flag or general_reserved_zero_bit
  sps.general_level_idc = static_cast<uint8_t>(r.u(8));  // general_level_idc
  // The flags of all sub-layers are coded ahead of the data of any, so they are kept here for the
  // second loop. The caller refuses counts above 6, which keeps the index inside the arrays.
  bool profile_present[8] = {};
  bool level_present[8] = {};
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    profile_present[i] = r.flag();  // sub_layer_profile_present_flag[i]
    level_present[i] = r.flag();    // sub_layer_level_present_flag[i]
  }
  if (max_sub_layers_minus1 > 0) {
    // Fills the flag pairs up to eight: with 2 sub-layers, 2 pairs of flags and 6 reserved pairs
    // make 16 bits. Without sub-layers neither flags nor padding are coded.
    for (uint32_t i = max_sub_layers_minus1; i < 8; ++i) r.skip(2);  // reserved_zero_2bits[i]
  }
  for (uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    // sub_layer_profile_space .. sub_layer_inbld_flag: 2 + 1 + 5 + 32 + 4 + 43 + 1 bits.
    if (profile_present[i]) r.skip(88);
    if (level_present[i]) r.skip(8);  // sub_layer_level_idc[i]
  }
}

// SubWidthC and SubHeightC (H.265 Table 6-1); 1 where there is no chroma
// array or its planes are coded apart.
uint32_t sub_width(const HevcSps& s) {
  // 4:2:0 and 4:2:2 both halve the chroma width, but only 4:2:0 halves the height, hence the
  // shorter test in sub_height.
  return s.separate_colour_plane_flag == 0 && (s.chroma_format_idc == 1 || s.chroma_format_idc == 2) ? 2 : 1;
}
uint32_t sub_height(const HevcSps& s) {
  return s.separate_colour_plane_flag == 0 && s.chroma_format_idc == 1 ? 2 : 1;
}

// Null for a number without a name here; describe_hevc_sps then prints the number itself.
const char* profile_name(uint8_t general_profile_idc) {
  switch (general_profile_idc) {
    case 1: return "Main";
    case 2: return "Main 10";
    case 3: return "Main Still Picture";
    case 4: return "Rext";
    case 5: return "High Throughput";
    case 9: return "Screen Content";
    default: return nullptr;
  }
}

const char* chroma_name(uint32_t chroma_format_idc) {
  switch (chroma_format_idc) {
    case 0: return "4:0:0";
    case 1: return "4:2:0";
    case 2: return "4:2:2";
    default: return "4:4:4";
  }
}

}  // namespace

// The structure is reset first, so fields not coded stay 0. After a result other than ok it may
// hold some of the fields read, but width and height are still 0.
HevcSpsStatus ParseHevcSps(std::span<const uint8_t> nal, HevcSps& sps) {
  sps = HevcSps{};
  if (nal.size() < 2) return HevcSpsStatus::truncated;
  // forbidden_zero_bit, nal_unit_type, nuh_layer_id, nuh_temporal_id_plus1.
  if ((nal[0] & 0x80) != 0 || ((nal[0] >> 1) & 0x3F) != kHevcNalSps) return HevcSpsStatus::invalid;
  RbspReader r(nal.subspan(2));
  r.skip(4);                                       // sps_video_parameter_set_id
  const uint32_t max_sub_layers_minus1 = r.u(3);  // sps_max_sub_layers_minus1
  // Three bits can hold 7, which the standard does not allow.
  if (max_sub_layers_minus1 > 6) return HevcSpsStatus::invalid;
  r.skip(1);  // sps_temporal_id_nesting_flag
  read_profile_tier_level(r, max_sub_layers_minus1, sps);
  const uint32_t sps_seq_parameter_set_id = r.ue();  // sps_seq_parameter_set_id
  sps.chroma_format_idc = r.ue();                    // chroma_format_idc
  // The flag is coded for 4:4:4 only; reading it for other formats would shift every later field
  // by one bit.
  if (sps.chroma_format_idc == 3) sps.separate_colour_plane_flag = static_cast<uint8_t>(r.u(1));  // separate_colour_plane_flag
  sps.pic_width_in_luma_samples = r.ue();   // pic_width_in_luma_samples
  sps.pic_height_in_luma_samples = r.ue();  // pic_height_in_luma_samples
  if (r.flag()) {                           // conformance_window_flag
    sps.conf_win_left_offset = r.ue();      // conf_win_left_offset
    sps.conf_win_right_offset = r.ue();     // conf_win_right_offset
    sps.conf_win_top_offset = r.ue();       // conf_win_top_offset
    sps.conf_win_bottom_offset = r.ue();    // conf_win_bottom_offset
  }
  sps.bit_depth_luma_minus8 = r.ue();    // bit_depth_luma_minus8
  sps.bit_depth_chroma_minus8 = r.ue();  // bit_depth_chroma_minus8
  // Asked before the range checks, so that an SPS cut short is reported as truncated even when the
  // values read would also be out of range.
  if (r.failed()) return HevcSpsStatus::truncated;

  if (sps_seq_parameter_set_id > kMaxSpsId || sps.chroma_format_idc > kMaxChromaFormat ||
      sps.bit_depth_luma_minus8 > kMaxBitDepthMinus8 || sps.bit_depth_chroma_minus8 > kMaxBitDepthMinus8) {
    return HevcSpsStatus::invalid;
  }
  // The window must leave a picture: offsets in chroma units, 64-bit so that
  // no offset wraps.
  const uint64_t cut_x = uint64_t{sub_width(sps)} * (uint64_t{sps.conf_win_left_offset} + sps.conf_win_right_offset);
  // Example: 1088 coded lines in 4:2:0 with a bottom offset of 4 give a cut of 2 × (0 + 4) = 8, so
  // the height is 1080.
  const uint64_t cut_y = uint64_t{sub_height(sps)} * (uint64_t{sps.conf_win_top_offset} + sps.conf_win_bottom_offset);
  // A cut smaller than the size keeps the subtractions below from wrapping, and the INT32_MAX
  // bound lets the results fit the signed fields.
  if (sps.pic_width_in_luma_samples == 0 || sps.pic_height_in_luma_samples == 0 ||
      sps.pic_width_in_luma_samples > INT32_MAX || sps.pic_height_in_luma_samples > INT32_MAX ||
      cut_x >= sps.pic_width_in_luma_samples || cut_y >= sps.pic_height_in_luma_samples) {
    return HevcSpsStatus::invalid;
  }
  sps.width = static_cast<int32_t>(sps.pic_width_in_luma_samples - cut_x);
  sps.height = static_cast<int32_t>(sps.pic_height_in_luma_samples - cut_y);
  return HevcSpsStatus::ok;
}

size_t FindHevcNal(std::span<const uint8_t> bytes, uint8_t type) {
  // Five bytes are the start code and the two header bytes. The sum stays on the left because
  // size() - 5 would wrap for shorter input. A hit returns at least 3, which leaves 0 free to mean
  // none; an SPS header starting with 0x42 matches, as 0x42 >> 1 is 33.
  for (size_t i = 0; i + 5 <= bytes.size(); ++i) {
    if (bytes[i] != 0x00 || bytes[i + 1] != 0x00 || bytes[i + 2] != 0x01) continue;
    // forbidden_zero_bit 0, nal_unit_type in bits 6..1 of the first header byte.
    if ((bytes[i + 3] & 0x80) == 0 && ((bytes[i + 3] >> 1) & 0x3F) == type) return i + 3;
  }
  return 0;
}

std::string describe_hevc_sps(const HevcSps& sps) {
  char profile[32];
  if (const char* name = profile_name(sps.general_profile_idc)) {
    std::snprintf(profile, sizeof profile, "%s", name);
  } else {
    std::snprintf(profile, sizeof profile, "UnknownProfile(%d)", sps.general_profile_idc);
  }
  // general_level_idc is 30 times the level: 93 is 3.1, 120 is 4.
  char level[24];
  const int idc = sps.general_level_idc;
  if (idc % 30 == 0) {
    std::snprintf(level, sizeof level, "%d", idc / 30);
  } else if (idc % 3 == 0) {
    // The remainder counts tenths of a level in steps of 3: 186 gives 186 / 30 = 6 and 6 / 3 = 2,
    // so "6.2".
    std::snprintf(level, sizeof level, "%d.%d", idc / 30, idc % 30 / 3);
  } else {
    // Reached when the number is no multiple of 3, such as 100, and so no whole tenth of a level.
    std::snprintf(level, sizeof level, "UnknownLevel(%d)", idc);
  }
  char line[160];
  std::snprintf(line, sizeof line, "HEVC_H.265 %dx%d %s@%s%s %s %dbit", sps.width, sps.height, profile, level,
                sps.general_tier_flag ? " High" : "", chroma_name(sps.chroma_format_idc),
                static_cast<int>(sps.bit_depth_luma_minus8 + 8));
  return line;
}

}  // namespace korvane
