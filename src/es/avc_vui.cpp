/*
 * Walks the VUI part of an H.264 SPS, spelled one character per bit, in bitstream order, storing
 * some values in AvcVui and AvcHrd and reading the rest just to get past them. The VUI walk hands
 * its remaining text to the HRD walk for each parameter set flagged as present, then advances by
 * the count that comes back. Both share AvcParseState: its start marks turn local positions into
 * positions within the SPS, which are tested against spslength. An overrun sets overbuf and ends
 * the walk, so callers learn of it from overbuf, not from the returned count.
 */
#include <algorithm>

#include "es/avc.h"
#include "es/avc_cursor.h"
#include "ts/trace.h"

namespace korvane {
namespace {

// A BitText is a view that need not end in a terminator, so the precision stops the print at its
// length.
void trace_text(const char* label, BitText text) {
  if (trace_enabled()) trace("%s%.*s\n", label, static_cast<int>(text.length), text.chars);
}

}  // namespace

// Returns the characters consumed from text, overrun included. before_vui and spslength must be
// set before the call. Fields the walk does not reach, or whose presence flag is 0, keep what the
// caller put in them.
uint32_t AVC_ParseSPS_VUI(BitText text, AvcVui& vui, AvcParseState& state) {
  trace_text("AVC_ParseSPS_VUI=", text);
  BitCursor c{text, 0};
  const auto past_end = [&] {
    trace("%d %d\n", static_cast<int>(state.before_vui + c.pos), static_cast<int>(state.spslength));
    // Landing exactly on the end passes: with before_vui 100 and spslength 180, position 80 is
    // accepted, while 81 gives 181 and sets overbuf.
    if (state.before_vui + c.pos <= state.spslength) return false;
    state.overbuf = 1;
    return true;
  };

  vui.aspect_ratio_info_present_flag = static_cast<uint8_t>(c.u(1));  // aspect_ratio_info_present_flag
  trace("aspect_ratio_info_present_flag %d\n", vui.aspect_ratio_info_present_flag);
  if (vui.aspect_ratio_info_present_flag == 1) {
    vui.aspect_ratio_idc = static_cast<uint8_t>(c.u(8));  // aspect_ratio_idc
    trace("aspect_ratio_idc %d\n", vui.aspect_ratio_idc);
    if (past_end()) return c.pos;
    // Two explicit 16-bit sizes follow code 255 alone; for other codes they are absent and
    // sar_width and sar_height stay untouched.
    if (vui.aspect_ratio_idc == 255) {  // Extended_SAR
      vui.sar_width = static_cast<uint16_t>(c.u(16));  // sar_width
      if (past_end()) return c.pos;
      vui.sar_height = static_cast<uint16_t>(c.u(16));  // sar_height
      trace("sar %d:%d\n", vui.sar_width, vui.sar_height);
      if (past_end()) return c.pos;
    }
  }

  const uint32_t overscan_info_present_flag = c.u(1);  // overscan_info_present_flag
  trace("overscan_info_present_flag %d\n", static_cast<int>(overscan_info_present_flag));
  if (past_end()) return c.pos;
  if (overscan_info_present_flag == 1) {
    c.skip(1);  // overscan_appropriate_flag
    if (past_end()) return c.pos;
  }

  const uint32_t video_signal_type_present_flag = c.u(1);  // video_signal_type_present_flag
  trace("video_signal_type_present_flag %d\n", static_cast<int>(video_signal_type_present_flag));
  if (past_end()) return c.pos;
  if (video_signal_type_present_flag == 1) {
    const uint32_t video_format = c.u(3);  // video_format
    trace("video_format=%d\n", static_cast<int>(video_format));
    if (past_end()) return c.pos;
    const uint32_t video_full_range_flag = c.u(1);  // video_full_range_flag
    trace("video_full_range_flag=%d\n", static_cast<int>(video_full_range_flag));
    if (past_end()) return c.pos;
    const uint32_t colour_description_present_flag = c.u(1);  // colour_description_present_flag
    trace("colour_description_present_flag=%d\n", static_cast<int>(colour_description_present_flag));
    if (past_end()) return c.pos;
    if (colour_description_present_flag == 1) {
      // The three colour codes are just traced, but their 24 bits must be consumed or each later
      // field would be read from the wrong place.
      const uint32_t colour_primaries = c.u(8);  // colour_primaries
      trace("colour_primaries=%d\n", static_cast<int>(colour_primaries));
      if (past_end()) return c.pos;
      const uint32_t transfer_characteristics = c.u(8);  // transfer_characteristics
      trace("transfer_characteristics=%d\n", static_cast<int>(transfer_characteristics));
      if (past_end()) return c.pos;
      const uint32_t matrix_coefficients = c.u(8);  // matrix_coefficients
      trace("matrix_coefficients=%d\n", static_cast<int>(matrix_coefficients));
      if (past_end()) return c.pos;
    }
  }

  const uint32_t chroma_loc_info_present_flag = c.u(1);  // chroma_loc_info_present_flag
  trace("chroma_loc_info_present_flag %d\n", static_cast<int>(chroma_loc_info_present_flag));
  if (past_end()) return c.pos;
  if (chroma_loc_info_present_flag == 1) {
    // An Exp-Golomb code has no fixed width ('1' is one bit, '00101' is five), so it has to be
    // decoded even though its value is dropped.
    c.ue();  // chroma_sample_loc_type_top_field
    if (past_end()) return c.pos;
    c.ue();  // chroma_sample_loc_type_bottom_field
    if (past_end()) return c.pos;
  }

  vui.timing_info_present_flag = static_cast<uint8_t>(c.u(1));  // timing_info_present_flag
  trace("timing_info_present_flag %d\n", vui.timing_info_present_flag);
  if (past_end()) return c.pos;
  if (vui.timing_info_present_flag == 1) {
    vui.num_units_in_tick = c.u(32);  // num_units_in_tick
    trace("num_units_in_tick %d\n", static_cast<int>(vui.num_units_in_tick));
    if (past_end()) return c.pos;
    vui.time_scale = c.u(32);  // time_scale
    trace("time_scale %d\n", static_cast<int>(vui.time_scale));
    if (past_end()) return c.pos;
    vui.fixed_frame_rate_flag = static_cast<uint8_t>(c.u(1));  // fixed_frame_rate_flag
    trace("fixed_frame_rate_flag %d\n", vui.fixed_frame_rate_flag);
    if (past_end()) return c.pos;
  }

  vui.nal_hrd_parameters_present_flag = static_cast<uint8_t>(c.u(1));  // nal_hrd_parameters_present_flag
  trace("nal_hrd_parameters_present_flag %d\n", vui.nal_hrd_parameters_present_flag);
  if (past_end()) return c.pos;
  if (vui.nal_hrd_parameters_present_flag == 1) {
    // Must be set before the call: the HRD walk takes its base from this mark. With before_vui 100
    // and c.pos 40 it becomes 140.
    state.before_nal = state.before_vui + c.pos;
    trace("VUI_HRD(nal) 呼び出し前 %d\n", static_cast<int>(state.before_nal));
    // The count comes back even from an overrun, and the test below then
    // ends this walk too.
    c.pos += AVC_ParseVUI_HRD(text + c.pos, vui.nal_hrd, state);  // hrd_parameters()
    trace("VUI_HRD(nal) 呼び出し後 %d\n", static_cast<int>(state.before_vui + c.pos));
    if (past_end()) return c.pos;
  }

  vui.vcl_hrd_parameters_present_flag = static_cast<uint8_t>(c.u(1));  // vcl_hrd_parameters_present_flag
  trace("vcl_hrd_parameters_present_flag %d\n", vui.vcl_hrd_parameters_present_flag);
  if (vui.vcl_hrd_parameters_present_flag == 1) {
    // At least the VCL flag was read since the NAL mark, so this one is larger and wins the
    // maximum in the HRD walk: 160 against 140 if c.pos is now 60.
    state.before_vcl = state.before_vui + c.pos;
    trace("VUI_HRD(vcl) 呼び出し前 %d\n", static_cast<int>(state.before_vcl));
    c.pos += AVC_ParseVUI_HRD(text + c.pos, vui.vcl_hrd, state);  // hrd_parameters()
    trace("VUI_HRD(vcl) 呼び出し後 %d\n", static_cast<int>(state.before_vui + c.pos));
    if (past_end()) return c.pos;
  }

  // A single bit serves both parameter sets, present when at least one of them was; two sets do
  // not mean two bits.
  if (vui.nal_hrd_parameters_present_flag == 1 || vui.vcl_hrd_parameters_present_flag == 1) {
    c.skip(1);  // low_delay_hrd_flag
    if (past_end()) return c.pos;
  }
  c.skip(1);  // pic_struct_present_flag
  if (past_end()) return c.pos;

  const uint32_t bitstream_restriction_flag = c.u(1);  // bitstream_restriction_flag
  trace("bitstream_restriction_flag %d\n", static_cast<int>(bitstream_restriction_flag));
  if (past_end()) return c.pos;
  if (bitstream_restriction_flag == 1) {
    c.skip(1);  // motion_vectors_over_pic_boundaries_flag
    if (past_end()) return c.pos;
    c.ue();  // max_bytes_per_pic_denom
    if (past_end()) return c.pos;
    c.ue();  // max_bits_per_mb_denom
    if (past_end()) return c.pos;
    c.ue();  // log2_max_mv_length_horizontal
    if (past_end()) return c.pos;
    c.ue();  // log2_max_mv_length_vertical
    if (past_end()) return c.pos;
    c.ue();  // max_num_reorder_frames
    if (past_end()) return c.pos;
    c.ue();  // max_dec_frame_buffering
    if (past_end()) return c.pos;
  }

  trace("end of VUI\n");
  return c.pos;
}

// Needs before_nal or before_vcl set to the SPS position where text begins. The returned count is
// relative to text, which is why the caller adds it to its own position.
uint32_t AVC_ParseVUI_HRD(BitText text, AvcHrd& hrd, AvcParseState& state) {
  trace("AVC_ParseVUI_HRD in\n");
  trace_text("", text);
  // The state is zeroed per SPS and the VCL parameters follow the NAL ones,
  // so the larger mark is where the parameters being read begin.
  const uint32_t base = std::max(state.before_nal, state.before_vcl);
  BitCursor c{text, 0};
  const auto past_end = [&] {
    trace("%d %d\n", static_cast<int>(base + c.pos), static_cast<int>(state.spslength));
    if (base + c.pos <= state.spslength) return false;
    state.overbuf = 1;
    return true;
  };

  hrd.cpb_cnt_minus1 = static_cast<uint8_t>(c.ue());  // cpb_cnt_minus1, low 8 bits kept
  trace("pAVC_NALU_HRD -> cpb_cnt_minus1=%d\n", hrd.cpb_cnt_minus1);
  // The narrowing to 8 bits comes before this test: 40 is replaced by 1, while 256 has already
  // become 0 and passes. Either way the loop below runs at most 32 rounds.
  if (hrd.cpb_cnt_minus1 >= 32) {
    trace("**************************\n");
    trace("*** エラー not 0 to 31 ***\n");
    trace("**************************\n");
    hrd.cpb_cnt_minus1 = 1;
  }
  if (past_end()) return c.pos;

  hrd.bit_rate_scale = static_cast<uint8_t>(c.u(4));  // bit_rate_scale
  trace("bit_rate_scale %d\n", hrd.bit_rate_scale);
  if (past_end()) return c.pos;
  c.skip(4);  // cpb_size_scale
  if (past_end()) return c.pos;

  // The bound is inclusive because the field holds the count minus one: a value of 1 means two
  // entries.
  for (uint32_t sched_sel_idx = 0; sched_sel_idx <= hrd.cpb_cnt_minus1; ++sched_sel_idx) {
    const uint32_t bit_rate_value_minus1 = c.ue();  // bit_rate_value_minus1[SchedSelIdx]
    // The record has room for the first entry's rate alone; later entries are decoded just to find
    // where they end.
    if (sched_sel_idx == 0) {
      hrd.bit_rate_value_minus1 = bit_rate_value_minus1;
      trace("bit_rate_value_minus1 %d\n", static_cast<int>(hrd.bit_rate_value_minus1));
    }
    if (past_end()) return c.pos;
    c.ue();  // cpb_size_value_minus1[SchedSelIdx]
    if (past_end()) return c.pos;
    // An overrun on this bit shows at the next test, in the following round or right after the
    // loop.
    if (sched_sel_idx == 0) {
      hrd.cbr_flag = static_cast<uint8_t>(c.u(1));  // cbr_flag[0]
    } else {
      c.skip(1);  // cbr_flag[SchedSelIdx]
    }
  }

  // These four 5-bit lengths are not kept, but the caller resumes at the returned position, so
  // leaving out any of the 20 bits would misplace all that follows.
  c.skip(5);  // initial_cpb_removal_delay_length_minus1
  if (past_end()) return c.pos;
  c.skip(5);  // cpb_removal_delay_length_minus1
  if (past_end()) return c.pos;
  c.skip(5);  // dpb_output_delay_length_minus1
  if (past_end()) return c.pos;
  c.skip(5);  // time_offset_length
  if (past_end()) return c.pos;

  trace("AVC_ParseVUI_HRD out\n");
  return c.pos;
}

}  // namespace korvane
