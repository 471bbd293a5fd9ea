#include <cmath>
#include <cstdio>
#include <string>

#include "es/avc.h"
#include "es/avc_cursor.h"
#include "es/avc_labels.h"
#include "es/nal_text.h"
#include "ts/trace.h"

namespace korvane {
namespace {

constexpr uint8_t kNalTypeSps = 7;

bool is_start_code(const uint8_t* p) { return p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x01; }

// What the walk keeps of the SPS fields, in the widths the result is built from.
struct SpsFields {
  uint8_t profile_idc = 0;
  uint8_t level_idc = 0;
  uint8_t bit_depth_luma_minus8 = 0;
  uint16_t pic_width_in_mbs_minus1 = 0;
  uint16_t pic_height_in_map_units_minus1 = 0;
  uint8_t frame_mbs_only_flag = 0;
  // Inferred as 4:2:0 when the profile carries no chroma fields.
  uint8_t chroma_format_idc = 1;
  uint8_t separate_colour_plane_flag = 0;
  uint8_t frame_crop_left_offset = 0;
  uint8_t frame_crop_right_offset = 0;
  uint8_t frame_crop_top_offset = 0;
  uint8_t frame_crop_bottom_offset = 0;
  uint8_t vui_parameters_present_flag = 0;
  AvcVui vui{};
};

// The profiles whose SPS carries chroma_format_idc and the bit depths: every
// profile_idc from 100 on, and the three below it that code them too.
bool has_chroma_fields(uint8_t profile_idc) {
  return profile_idc >= 100 || profile_idc == 44 || profile_idc == 83 || profile_idc == 86;
}

void fill_result(const SpsFields& f, AvcSps& result) {
  // Crop offsets count chroma samples: SubWidthC and SubHeightC of the
  // chroma format, luma samples where the picture has no chroma array
  // (monochrome, or colour planes coded apart); a field picture doubles the
  // vertical unit.
  const int32_t chroma_array_type = f.separate_colour_plane_flag == 1 ? 0 : f.chroma_format_idc;
  const int32_t sub_width_c = chroma_array_type == 1 || chroma_array_type == 2 ? 2 : 1;
  const int32_t sub_height_c = chroma_array_type == 1 ? 2 : 1;
  const int32_t crop_unit_x = sub_width_c;
  const int32_t crop_unit_y = sub_height_c * (2 - int32_t{f.frame_mbs_only_flag});
  result.width = 16 * (int32_t{f.pic_width_in_mbs_minus1} + 1) - crop_unit_x * int32_t{f.frame_crop_left_offset} -
                 crop_unit_x * int32_t{f.frame_crop_right_offset};
  result.height = (2 - int32_t{f.frame_mbs_only_flag}) * 16 * (int32_t{f.pic_height_in_map_units_minus1} + 1) -
                  crop_unit_y * f.frame_crop_top_offset - crop_unit_y * f.frame_crop_bottom_offset;
  result.bit_depth = static_cast<uint8_t>(f.bit_depth_luma_minus8 + 8);
  std::snprintf(result.codec, sizeof result.codec, "%s", "AVC/H.264");
  AVC_ProfileLevelLabel(result.profile_level, sizeof result.profile_level, f.profile_idc, f.level_idc);

  const AvcVui& vui = f.vui;
  if (f.vui_parameters_present_flag == 0 || vui.aspect_ratio_info_present_flag == 0) {
    AVC_AspectLabel(result.aspect, 0);
  } else if (vui.aspect_ratio_idc == 255) {  // Extended_SAR
    std::snprintf(result.aspect, sizeof result.aspect, "%d:%d", vui.sar_width, vui.sar_height);
  } else {
    AVC_AspectLabel(result.aspect, vui.aspect_ratio_idc);
  }
  if (f.vui_parameters_present_flag == 0) return;

  if (vui.timing_info_present_flag == 1) {
    // A tick is one field period, so a frame takes two of them. Without a
    // tick length there is no rate to tell.
    result.frame_rate = vui.num_units_in_tick == 0
                            ? 0.0
                            : static_cast<double>(vui.time_scale) / static_cast<double>(vui.num_units_in_tick) * 0.5;
    result.fixed_frame_rate_flag = vui.fixed_frame_rate_flag;
  }
  if (vui.nal_hrd_parameters_present_flag == 1) {
    const uint32_t value = vui.nal_hrd.bit_rate_value_minus1 + 1;  // wraps as the 32-bit field does
    result.bit_rate = std::ldexp(static_cast<double>(value), vui.nal_hrd.bit_rate_scale + 6);
    result.cbr_flag = vui.nal_hrd.cbr_flag;
  }
}

}  // namespace

uint32_t AVC_FindSPS(const uint8_t* packet, uint32_t count) {
  if (count < 4) return 0;
  for (uint32_t i = 0; i < count - 4; ++i) {
    if (is_start_code(packet + i) && (packet[i + 3] & 0x1F) == kNalTypeSps) return i + 4;
  }
  return 0;
}

void AVC_ParseSPS(const uint8_t* nal, uint32_t length, AvcSps& result, AvcParseState& state) {
  state.spslength = 8 * length;
  // Zero-filled so that the spelled bits end in a terminator for the trace.
  std::string chars(static_cast<size_t>(length) * 8, '\0');
  const BitText text{chars.data(), spell_nal_unit(nal, length, chars.data())};
  if (trace_enabled()) trace("%s\n", chars.c_str());

  SpsFields f;
  BitCursor c{text, 8};  // forbidden_zero_bit, nal_ref_idc and nal_unit_type are passed over
  const auto past_end = [&] {
    trace("%d %d\n", static_cast<int>(c.pos), static_cast<int>(state.spslength));
    // The spelled bits leave out the emulation prevention bytes, so they may
    // end before spslength: a field read past them is read past the end too.
    if (c.pos <= state.spslength && c.pos <= text.length) return false;
    state.lastpos = c.pos;
    state.overbuf = 1;
    return true;
  };

  // The fields up to level_idc have no bound test: a short text reads zeros
  // there, and the test after seq_parameter_set_id catches it.
  f.profile_idc = static_cast<uint8_t>(c.u(8));  // profile_idc
  trace("profile_idc %d\n", f.profile_idc);
  const uint32_t constraint_set0_flag = c.u(1);  // constraint_set0_flag
  const uint32_t constraint_set1_flag = c.u(1);  // constraint_set1_flag
  const uint32_t constraint_set2_flag = c.u(1);  // constraint_set2_flag
  trace("constraint_set0_flag %d\nconstraint_set1_flag %d\nconstraint_set2_flag %d\n",
        static_cast<int>(constraint_set0_flag), static_cast<int>(constraint_set1_flag),
        static_cast<int>(constraint_set2_flag));
  c.skip(5);  // constraint_set3_flag to constraint_set5_flag, reserved_zero_2bits
  f.level_idc = static_cast<uint8_t>(c.u(8));  // level_idc
  trace("level_idc %d\n", f.level_idc);

  const uint32_t seq_parameter_set_id = c.ue();  // seq_parameter_set_id
  trace("seq_parameter_set_id=%d\n", static_cast<int>(seq_parameter_set_id));
  if (past_end()) return;

  if (has_chroma_fields(f.profile_idc)) {
    const uint32_t chroma_format_idc = c.ue();  // chroma_format_idc
    trace("chroma_format_idc=%d\n", static_cast<int>(chroma_format_idc));
    if (past_end()) return;
    f.chroma_format_idc = static_cast<uint8_t>(chroma_format_idc);
    if (chroma_format_idc == 3) f.separate_colour_plane_flag = static_cast<uint8_t>(c.u(1));  // separate_colour_plane_flag

    f.bit_depth_luma_minus8 = static_cast<uint8_t>(c.ue());  // bit_depth_luma_minus8
    trace("bit_depth_luma_minus8=%d\n", f.bit_depth_luma_minus8);
    if (past_end()) return;
    c.ue();  // bit_depth_chroma_minus8
    if (past_end()) return;
    c.skip(1);  // qpprime_y_zero_transform_bypass_flag

    const uint32_t seq_scaling_matrix_present_flag = c.u(1);  // seq_scaling_matrix_present_flag
    trace("seq_scaling_matrix_present_flag %d\n", static_cast<int>(seq_scaling_matrix_present_flag));
    if (seq_scaling_matrix_present_flag == 1) {
      // The weights are not kept, but how many bits the lists take depends on
      // what they hold, so each is walked to find where the next field starts.
      // 4:4:4 adds intra and inter 8x8 lists for Cb and for Cr.
      const uint32_t list_count = chroma_format_idc != 3 ? 8 : 12;
      for (uint32_t i = 0; i < list_count; ++i) {
        const uint32_t seq_scaling_list_present_flag = c.u(1);  // seq_scaling_list_present_flag[i]
        trace("seq_scaling_list_present_flag[%d] %d\n", static_cast<int>(i),
              static_cast<int>(seq_scaling_list_present_flag));
        // An absent list codes nothing: the decoder falls back to a default
        // or an earlier list.
        if (seq_scaling_list_present_flag == 0) continue;

        // scaling_list(): six 4x4 lists, then the 8x8 ones.
        const uint32_t size_of_scaling_list = i < 6 ? 16 : 64;
        uint32_t last_scale = 8;
        uint32_t next_scale = 8;
        // A nextScale of 0 repeats lastScale to the end of the list, with no
        // more delta_scale coded.
        for (uint32_t j = 0; j < size_of_scaling_list && next_scale != 0; ++j) {
          const int32_t delta_scale = c.se();  // delta_scale
          if (past_end()) return;
          // Unsigned arithmetic wraps at 2^32, a multiple of 256, so the
          // remainder is right for any delta_scale a damaged SPS holds.
          next_scale = (last_scale + static_cast<uint32_t>(delta_scale) + 256) % 256;
          if (next_scale != 0) last_scale = next_scale;
        }
      }
    }
  }

  c.ue();  // log2_max_frame_num_minus4
  if (past_end()) return;

  const uint32_t pic_order_cnt_type = c.ue();  // pic_order_cnt_type
  trace("pic_order_cnt_type=%d\n", static_cast<int>(pic_order_cnt_type));
  if (past_end()) return;
  if (pic_order_cnt_type == 0) {
    c.ue();  // log2_max_pic_order_cnt_lsb_minus4
    if (past_end()) return;
  } else if (pic_order_cnt_type == 1) {
    c.skip(1);  // delta_pic_order_always_zero_flag
    c.se();     // offset_for_non_ref_pic
    c.se();     // offset_for_top_to_bottom_field
    const uint32_t num_ref_frames_in_pic_order_cnt_cycle = c.ue();  // num_ref_frames_in_pic_order_cnt_cycle
    if (past_end()) return;
    // Every code read moves the position on, so leaving once it has passed
    // the end bounds the loop by the bits handed in, not by the count.
    for (uint32_t i = 0; i < num_ref_frames_in_pic_order_cnt_cycle && c.pos <= state.spslength; ++i) {
      c.se();  // offset_for_ref_frame[i]
    }
  }

  const uint32_t num_ref_frames = c.ue();  // max_num_ref_frames
  trace("num_ref_frames=%d\n", static_cast<int>(num_ref_frames));
  if (past_end()) return;
  c.skip(1);  // gaps_in_frame_num_value_allowed_flag

  f.pic_width_in_mbs_minus1 = static_cast<uint16_t>(c.ue());  // pic_width_in_mbs_minus1
  trace("pic_width_in_mbs_minus1=%d\n", f.pic_width_in_mbs_minus1);
  if (past_end()) return;
  f.pic_height_in_map_units_minus1 = static_cast<uint16_t>(c.ue());  // pic_height_in_map_units_minus1
  trace("pic_height_in_map_units_minus1=%d\n", f.pic_height_in_map_units_minus1);
  if (past_end()) return;

  f.frame_mbs_only_flag = static_cast<uint8_t>(c.u(1));  // frame_mbs_only_flag
  trace("frame_mbs_only_flag %d\n", f.frame_mbs_only_flag);
  if (f.frame_mbs_only_flag == 0) {
    const uint32_t mb_adaptive_frame_field_flag = c.u(1);  // mb_adaptive_frame_field_flag
    trace("mb_adaptive_frame_field_flag %d\n", static_cast<int>(mb_adaptive_frame_field_flag));
  }
  const uint32_t direct_8x8_inference_flag = c.u(1);  // direct_8x8_inference_flag
  trace("direct_8x8_inference_flag %d\n", static_cast<int>(direct_8x8_inference_flag));

  const uint32_t frame_cropping_flag = c.u(1);  // frame_cropping_flag
  trace("frame_cropping_flag %d\n", static_cast<int>(frame_cropping_flag));
  if (frame_cropping_flag == 1) {
    f.frame_crop_left_offset = static_cast<uint8_t>(c.ue());  // frame_crop_left_offset
    if (past_end()) return;
    f.frame_crop_right_offset = static_cast<uint8_t>(c.ue());  // frame_crop_right_offset
    if (past_end()) return;
    f.frame_crop_top_offset = static_cast<uint8_t>(c.ue());  // frame_crop_top_offset
    if (past_end()) return;
    f.frame_crop_bottom_offset = static_cast<uint8_t>(c.ue());  // frame_crop_bottom_offset
    trace("frame_crop %d %d %d %d\n", f.frame_crop_left_offset, f.frame_crop_right_offset, f.frame_crop_top_offset,
          f.frame_crop_bottom_offset);
    if (past_end()) return;
  }

  f.vui_parameters_present_flag = static_cast<uint8_t>(c.u(1));  // vui_parameters_present_flag
  trace("vui_parameters_present_flag %d\n", f.vui_parameters_present_flag);
  if (f.vui_parameters_present_flag == 1) {
    // An overrun inside the VUI only sets overbuf: what it read before stays
    // good, and the result is filled all the same.
    state.before_vui = c.pos;
    trace("VUI呼び出し前(binpos) before_vui %d\n", static_cast<int>(state.before_vui));
    c.pos += AVC_ParseSPS_VUI(text + c.pos, f.vui, state);  // vui_parameters()
    trace("VUI呼び出し後 binpos=%d %d\n", static_cast<int>(c.pos), static_cast<int>(state.spslength));
  }

  state.lastpos = c.pos;
  fill_result(f, result);
}

std::string describe_avc_sps(const AvcSps& sps) {
  // The precision keeps a record without a terminator inside its own fields.
  char line[512];
  std::snprintf(line, sizeof line, "AVC_H.264 %dx%d %.32s %.32s %.3ffps %.3fkbps", sps.width, sps.height, sps.aspect,
                sps.profile_level, sps.frame_rate, sps.bit_rate * 0.001);
  return line;
}

}  // namespace korvane
