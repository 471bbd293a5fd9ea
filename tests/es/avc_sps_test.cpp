#include "es/avc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "es/nal_text.h"
#include "fixtures/bit_writer.h"
#include "fixtures/es_builder.h"
#include "fixtures/ts_builder.h"
#include "sps_writer.h"
#include "trace_capture.h"

namespace korvane {
namespace {

using fixtures::Bytes;
using test_support::HrdLayout;
using test_support::SpsLayout;
using test_support::timing_vui;
using test_support::up_and_down;
using test_support::VuiLayout;
using test_support::with;
using ::testing::HasSubstr;

// The first TS packet of a video access unit: a PES header, an access unit
// delimiter, then each NAL unit behind a 4-byte start code.
Bytes video_packet(const std::vector<Bytes>& nal_units) {
  Bytes payload = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01};
  fixtures::append(payload, fixtures::annexb({0x09, 0xF0}));
  for (const Bytes& nal : nal_units) fixtures::append(payload, fixtures::annexb(nal));
  fixtures::PacketSpec layout;
  layout.pid = 0x100;
  layout.payload_unit_start = true;
  return fixtures::make_packet(layout, payload);
}

const Bytes kPps = fixtures::nal_unit(3, 8, {0xEE, 0x3C, 0x80});

struct Parsed {
  uint32_t fpos = 0;
  AvcSps sps{};
  AvcParseState state{};
};

// As the stream scan does it: find the SPS in the 188 bytes, then read from
// its NAL header to the end of the packet.
Parsed parse_packet(const Bytes& packet) {
  Parsed p;
  p.fpos = AVC_FindSPS(packet.data(), 188);
  if (p.fpos != 0) AVC_ParseSPS(packet.data() + p.fpos - 1, 189 - p.fpos, p.sps, p.state);
  return p;
}

struct SpsCase {
  const char* name;
  SpsLayout layout;
  int32_t width;
  int32_t height;
  uint8_t bit_depth;
  const char* profile_level;
  const char* aspect;
  double frame_rate;
  double bit_rate;
  uint8_t fixed_frame_rate_flag;
  uint8_t cbr_flag;
};

SpsLayout interlaced_1080(uint32_t crop_bottom) {
  SpsLayout s;
  s.pic_height_in_map_units_minus1 = 33;
  s.frame_mbs_only_flag = false;
  s.mb_adaptive_frame_field_flag = true;
  s.frame_cropping_flag = crop_bottom != 0;
  s.frame_crop_bottom_offset = crop_bottom;
  return s;
}

SpsLayout interlaced_480_main() {
  SpsLayout s;
  s.profile_idc = 77;
  s.level_idc = 30;
  s.bit_depth_luma_minus8 = 2;  // not coded below profile 100: must not count
  s.pic_width_in_mbs_minus1 = 44;
  s.pic_height_in_map_units_minus1 = 14;
  s.frame_mbs_only_flag = false;
  s.frame_cropping_flag = false;
  return s;
}

const double kNtsc = 60000.0 / 1001.0 * 0.5;

std::vector<SpsCase> sps_cases() {
  return {
      {"interlaced_1080_crop2", interlaced_1080(2), 1920, 1080, 8, "High@4", "Unspecified", 0, 0, 0, 0},
      {"interlaced_1080_uncropped", interlaced_1080(0), 1920, 1088, 8, "High@4", "Unspecified", 0, 0, 0, 0},
      {"progressive_1080", SpsLayout{}, 1920, 1080, 8, "High@4", "Unspecified", 0, 0, 0, 0},
      {"interlaced_480_main", interlaced_480_main(), 720, 480, 8, "Main@3", "Unspecified", 0, 0, 0, 0},
      {"baseline_cif", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 66;
         s.level_idc = 13;
         s.constraint_set1_flag = true;
         s.pic_width_in_mbs_minus1 = 21;
         s.pic_height_in_map_units_minus1 = 17;
         s.frame_cropping_flag = false;
       }),
       352, 288, 8, "Baseline@1.3", "Unspecified", 0, 0, 0, 0},
      {"chroma_444_separate_planes", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 244;
         s.level_idc = 51;
         s.chroma_format_idc = 3;
         s.separate_colour_plane_flag = true;
         s.bit_depth_luma_minus8 = 2;
         s.bit_depth_chroma_minus8 = 2;
         s.frame_crop_bottom_offset = 8;  // luma lines: planes coded apart have no chroma array
       }),
       1920, 1080, 10, "UnknownProfile(244)@5.1", "Unspecified", 0, 0, 0, 0},
      {"chroma_444_high", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 100;
         s.chroma_format_idc = 3;
         s.bit_depth_luma_minus8 = 0;
         s.frame_crop_bottom_offset = 8;  // SubHeightC 1
       }),
       1920, 1080, 8, "High@4", "Unspecified", 0, 0, 0, 0},
      // Crop units follow the chroma format (SubWidthC, SubHeightC) and
      // double for field pictures; each profile here codes the chroma fields.
      {"chroma_422_progressive_crop8", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 122;
         s.chroma_format_idc = 2;
         s.frame_crop_bottom_offset = 8;  // 1 line each
       }),
       1920, 1080, 8, "High 4:2:2@4", "Unspecified", 0, 0, 0, 0},
      {"chroma_422_interlaced_crop4", with(interlaced_1080(4), [](SpsLayout& s) {
         s.profile_idc = 122;
         s.chroma_format_idc = 2;
       }),
       1920, 1080, 8, "High 4:2:2@4", "Unspecified", 0, 0, 0, 0},
      {"chroma_422_crop_left_right", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 122;
         s.chroma_format_idc = 2;
         s.frame_crop_left_offset = 4;  // 2 samples each
         s.frame_crop_right_offset = 4;
         s.frame_crop_bottom_offset = 8;
       }),
       1904, 1080, 8, "High 4:2:2@4", "Unspecified", 0, 0, 0, 0},
      {"chroma_444_cavlc_intra_profile_44", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 44;
         s.chroma_format_idc = 3;
         s.frame_crop_left_offset = 8;  // 1 sample each
         s.frame_crop_bottom_offset = 8;
       }),
       1912, 1080, 8, "UnknownProfile(44)@4", "Unspecified", 0, 0, 0, 0},
      {"scalable_high_profile_86_420", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 86;
         s.bit_depth_luma_minus8 = 1;
       }),
       1920, 1080, 9, "UnknownProfile(86)@4", "Unspecified", 0, 0, 0, 0},
      {"multiview_high_profile_118_422", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 118;
         s.chroma_format_idc = 2;
         s.frame_crop_bottom_offset = 8;
       }),
       1920, 1080, 8, "UnknownProfile(118)@4", "Unspecified", 0, 0, 0, 0},
      // Every profile_idc from 100 on codes the chroma fields, also those
      // no table names.
      {"high_444_profile_144_422_10bit", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 144;
         s.chroma_format_idc = 2;
         s.bit_depth_luma_minus8 = 2;
         s.frame_crop_bottom_offset = 8;
       }),
       1920, 1080, 10, "High 4:4:4@4", "Unspecified", 0, 0, 0, 0},
      {"unlisted_profile_200_444", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 200;
         s.chroma_format_idc = 3;
         s.frame_crop_left_offset = 8;
         s.frame_crop_bottom_offset = 8;
       }),
       1912, 1080, 8, "UnknownProfile(200)@4", "Unspecified", 0, 0, 0, 0},
      {"scalable_constrained_baseline_83", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 83;
         s.bit_depth_luma_minus8 = 1;
       }),
       1920, 1080, 9, "UnknownProfile(83)@4", "Unspecified", 0, 0, 0, 0},
      {"monochrome_crop_in_luma_lines", with(SpsLayout{}, [](SpsLayout& s) {
         s.profile_idc = 100;
         s.chroma_format_idc = 0;
         s.frame_crop_bottom_offset = 8;
       }),
       1920, 1080, 8, "High@4", "Unspecified", 0, 0, 0, 0},
      {"poc_type_1", with(SpsLayout{}, [](SpsLayout& s) {
         s.pic_order_cnt_type = 1;
         s.offset_for_non_ref_pic = -5;
         s.offset_for_top_to_bottom_field = 3;
         s.offset_for_ref_frame = {1, -2, 300, 0};
       }),
       1920, 1080, 8, "High@4", "Unspecified", 0, 0, 0, 0},
      {"poc_type_1_no_ref_frames", with(SpsLayout{}, [](SpsLayout& s) { s.pic_order_cnt_type = 1; }), 1920, 1080, 8,
       "High@4", "Unspecified", 0, 0, 0, 0},
      {"poc_type_2", with(SpsLayout{}, [](SpsLayout& s) { s.pic_order_cnt_type = 2; }), 1920, 1080, 8, "High@4",
       "Unspecified", 0, 0, 0, 0},
      {"crop_offset_low_8_bits", with(SpsLayout{}, [](SpsLayout& s) { s.frame_crop_bottom_offset = 260; }), 1920, 1080, 8,
       "High@4", "Unspecified", 0, 0, 0, 0},
      {"crop_left_right", with(SpsLayout{}, [](SpsLayout& s) {
         s.pic_width_in_mbs_minus1 = 89;
         s.frame_crop_left_offset = 4;
         s.frame_crop_right_offset = 4;
         s.frame_crop_top_offset = 2;
         s.frame_crop_bottom_offset = 2;
       }),
       1424, 1080, 8, "High@4", "Unspecified", 0, 0, 0, 0},
      {"vui_all_zero", with(SpsLayout{}, [](SpsLayout& s) { s.vui = VuiLayout{}; }), 1920, 1080, 8, "High@4",
       "Unspecified", 0, 0, 0, 0},
      {"aspect_code", with(SpsLayout{}, [](SpsLayout& s) {
         s.vui = VuiLayout{};
         s.vui->aspect_ratio_info_present_flag = true;
         s.vui->aspect_ratio_idc = 3;
       }),
       1920, 1080, 8, "High@4", "10:11", 0, 0, 0, 0},
      {"aspect_code_outside_table", with(SpsLayout{}, [](SpsLayout& s) {
         s.vui = VuiLayout{};
         s.vui->aspect_ratio_info_present_flag = true;
         s.vui->aspect_ratio_idc = 14;
       }),
       1920, 1080, 8, "High@4", "Unknown(14)", 0, 0, 0, 0},
      {"extended_sar", with(SpsLayout{}, [](SpsLayout& s) {
         s.vui = VuiLayout{};
         s.vui->aspect_ratio_info_present_flag = true;
         s.vui->aspect_ratio_idc = 255;
         s.vui->sar_width = 4;
         s.vui->sar_height = 3;
       }),
       1920, 1080, 8, "High@4", "4:3", 0, 0, 0, 0},
      {"timing_ntsc", with(SpsLayout{}, [](SpsLayout& s) { s.vui = timing_vui(1001, 60000); }), 1920, 1080, 8, "High@4",
       "Unspecified", kNtsc, 0, 1, 0},
      {"timing_without_tick", with(SpsLayout{}, [](SpsLayout& s) { s.vui = timing_vui(0, 60000); }), 1920, 1080, 8,
       "High@4", "Unspecified", 0, 0, 1, 0},
      {"timing_full_32_bits", with(SpsLayout{}, [](SpsLayout& s) { s.vui = timing_vui(0x80000000u, 0xFFFFFFFFu); }),
       1920, 1080, 8, "High@4", "Unspecified", 0xFFFFFFFFu / 2147483648.0 * 0.5, 0, 1, 0},
      {"everything_in_the_vui", with(SpsLayout{}, [](SpsLayout& s) {
         VuiLayout v = timing_vui(1, 50);
         v.aspect_ratio_info_present_flag = true;
         v.aspect_ratio_idc = 1;
         v.overscan_info_present_flag = true;
         v.video_signal_type_present_flag = true;
         v.colour_description_present_flag = true;
         v.chroma_loc_info_present_flag = true;
         v.chroma_sample_loc_type_top_field = 2;
         v.chroma_sample_loc_type_bottom_field = 2;
         v.nal_hrd = HrdLayout{.cpb_cnt_minus1 = 0, .bit_rate_scale = 4, .cpb_size_scale = 5,
                             .entries = {{.bit_rate_value_minus1 = 15624, .cpb_size_value_minus1 = 999, .cbr_flag = true}}};
         v.vcl_hrd = HrdLayout{.bit_rate_scale = 1, .entries = {{.bit_rate_value_minus1 = 7, .cbr_flag = false}}};
         v.pic_struct_present_flag = true;
         v.bitstream_restriction_flag = true;
         s.vui = v;
       }),
       1920, 1080, 8, "High@4", "1:1", 25.0, 16000000.0, 1, 1},
      {"vcl_hrd_only_gives_no_bit_rate", with(SpsLayout{}, [](SpsLayout& s) {
         s.vui = VuiLayout{};
         s.vui->vcl_hrd = HrdLayout{.bit_rate_scale = 4, .entries = {{.bit_rate_value_minus1 = 15624, .cbr_flag = true}}};
       }),
       1920, 1080, 8, "High@4", "Unspecified", 0, 0, 0, 0},
      {"bit_rate_value_wraps", with(SpsLayout{}, [](SpsLayout& s) {
         s.vui = VuiLayout{};
         s.vui->nal_hrd = HrdLayout{.entries = {{.bit_rate_value_minus1 = 0xFFFFFFFFu}}};
       }),
       1920, 1080, 8, "High@4", "Unspecified", 0, 0, 0, 0},
  };
}

class SpsCases : public ::testing::TestWithParam<SpsCase> {};

TEST_P(SpsCases, ReadFromTheFirstPacket) {
  const SpsCase& c = GetParam();
  const test_support::SpsNal nal = test_support::sps_nal(c.layout);
  const Bytes packet = video_packet({nal.bytes, kPps});
  const Parsed p = parse_packet(packet);

  ASSERT_NE(p.fpos, 0u);
  EXPECT_EQ(packet[p.fpos - 1], 0x67);
  EXPECT_EQ(p.state.overbuf, 0);
  EXPECT_EQ(p.state.spslength, 8 * (189 - p.fpos));
  EXPECT_EQ(p.state.lastpos, nal.marks.end);
  EXPECT_EQ(p.state.before_vui, nal.marks.vui ? nal.marks.vui->start : 0);
  EXPECT_EQ(p.state.before_nal, nal.marks.vui && nal.marks.vui->nal_hrd ? nal.marks.vui->nal_hrd->start : 0);
  EXPECT_EQ(p.state.before_vcl, nal.marks.vui && nal.marks.vui->vcl_hrd ? nal.marks.vui->vcl_hrd->start : 0);

  EXPECT_EQ(p.sps.width, c.width);
  EXPECT_EQ(p.sps.height, c.height);
  EXPECT_EQ(p.sps.bit_depth, c.bit_depth);
  EXPECT_STREQ(p.sps.codec, "AVC/H.264");
  EXPECT_STREQ(p.sps.profile_level, c.profile_level);
  EXPECT_STREQ(p.sps.aspect, c.aspect);
  EXPECT_DOUBLE_EQ(p.sps.frame_rate, c.frame_rate);
  EXPECT_DOUBLE_EQ(p.sps.bit_rate, c.bit_rate);
  EXPECT_EQ(p.sps.fixed_frame_rate_flag, c.fixed_frame_rate_flag);
  EXPECT_EQ(p.sps.cbr_flag, c.cbr_flag);
}

INSTANTIATE_TEST_SUITE_P(Fields, SpsCases, ::testing::ValuesIn(sps_cases()),
                         [](const ::testing::TestParamInfo<SpsCase>& info) { return info.param.name; });

// ---- Scaling matrices ----

// 64 codes: one step up to 9, then 63 one-bit codes of 0 holding it there.
std::vector<int32_t> one_bit_codes() {
  std::vector<int32_t> deltas(64, 0);
  deltas[0] = 1;
  return deltas;
}

struct ScalingCase {
  const char* name;
  SpsLayout layout;
  // Non-zero: hand in only the bytes of the NAL unit that end this many bits
  // (rounded to the byte below) before the end of the last scaling list.
  uint32_t cut_before_matrix_end;
  int32_t width;
  int32_t height;
  const char* profile_level;
  double frame_rate;
};

std::vector<ScalingCase> scaling_cases() {
  return {
      {"all_lists_absent", with(SpsLayout{}, [](SpsLayout& s) {
         s.seq_scaling_matrix_present_flag = true;
         s.scaling_lists = {};  // eight seq_scaling_list_present_flag = 0: every list falls back
         s.vui = timing_vui(1001, 60000);
       }),
       0, 1920, 1080, "High@4", kNtsc},
      {"default_flagged_by_first_code", with(SpsLayout{}, [](SpsLayout& s) {
         s.level_idc = 31;
         s.pic_width_in_mbs_minus1 = 79;
         s.pic_height_in_map_units_minus1 = 44;
         s.frame_cropping_flag = false;
         s.seq_scaling_matrix_present_flag = true;
         s.scaling_lists = {
             std::vector<int32_t>{-8},  // [0] 4x4 intra Y: nextScale 0 at j = 0, one code
             std::nullopt,              // [1] 4x4 intra Cb
             std::nullopt,              // [2] 4x4 intra Cr
             std::vector<int32_t>{-8},  // [3] 4x4 inter Y: one code
             std::nullopt,              // [4] 4x4 inter Cb
             std::nullopt,              // [5] 4x4 inter Cr
             std::nullopt,              // [6] 8x8 intra Y
             std::vector<int32_t>{-8},  // [7] 8x8 inter Y: one code of 64 places
         };
         s.vui = timing_vui(1, 100);
       }),
       0, 1280, 720, "High@3.1", 50.0},
      {"ended_early_by_next_scale_0", with(SpsLayout{}, [](SpsLayout& s) {
         s.level_idc = 30;
         s.pic_width_in_mbs_minus1 = 44;
         s.pic_height_in_map_units_minus1 = 17;
         s.frame_mbs_only_flag = false;
         s.frame_cropping_flag = false;
         s.seq_scaling_matrix_present_flag = true;
         s.scaling_lists = {
             std::nullopt,                        // [0] 4x4 intra Y
             std::vector<int32_t>{127, 65, 56},   // [1] 4x4 intra Cb: 135, 200, then 256 % 256 = 0 ends it
             up_and_down(16, 3),                  // [2] 4x4 intra Cr: all 16 codes
             std::nullopt,                        // [3] 4x4 inter Y
             std::vector<int32_t>{5, -13},        // [4] 4x4 inter Cb: 13, then 0 ends it
             std::nullopt,                        // [5] 4x4 inter Cr
             std::vector<int32_t>{100, 20, -128},  // [6] 8x8 intra Y: 108, 128, then 0 ends it
             std::nullopt,                        // [7] 8x8 inter Y
         };
         s.vui = timing_vui(1, 50);
       }),
       0, 720, 576, "High@3", 25.0},
      {"full_lists", with(SpsLayout{}, [](SpsLayout& s) {
         s.level_idc = 41;
         s.seq_scaling_matrix_present_flag = true;
         s.scaling_lists = {
             up_and_down(16, 1),   // [0] 4x4 intra Y: 16 codes of 3 bits
             std::nullopt,         // [1] 4x4 intra Cb
             std::nullopt,         // [2] 4x4 intra Cr
             std::nullopt,         // [3] 4x4 inter Y
             std::nullopt,         // [4] 4x4 inter Cb
             up_and_down(16, 40),  // [5] 4x4 inter Cr: 16 codes of 13 bits
             up_and_down(64, 4),   // [6] 8x8 intra Y: 64 codes of 7 bits
             up_and_down(64, 1),   // [7] 8x8 inter Y: 64 codes of 3 bits
         };
         s.vui = timing_vui(1, 50);
       }),
       0, 1920, 1080, "High@4.1", 25.0},
      {"chroma_444_twelve_lists", with(SpsLayout{}, [](SpsLayout& s) {
         // Without cropping: its units differ in 4:4:4.
         s.profile_idc = 244;
         s.level_idc = 51;
         s.chroma_format_idc = 3;
         s.pic_width_in_mbs_minus1 = 79;
         s.pic_height_in_map_units_minus1 = 44;
         s.frame_cropping_flag = false;
         s.seq_scaling_matrix_present_flag = true;
         s.scaling_lists = {
             std::nullopt,             // [0] 4x4 intra Y
             std::nullopt,             // [1] 4x4 intra Cb
             std::nullopt,             // [2] 4x4 intra Cr
             std::nullopt,             // [3] 4x4 inter Y
             std::nullopt,             // [4] 4x4 inter Cb
             std::nullopt,             // [5] 4x4 inter Cr
             up_and_down(64, 1),       // [6] 8x8 intra Y: 64 codes
             std::nullopt,             // [7] 8x8 inter Y
             std::vector<int32_t>{-8},  // [8] 8x8 intra Cb: one code
             std::nullopt,             // [9] 8x8 inter Cb
             std::nullopt,             // [10] 8x8 intra Cr
             up_and_down(64, 6),       // [11] 8x8 inter Cr: 64 codes, read only in 4:4:4
         };
         s.vui = timing_vui(1, 120);
       }),
       0, 1280, 720, "UnknownProfile(244)@5.1", 60.0},
      {"cut_inside_the_last_list", with(SpsLayout{}, [](SpsLayout& s) {
         s.seq_scaling_matrix_present_flag = true;
         s.scaling_lists = {
             std::nullopt,     // [0] 4x4 intra Y
             std::nullopt,     // [1] 4x4 intra Cb
             std::nullopt,     // [2] 4x4 intra Cr
             std::nullopt,     // [3] 4x4 inter Y
             std::nullopt,     // [4] 4x4 inter Cb
             std::nullopt,     // [5] 4x4 inter Cr
             std::nullopt,     // [6] 8x8 intra Y
             one_bit_codes(),  // [7] 8x8 inter Y: its last 63 codes are one bit each
         };
         s.vui = timing_vui(1, 50);
       }),
       32, 0, 0, "", 0},
  };
}

class ScalingCases : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(ScalingCases, WalkResumesAfterTheLists) {
  const ScalingCase& c = GetParam();
  const test_support::SpsNal nal = test_support::sps_nal(c.layout);
  ASSERT_NE(nal.marks.scaling_matrix_end, 0u);

  AvcSps sps{};
  AvcParseState state{};
  if (c.cut_before_matrix_end == 0) {
    const Parsed p = parse_packet(video_packet({nal.bytes, kPps}));
    ASSERT_NE(p.fpos, 0u);
    sps = p.sps;
    state = p.state;
    EXPECT_EQ(state.overbuf, 0);
    EXPECT_EQ(state.lastpos, nal.marks.end);
    EXPECT_EQ(state.before_vui, nal.marks.vui->start);
  } else {
    const auto length = static_cast<uint32_t>((nal.marks.scaling_matrix_end - c.cut_before_matrix_end) / 8);
    fixtures::BitWriter plain;
    plain.u(8, 0x67);  // NAL header
    test_support::write_sps(plain, c.layout);
    const Bytes unescaped = plain.bytes();
    ASSERT_TRUE(std::equal(nal.bytes.begin(), nal.bytes.begin() + length, unescaped.begin()))
        << "an emulation_prevention_three_byte before the cut would shift the marks";
    AVC_ParseSPS(nal.bytes.data(), length, sps, state);
    // The cut falls between one-bit codes, so the code after it starts at
    // the end: reading it passes the end by one bit and the walk stops there.
    EXPECT_EQ(state.overbuf, 1);
    EXPECT_EQ(state.spslength, 8 * length);
    EXPECT_EQ(state.lastpos, state.spslength + 1);
    EXPECT_EQ(state.before_vui, 0u);
  }
  EXPECT_EQ(sps.width, c.width);
  EXPECT_EQ(sps.height, c.height);
  EXPECT_STREQ(sps.profile_level, c.profile_level);
  EXPECT_DOUBLE_EQ(sps.frame_rate, c.frame_rate);
}

INSTANTIATE_TEST_SUITE_P(Lists, ScalingCases, ::testing::ValuesIn(scaling_cases()),
                         [](const ::testing::TestParamInfo<ScalingCase>& info) { return info.param.name; });

TEST(AvcParseSps, EmulationPreventionBytesAreDropped) {
  // Timing 1/50 codes long zero runs; a sample aspect ratio of 0:0 followed
  // by clear flags codes one of 40 bits, which takes two
  // emulation_prevention_three_byte in a row.
  SpsLayout timing;
  timing.vui = timing_vui(1, 50);
  SpsLayout zero_sar;
  zero_sar.vui = VuiLayout{};
  zero_sar.vui->aspect_ratio_info_present_flag = true;
  zero_sar.vui->aspect_ratio_idc = 255;

  for (const SpsLayout& layout : {timing, zero_sar}) {
    const test_support::SpsNal nal = test_support::sps_nal(layout);
    fixtures::BitWriter plain;
    test_support::write_sps(plain, layout);
    plain.trailing_bits();
    ASSERT_GT(nal.bytes.size(), 1 + plain.bytes().size());

    const Parsed p = parse_packet(video_packet({nal.bytes, kPps}));
    EXPECT_EQ(p.state.overbuf, 0);
    EXPECT_EQ(p.state.lastpos, nal.marks.end);
    EXPECT_EQ(p.sps.width, 1920);
    EXPECT_EQ(p.sps.height, 1080);
    EXPECT_DOUBLE_EQ(p.sps.frame_rate, layout.vui->timing_info_present_flag ? 25.0 : 0.0);
    EXPECT_STREQ(p.sps.aspect, layout.vui->aspect_ratio_info_present_flag ? "0:0" : "Unspecified");
  }
  const Bytes zero_sar_nal = test_support::sps_nal(zero_sar).bytes;
  bool double_pattern = false;
  for (size_t i = 0; i + 6 <= zero_sar_nal.size(); ++i) {
    if (Bytes(zero_sar_nal.begin() + i, zero_sar_nal.begin() + i + 6) == Bytes{0, 0, 3, 0, 0, 3}) double_pattern = true;
  }
  EXPECT_TRUE(double_pattern);
}

TEST(AvcParseSps, TextEndsAtTheNextStartCode) {
  const test_support::SpsNal nal = test_support::sps_nal(SpsLayout{});
  const Bytes packet = video_packet({nal.bytes, kPps});
  test_support::TraceCapture capture;
  const Parsed p = parse_packet(packet);
  const std::string trace = capture.text();

  std::string expected_text;
  for (uint8_t b : nal.bytes) {
    for (int bit = 7; bit >= 0; --bit) expected_text.push_back(((b >> bit) & 1) != 0 ? '1' : '0');
  }
  // The 4-byte start code of the PPS leaves its first zero byte to the SPS.
  expected_text += "00000000";
  EXPECT_EQ(trace.substr(0, trace.find('\n')), expected_text);
  EXPECT_EQ(p.state.spslength, 8 * (189 - p.fpos));
  EXPECT_GT(p.state.spslength, expected_text.size());
}

TEST(AvcParseSps, TracesTheQuotedLines) {
  SpsLayout layout = interlaced_1080(2);
  layout.vui = timing_vui(1001, 60000);
  layout.vui->nal_hrd = HrdLayout{};
  layout.vui->vcl_hrd = HrdLayout{};
  const Bytes packet = video_packet({test_support::sps_nal(layout).bytes, kPps});
  test_support::TraceCapture capture;
  const Parsed p = parse_packet(packet);
  const std::string trace = capture.text();
  for (const std::string& line : std::vector<std::string>{
           "profile_idc 100\n", "level_idc 40\n", "pic_order_cnt_type=0\n", "frame_mbs_only_flag 0\n",
        "vui_parameters_present_flag 1\n",
        "VUI呼び出し前(binpos) before_vui " + std::to_string(p.state.before_vui) + "\n",
        "VUI呼び出し後 binpos=" + std::to_string(p.state.lastpos) + " " + std::to_string(p.state.spslength) + "\n",
        "timing_info_present_flag 1\n", "time_scale 60000\n", "AVC_ParseVUI_HRD in\n",
        "pAVC_NALU_HRD -> cpb_cnt_minus1=0\n", "AVC_ParseVUI_HRD out\n",
        "VUI_HRD(nal) 呼び出し前 " + std::to_string(p.state.before_nal) + "\n",
        "VUI_HRD(vcl) 呼び出し前 " + std::to_string(p.state.before_vcl) + "\n", "end of VUI\n"}) {
    EXPECT_THAT(trace, HasSubstr(line));
  }
}

TEST(AvcParseSps, DescriptionLine) {
  SpsLayout layout;
  layout.vui = timing_vui(1001, 60000);
  layout.vui->nal_hrd = HrdLayout{.bit_rate_scale = 2, .entries = {{.bit_rate_value_minus1 = 78124}}};
  const Parsed p = parse_packet(video_packet({test_support::sps_nal(layout).bytes, kPps}));
  EXPECT_EQ(describe_avc_sps(p.sps), "AVC_H.264 1920x1080 Unspecified High@4 29.970fps 20000.000kbps");
  EXPECT_EQ(describe_avc_sps(AvcSps{}), "AVC_H.264 0x0   0.000fps 0.000kbps");
}

TEST(AvcParseSps, OverrunAmongSpsFieldsLeavesResultZero) {
  // Handed three bytes of codes after level_idc, the walk runs off inside
  // pic_height_in_map_units_minus1.
  SpsLayout layout;
  layout.pic_width_in_mbs_minus1 = 0;
  layout.pic_height_in_map_units_minus1 = 1000000;  // a long code, cut below
  fixtures::BitWriter w;
  w.u(8, 0x67);  // NAL header
  test_support::write_sps(w, layout);
  const Bytes bytes = w.bytes();
  const uint32_t length = 7;  // NAL header, profile, flags, level and three bytes of codes
  ASSERT_LT(length, bytes.size());
  AvcSps sps{};
  AvcParseState state{};
  AVC_ParseSPS(bytes.data(), length, sps, state);
  EXPECT_EQ(state.overbuf, 1);
  EXPECT_EQ(state.spslength, 56u);
  EXPECT_GT(state.lastpos, state.spslength);
  EXPECT_EQ(sps.width, 0);
  EXPECT_EQ(sps.height, 0);
  EXPECT_EQ(sps.bit_depth, 0);
  EXPECT_STREQ(sps.codec, "");
  EXPECT_STREQ(sps.profile_level, "");
  EXPECT_STREQ(sps.aspect, "");
}

TEST(AvcParseSps, OverrunInsideNalHrdKeepsTiming) {
  SpsLayout layout = interlaced_1080(2);
  layout.vui = timing_vui(1001, 60000);
  layout.vui->nal_hrd = HrdLayout{.bit_rate_scale = 3, .entries = {{.bit_rate_value_minus1 = 15000}}};
  layout.vui->vcl_hrd = HrdLayout{};
  const test_support::SpsNal nal = test_support::sps_nal(layout);
  fixtures::BitWriter plain;
  test_support::write_sps(plain, layout);
  ASSERT_EQ(nal.bytes.size(), 1 + (plain.bit_count() + 8) / 8) << "no emulation prevention expected here";

  // bit_rate_value_minus1 starts after cpb_cnt_minus1 (1 bit) and the two
  // scales (8 bits); 15000 + 1 has 13 leading zeros. Cut at the first byte
  // boundary inside those zeros.
  const size_t value_start = nal.marks.vui->nal_hrd->start + 1 + 8;
  const uint32_t length = static_cast<uint32_t>(value_start / 8 + 1);
  ASSERT_LE(length * 8, value_start + 13);

  AvcSps sps{};
  AvcParseState state{};
  AVC_ParseSPS(nal.bytes.data(), length, sps, state);
  EXPECT_EQ(state.overbuf, 1);
  EXPECT_EQ(state.before_vui, nal.marks.vui->start);
  EXPECT_EQ(state.before_nal, nal.marks.vui->nal_hrd->start);
  EXPECT_EQ(state.before_vcl, 0u) << "the walk must stop before the VCL parameters";
  EXPECT_GT(state.lastpos, state.spslength);
  EXPECT_EQ(sps.width, 1920);
  EXPECT_EQ(sps.height, 1080);
  EXPECT_STREQ(sps.profile_level, "High@4");
  EXPECT_DOUBLE_EQ(sps.frame_rate, kNtsc);
  // The first entry lay beyond the end: its value counts as 0.
  EXPECT_DOUBLE_EQ(sps.bit_rate, 512.0);
}

TEST(AvcFindSps, NoSpsInPacket) {
  EXPECT_EQ(AVC_FindSPS(video_packet({kPps, fixtures::nal_unit(3, 5, {0x88, 0x84, 0x21})}).data(), 188), 0u);
  EXPECT_EQ(AVC_FindSPS(fixtures::null_packet().data(), 188), 0u);
}

TEST(AvcFindSps, FirstOfTwoIsRead) {
  SpsLayout second;
  second.pic_width_in_mbs_minus1 = 44;
  const Parsed p = parse_packet(video_packet({test_support::sps_nal(SpsLayout{}).bytes,
                                              test_support::sps_nal(second).bytes}));
  EXPECT_EQ(p.sps.width, 1920);
  EXPECT_EQ(p.state.overbuf, 0);
}

TEST(AvcFindSps, LowFiveBitsDecide) {
  Bytes packet(188, 0xFF);
  packet[40] = 0x00;
  packet[41] = 0x00;
  packet[42] = 0x01;
  packet[43] = 0x27;  // nal_ref_idc 1, type 7
  EXPECT_EQ(AVC_FindSPS(packet.data(), 188), 44u);
  packet[43] = 0x68;  // type 8
  EXPECT_EQ(AVC_FindSPS(packet.data(), 188), 0u);
}

TEST(AvcFindSps, SearchesAdaptationFieldToo) {
  // The scan hands the whole packet: a start code inside the adaptation
  // field counts like any other.
  const Bytes packet = fixtures::make_packet(
      {.pid = 0x100, .payload_unit_start = true, .adaptation_field_control = 3, .adaptation = {0x00, 0x00, 0x00, 0x01, 0x67}},
      {0x00, 0x00, 0x01, 0xE0});
  EXPECT_EQ(AVC_FindSPS(packet.data(), 188), 10u);
}

TEST(AvcFindSps, StartCodeAtTheLastExaminedOffsets) {
  Bytes packet(188, 0xFF);
  packet[183] = 0x00;
  packet[184] = 0x00;
  packet[185] = 0x01;
  packet[186] = 0x67;
  packet[187] = 100;  // profile_idc, the only SPS byte inside the packet
  const Parsed p = parse_packet(packet);
  ASSERT_EQ(p.fpos, 187u);
  EXPECT_EQ(p.state.spslength, 16u);
  EXPECT_EQ(p.state.overbuf, 1);
  EXPECT_GT(p.state.lastpos, 16u);
  EXPECT_EQ(p.sps.width, 0);
  EXPECT_EQ(p.sps.height, 0);
  EXPECT_STREQ(p.sps.profile_level, "");

  Bytes later(188, 0xFF);
  later[184] = 0x00;
  later[185] = 0x00;
  later[186] = 0x01;
  later[187] = 0x67;
  EXPECT_EQ(AVC_FindSPS(later.data(), 188), 0u);
}

TEST(AvcFindSps, CountsTooSmallToHoldAStartCode) {
  const Bytes bytes = {0x00, 0x00, 0x01, 0x67};
  for (uint32_t count = 0; count <= 4; ++count) EXPECT_EQ(AVC_FindSPS(bytes.data(), count), 0u) << count;
  const Bytes five = {0x00, 0x00, 0x01, 0x67, 0x64};
  EXPECT_EQ(AVC_FindSPS(five.data(), 5), 4u);
}

std::string spell(const Bytes& bytes) {
  std::string text(bytes.size() * 8, '\0');
  text.resize(spell_nal_unit(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data()));
  return text;
}

std::string bits_of(const Bytes& bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    for (int bit = 7; bit >= 0; --bit) out.push_back(((b >> bit) & 1) != 0 ? '1' : '0');
  }
  return out;
}

TEST(SpellNalUnit, ConversionRules) {
  struct Case {
    Bytes in;
    Bytes kept;
  };
  const Case cases[] = {
      {{0x67, 0x64, 0x00, 0x28}, {0x67, 0x64, 0x00, 0x28}},
      {{0x67, 0x00, 0x00, 0x03, 0x01}, {0x67, 0x00, 0x00, 0x01}},
      {{0x67, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x80}, {0x67, 0x00, 0x00, 0x00, 0x00, 0x80}},
      // The next NAL unit stops the text.
      {{0x67, 0x42, 0x00, 0x00, 0x01, 0x68, 0xCE}, {0x67, 0x42}},
      {{0x67, 0x42, 0x00, 0x00, 0x00, 0x01, 0x68, 0xCE}, {0x67, 0x42, 0x00}},
      // Type 0 after a start code is data.
      {{0x67, 0x42, 0x00, 0x00, 0x01, 0x60, 0xCE}, {0x67, 0x42, 0x00, 0x00, 0x01, 0x60, 0xCE}},
      // Patterns cut by the end are data.
      {{0x67, 0x00, 0x00, 0x01}, {0x67, 0x00, 0x00, 0x01}},
      {{0x67, 0x00, 0x00}, {0x67, 0x00, 0x00}},
      {{0x67, 0x00, 0x00, 0x03}, {0x67, 0x00, 0x00}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(spell(c.in), bits_of(c.kept)) << bits_of(c.in);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

TEST(AvcParseSps, FieldsEndingExactlyAtTheLengthPass) {
  // Find a layout whose frame_crop_bottom_offset, the last field with a
  // bound test, ends on a byte boundary, and hand in exactly those bytes.
  for (uint32_t id = 0; id < 32; ++id) {
    for (uint32_t poc_type : {0u, 2u}) {
      SpsLayout layout;
      layout.seq_parameter_set_id = id;
      layout.pic_order_cnt_type = poc_type;
      const test_support::SpsNal nal = test_support::sps_nal(layout);
      const size_t crop_end = nal.marks.end - 1;  // vui_parameters_present_flag follows
      if (crop_end % 8 != 0) continue;
      const auto length = static_cast<uint32_t>(crop_end / 8);
      // The marks count bits without emulation prevention; skip layouts that needed it.
      fixtures::BitWriter plain;
      test_support::write_sps(plain, layout);
      plain.trailing_bits();
      if (nal.bytes.size() != 1 + plain.bytes().size()) continue;
      AvcSps sps{};
      AvcParseState state{};
      AVC_ParseSPS(nal.bytes.data(), length, sps, state);
      EXPECT_EQ(state.overbuf, 0);
      EXPECT_EQ(state.spslength, crop_end);
      // vui_parameters_present_flag is read as 0 past the end, with no test.
      EXPECT_EQ(state.lastpos, crop_end + 1);
      EXPECT_EQ(sps.width, 1920);
      EXPECT_EQ(sps.height, 1080);
      return;
    }
  }
  FAIL() << "no layout ends on a byte boundary";
}

TEST(AvcParseSps, PocCycleLoopStopsPastTheEnd) {
  // num_ref_frames_in_pic_order_cnt_cycle says 1000 but the bytes end after
  // a run of one-bit codes: the loop leaves once past the end, and
  // max_num_ref_frames then reports the overrun one bit further on.
  fixtures::BitWriter w;
  w.u(8, 0x67);  // NAL header
  w.u(8, 77);    // profile_idc
  w.u(8, 0);     // constraint flags, reserved_zero_2bits
  w.u(8, 30);    // level_idc
  w.ue(0);       // seq_parameter_set_id
  w.ue(0);       // log2_max_frame_num_minus4
  w.ue(1);       // pic_order_cnt_type
  w.flag(false);  // delta_pic_order_always_zero_flag
  w.se(0);        // offset_for_non_ref_pic
  w.se(0);        // offset_for_top_to_bottom_field
  w.ue(1000);     // num_ref_frames_in_pic_order_cnt_cycle
  while (w.bit_count() % 8 != 0) w.flag(true);  // offset_for_ref_frame[i] = 0, one bit each
  w.u(8, 0xFF);                                  // eight more of them
  const Bytes bytes = w.bytes();
  AvcSps sps{};
  AvcParseState state{};
  AVC_ParseSPS(bytes.data(), static_cast<uint32_t>(bytes.size()), sps, state);
  EXPECT_EQ(state.overbuf, 1);
  EXPECT_EQ(state.spslength, 8 * bytes.size());
  EXPECT_EQ(state.lastpos, state.spslength + 2);
  EXPECT_EQ(sps.width, 0);
}

}  // namespace
}  // namespace korvane
