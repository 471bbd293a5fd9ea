// Writes H.264 sequence parameter sets field by field for the SPS, VUI and
// HRD tests, and notes where each part begins.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fixtures/bit_writer.h"

namespace korvane::test_support {

struct HrdEntry {
  uint32_t bit_rate_value_minus1 = 0;
  uint32_t cpb_size_value_minus1 = 0;
  bool cbr_flag = false;
};

struct HrdLayout {
  uint32_t cpb_cnt_minus1 = 0;
  uint8_t bit_rate_scale = 0;
  uint8_t cpb_size_scale = 0;
  // One per SchedSelIdx as coded; need not match cpb_cnt_minus1 + 1.
  std::vector<HrdEntry> entries = {HrdEntry{}};
  uint8_t initial_cpb_removal_delay_length_minus1 = 23;
  uint8_t cpb_removal_delay_length_minus1 = 23;
  uint8_t dpb_output_delay_length_minus1 = 23;
  uint8_t time_offset_length = 24;
};

struct VuiLayout {
  bool aspect_ratio_info_present_flag = false;
  uint8_t aspect_ratio_idc = 0;
  uint16_t sar_width = 0;
  uint16_t sar_height = 0;
  bool overscan_info_present_flag = false;
  bool overscan_appropriate_flag = false;
  bool video_signal_type_present_flag = false;
  uint8_t video_format = 5;
  bool video_full_range_flag = false;
  bool colour_description_present_flag = false;
  uint8_t colour_primaries = 1;
  uint8_t transfer_characteristics = 1;
  uint8_t matrix_coefficients = 1;
  bool chroma_loc_info_present_flag = false;
  uint32_t chroma_sample_loc_type_top_field = 0;
  uint32_t chroma_sample_loc_type_bottom_field = 0;
  bool timing_info_present_flag = false;
  uint32_t num_units_in_tick = 0;
  uint32_t time_scale = 0;
  bool fixed_frame_rate_flag = false;
  std::optional<HrdLayout> nal_hrd;
  std::optional<HrdLayout> vcl_hrd;
  bool low_delay_hrd_flag = false;
  bool pic_struct_present_flag = false;
  bool bitstream_restriction_flag = false;
  bool motion_vectors_over_pic_boundaries_flag = true;
  uint32_t max_bytes_per_pic_denom = 2;
  uint32_t max_bits_per_mb_denom = 1;
  uint32_t log2_max_mv_length_horizontal = 16;
  uint32_t log2_max_mv_length_vertical = 16;
  uint32_t max_num_reorder_frames = 2;
  uint32_t max_dec_frame_buffering = 4;
};

struct SpsLayout {
  uint8_t profile_idc = 100;
  bool constraint_set0_flag = false;
  bool constraint_set1_flag = false;
  bool constraint_set2_flag = false;
  uint8_t level_idc = 40;
  uint32_t seq_parameter_set_id = 0;
  uint32_t chroma_format_idc = 1;           // written only for the profiles that carry it
  bool separate_colour_plane_flag = false;  // written only for chroma_format_idc 3
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  bool seq_scaling_matrix_present_flag = false;
  // With the flag set: list i is coded when scaling_lists[i] holds a value,
  // as exactly the delta_scale values given, so a list may end early on a
  // nextScale of 0 or hold fewer codes than a reader expects. Lists beyond
  // the vector, up to the 8 or 12 the chroma format calls for, are absent.
  std::vector<std::optional<std::vector<int32_t>>> scaling_lists;
  uint32_t log2_max_frame_num_minus4 = 0;
  uint32_t pic_order_cnt_type = 0;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 2;
  bool delta_pic_order_always_zero_flag = false;
  int32_t offset_for_non_ref_pic = 0;
  int32_t offset_for_top_to_bottom_field = 0;
  std::vector<int32_t> offset_for_ref_frame;
  uint32_t max_num_ref_frames = 1;
  bool gaps_in_frame_num_value_allowed_flag = false;
  uint32_t pic_width_in_mbs_minus1 = 119;
  uint32_t pic_height_in_map_units_minus1 = 67;
  bool frame_mbs_only_flag = true;
  bool mb_adaptive_frame_field_flag = false;
  bool direct_8x8_inference_flag = true;
  bool frame_cropping_flag = true;
  uint32_t frame_crop_left_offset = 0;
  uint32_t frame_crop_right_offset = 0;
  uint32_t frame_crop_top_offset = 0;
  uint32_t frame_crop_bottom_offset = 4;
  std::optional<VuiLayout> vui;
};

// Bit positions inside what was written, counted from the writer's start.
struct HrdMarks {
  size_t start = 0;
  size_t end = 0;
};

struct VuiMarks {
  size_t start = 0;
  std::optional<HrdMarks> nal_hrd;
  std::optional<HrdMarks> vcl_hrd;
  size_t end = 0;
};

struct SpsMarks {
  size_t scaling_matrix_end = 0;  // after the last scaling list; 0 without a matrix
  std::optional<VuiMarks> vui;
  size_t end = 0;  // after the last field, before rbsp_trailing_bits
};

// A VUI whose only content is timing info with fixed_frame_rate_flag set.
VuiLayout timing_vui(uint32_t num_units_in_tick, uint32_t time_scale);

// `size` delta_scale codes stepping up and back down by `step`: nextScale
// alternates between 8 + step and 8 and never reaches 0, so all are read.
std::vector<int32_t> up_and_down(size_t size, int32_t step);

// A layout changed by `change`, for tables of cases.
SpsLayout with(SpsLayout s, void (*change)(SpsLayout&));

HrdMarks write_hrd(fixtures::BitWriter& w, const HrdLayout& hrd);
VuiMarks write_vui(fixtures::BitWriter& w, const VuiLayout& vui);
// seq_parameter_set_data() without the NAL header and without trailing bits.
SpsMarks write_sps(fixtures::BitWriter& w, const SpsLayout& sps);

// The whole SPS NAL unit (header 0x67, RBSP with trailing bits, emulation
// prevention), and the marks counted in bits of the NAL unit without
// emulation-prevention bytes, which is how the reader counts.
struct SpsNal {
  std::vector<uint8_t> bytes;
  SpsMarks marks;
};
SpsNal sps_nal(const SpsLayout& sps);

}  // namespace korvane::test_support
