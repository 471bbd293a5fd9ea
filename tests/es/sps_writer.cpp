/*
 * Turns a layout struct into the bits of an H.264 SPS, writing the fields in syntax order and
 * noting the bit positions where its parts begin or end. sps_nal makes a whole NAL unit: it passes
 * one BitWriter down through write_sps, write_vui and write_hrd, so all marks count from the same
 * origin, the first bit of the NAL header. They count bits before emulation prevention. The small
 * helpers at the top build layouts for tests. Field values are written as given, so a layout can
 * also describe an SPS that breaks the standard.
 */
#include "sps_writer.h"

#include <stdexcept>

#include "fixtures/es_builder.h"

namespace korvane::test_support {

using fixtures::BitWriter;

// The frame rate is time_scale / (2 × num_units_in_tick), as a tick lasts one field: 1001 and
// 60000 give 29.97, 1 and 50 give 25.
VuiLayout timing_vui(uint32_t num_units_in_tick, uint32_t time_scale) {
  VuiLayout v;
  v.timing_info_present_flag = true;
  v.num_units_in_tick = num_units_in_tick;
  v.time_scale = time_scale;
  v.fixed_frame_rate_flag = true;
  return v;
}

// Deltas for a scaling list coded to its last entry. Scales start at 8, so a step of 3 gives 11,
// 8, 11, 8 and so on. A step of -8 would reach 0 at once and end the list early, leaving the other
// codes to be read as later fields.
std::vector<int32_t> up_and_down(size_t size, int32_t step) {
  std::vector<int32_t> deltas;
  for (size_t j = 0; j < size; ++j) deltas.push_back(j % 2 == 0 ? step : -step);
  return deltas;
}

// Takes the layout by value, so the caller's copy stays as it was. A plain function pointer
// accepts only lambdas without captures.
SpsLayout with(SpsLayout s, void (*change)(SpsLayout&)) {
  change(s);
  return s;
}

HrdMarks write_hrd(BitWriter& w, const HrdLayout& hrd) {
  // The end is not known yet; it is filled in after the last field.
  HrdMarks marks{w.bit_count(), 0};
  // Written from its own field, not from the number of entries. The two must agree, 1 for two
  // entries, or a reader takes the wrong number of entries and misreads what follows.
  w.ue(hrd.cpb_cnt_minus1);   // cpb_cnt_minus1
  w.u(4, hrd.bit_rate_scale);  // bit_rate_scale
  w.u(4, hrd.cpb_size_scale);  // cpb_size_scale
  for (const HrdEntry& e : hrd.entries) {
    w.ue(e.bit_rate_value_minus1);  // bit_rate_value_minus1[SchedSelIdx]
    w.ue(e.cpb_size_value_minus1);  // cpb_size_value_minus1[SchedSelIdx]
    w.flag(e.cbr_flag);             // cbr_flag[SchedSelIdx]
  }
  // This field and the next three are 5 bits wide, so they hold 0 to 31.
  w.u(5, hrd.initial_cpb_removal_delay_length_minus1);  // initial_cpb_removal_delay_length_minus1
  w.u(5, hrd.cpb_removal_delay_length_minus1);          // cpb_removal_delay_length_minus1
  w.u(5, hrd.dpb_output_delay_length_minus1);           // dpb_output_delay_length_minus1
  w.u(5, hrd.time_offset_length);                       // time_offset_length
  marks.end = w.bit_count();
  return marks;
}

VuiMarks write_vui(BitWriter& w, const VuiLayout& v) {
  // Taken before the first flag, so the start mark is the position of
  // aspect_ratio_info_present_flag.
  VuiMarks marks{w.bit_count(), {}, {}, 0};
  w.flag(v.aspect_ratio_info_present_flag);  // aspect_ratio_info_present_flag
  if (v.aspect_ratio_info_present_flag) {
    w.u(8, v.aspect_ratio_idc);  // aspect_ratio_idc
    // 255 is Extended_SAR, the one value followed by an explicit width and height.
    if (v.aspect_ratio_idc == 255) {
      w.u(16, v.sar_width);   // sar_width
      w.u(16, v.sar_height);  // sar_height
    }
  }
  w.flag(v.overscan_info_present_flag);  // overscan_info_present_flag
  if (v.overscan_info_present_flag) w.flag(v.overscan_appropriate_flag);  // overscan_appropriate_flag
  w.flag(v.video_signal_type_present_flag);  // video_signal_type_present_flag
  if (v.video_signal_type_present_flag) {
    w.u(3, v.video_format);                     // video_format
    w.flag(v.video_full_range_flag);            // video_full_range_flag
    w.flag(v.colour_description_present_flag);  // colour_description_present_flag
    if (v.colour_description_present_flag) {
      w.u(8, v.colour_primaries);          // colour_primaries
      w.u(8, v.transfer_characteristics);  // transfer_characteristics
      w.u(8, v.matrix_coefficients);       // matrix_coefficients
    }
  }
  w.flag(v.chroma_loc_info_present_flag);  // chroma_loc_info_present_flag
  if (v.chroma_loc_info_present_flag) {
    w.ue(v.chroma_sample_loc_type_top_field);     // chroma_sample_loc_type_top_field
    w.ue(v.chroma_sample_loc_type_bottom_field);  // chroma_sample_loc_type_bottom_field
  }
  w.flag(v.timing_info_present_flag);  // timing_info_present_flag
  if (v.timing_info_present_flag) {
    w.u(32, v.num_units_in_tick);      // num_units_in_tick
    w.u(32, v.time_scale);             // time_scale
    w.flag(v.fixed_frame_rate_flag);  // fixed_frame_rate_flag
  }
  // Presence comes from the optional itself, so the flag and the structure behind it cannot
  // disagree.
  w.flag(v.nal_hrd.has_value());  // nal_hrd_parameters_present_flag
  // Without this HRD its marks keep their default values.
  if (v.nal_hrd) marks.nal_hrd = write_hrd(w, *v.nal_hrd);  // hrd_parameters()
  w.flag(v.vcl_hrd.has_value());  // vcl_hrd_parameters_present_flag
  if (v.vcl_hrd) marks.vcl_hrd = write_hrd(w, *v.vcl_hrd);  // hrd_parameters()
  // Coded once, even when both HRDs are present, and left out when neither is.
  if (v.nal_hrd || v.vcl_hrd) w.flag(v.low_delay_hrd_flag);  // low_delay_hrd_flag
  w.flag(v.pic_struct_present_flag);     // pic_struct_present_flag
  w.flag(v.bitstream_restriction_flag);  // bitstream_restriction_flag
  if (v.bitstream_restriction_flag) {
    w.flag(v.motion_vectors_over_pic_boundaries_flag);  // motion_vectors_over_pic_boundaries_flag
    w.ue(v.max_bytes_per_pic_denom);                    // max_bytes_per_pic_denom
    w.ue(v.max_bits_per_mb_denom);                      // max_bits_per_mb_denom
    w.ue(v.log2_max_mv_length_horizontal);              // log2_max_mv_length_horizontal
    w.ue(v.log2_max_mv_length_vertical);                // log2_max_mv_length_vertical
    w.ue(v.max_num_reorder_frames);                     // max_num_reorder_frames
    w.ue(v.max_dec_frame_buffering);                    // max_dec_frame_buffering
  }
  marks.end = w.bit_count();
  return marks;
}

// The profile_idc values whose SPS codes chroma_format_idc and the bit
// depths: 100 and above, 44, 83 and 86.
bool carries_chroma_fields(uint32_t profile_idc) {
  // Profiles 66, 77 and 88 give false, and their SPS goes straight from the id to
  // log2_max_frame_num_minus4.
  return profile_idc >= 100 || profile_idc == 44 || profile_idc == 83 || profile_idc == 86;
}

SpsMarks write_sps(BitWriter& w, const SpsLayout& s) {
  SpsMarks marks;
  w.u(8, s.profile_idc);           // profile_idc
  w.flag(s.constraint_set0_flag);  // constraint_set0_flag
  w.flag(s.constraint_set1_flag);  // constraint_set1_flag
  w.flag(s.constraint_set2_flag);  // constraint_set2_flag
  w.u(5, 0);                       // constraint_set3..5_flag, reserved_zero_2bits
  w.u(8, s.level_idc);             // level_idc
  w.ue(s.seq_parameter_set_id);    // seq_parameter_set_id
  // For other profiles the layout's chroma format, bit depths and scaling lists are silently left
  // out; a reader then assumes 4:2:0 with 8 bits.
  if (carries_chroma_fields(s.profile_idc)) {
    w.ue(s.chroma_format_idc);                                          // chroma_format_idc
    if (s.chroma_format_idc == 3) w.flag(s.separate_colour_plane_flag);  // separate_colour_plane_flag
    w.ue(s.bit_depth_luma_minus8);                                      // bit_depth_luma_minus8
    w.ue(s.bit_depth_chroma_minus8);                                    // bit_depth_chroma_minus8
    w.flag(false);                                                      // qpprime_y_zero_transform_bypass_flag
    w.flag(s.seq_scaling_matrix_present_flag);                          // seq_scaling_matrix_present_flag
    if (s.seq_scaling_matrix_present_flag) {
      // Six 4x4 lists come first, then two 8x8 lists, or six in 4:4:4, where Cb and Cr have 8x8
      // lists of their own.
      const size_t list_count = s.chroma_format_idc != 3 ? 8 : 12;
      // Thrown rather than dropping lists unnoticed. The writer already holds the fields before
      // this point, so it is of no use after the exception.
      if (s.scaling_lists.size() > list_count) throw std::invalid_argument("write_sps: more scaling lists than coded");
      for (size_t i = 0; i < list_count; ++i) {
        // A layout may give fewer lists than are coded; the rest get a flag of 0. An empty vector
        // of lists thus writes eight or twelve zero flags.
        const bool present = i < s.scaling_lists.size() && s.scaling_lists[i].has_value();
        w.flag(present);  // seq_scaling_list_present_flag[i]
        if (present) {
          // No count or end code is written, so the deltas must either fill the list, 16 or 64 of
          // them, or end with one that brings the scale to 0. For example 5 and -13 give 8 + 5 =
          // 13, then 0.
          for (int32_t delta : *s.scaling_lists[i]) w.se(delta);  // delta_scale
        }
      }
      // Set only when a matrix was written.
      marks.scaling_matrix_end = w.bit_count();
    }
  }
  w.ue(s.log2_max_frame_num_minus4);  // log2_max_frame_num_minus4
  w.ue(s.pic_order_cnt_type);         // pic_order_cnt_type
  if (s.pic_order_cnt_type == 0) {
    // Type 2 has no fields of its own, so it matches neither branch.
    w.ue(s.log2_max_pic_order_cnt_lsb_minus4);  // log2_max_pic_order_cnt_lsb_minus4
  } else if (s.pic_order_cnt_type == 1) {
    w.flag(s.delta_pic_order_always_zero_flag);   // delta_pic_order_always_zero_flag
    w.se(s.offset_for_non_ref_pic);               // offset_for_non_ref_pic
    w.se(s.offset_for_top_to_bottom_field);       // offset_for_top_to_bottom_field
    // The count is taken from the vector, so it always fits the offsets that follow.
    w.ue(s.offset_for_ref_frame.size());          // num_ref_frames_in_pic_order_cnt_cycle
    for (int32_t offset : s.offset_for_ref_frame) w.se(offset);  // offset_for_ref_frame[i]
  }
  w.ue(s.max_num_ref_frames);                      // max_num_ref_frames
  w.flag(s.gaps_in_frame_num_value_allowed_flag);  // gaps_in_frame_num_value_allowed_flag
  w.ue(s.pic_width_in_mbs_minus1);                 // pic_width_in_mbs_minus1
  w.ue(s.pic_height_in_map_units_minus1);          // pic_height_in_map_units_minus1
  w.flag(s.frame_mbs_only_flag);                   // frame_mbs_only_flag
  // Coded only when field coding is allowed; with frame_mbs_only_flag set the layout's value is
  // ignored.
  if (!s.frame_mbs_only_flag) w.flag(s.mb_adaptive_frame_field_flag);  // mb_adaptive_frame_field_flag
  w.flag(s.direct_8x8_inference_flag);  // direct_8x8_inference_flag
  w.flag(s.frame_cropping_flag);        // frame_cropping_flag
  if (s.frame_cropping_flag) {
    // Offsets count crop units, not samples: in 4:2:0 with frame macroblocks only, a bottom offset
    // of 4 removes 8 lines.
    w.ue(s.frame_crop_left_offset);    // frame_crop_left_offset
    w.ue(s.frame_crop_right_offset);   // frame_crop_right_offset
    w.ue(s.frame_crop_top_offset);     // frame_crop_top_offset
    w.ue(s.frame_crop_bottom_offset);  // frame_crop_bottom_offset
  }
  w.flag(s.vui.has_value());  // vui_parameters_present_flag
  if (s.vui) marks.vui = write_vui(w, *s.vui);  // vui_parameters()
  // Taken before any trailing bits, so in an SPS from sps_nal this is the position of
  // rbsp_stop_one_bit.
  marks.end = w.bit_count();
  return marks;
}

SpsNal sps_nal(const SpsLayout& sps) {
  BitWriter w;
  // The header byte goes in first so that the marks count it: profile_idc starts at bit 8.
  w.u(8, 0x67);  // forbidden_zero_bit, nal_ref_idc 3, nal_unit_type 7
  SpsNal out;
  out.marks = write_sps(w, sps);
  // Comes after write_sps has returned its marks, so the stop bit and alignment zeros lie beyond
  // marks.end.
  w.trailing_bits();  // rbsp_trailing_bits()
  std::vector<uint8_t> rbsp = w.bytes();
  rbsp.erase(rbsp.begin());  // the header byte takes no emulation prevention
  // The header is made again here from nal_ref_idc 3 and type 7, which is why the written byte had
  // to be taken off first. Emulation prevention bytes can shift later fields, so a mark is not
  // always an offset into these bytes.
  out.bytes = fixtures::nal_unit(3, 7, rbsp);
  return out;
}

}  // namespace korvane::test_support
