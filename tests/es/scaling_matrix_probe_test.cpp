// SPSs carrying scaling matrices, written field by field into a one-picture
// transport stream, read by the SPS inspector and checked against ffmpeg's
// reading of the same file: ffprobe for the picture, trace_headers for the
// fields. No encoder is used: the common ones put their matrices in the PPS.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "es/avc.h"
#include "fixtures/bit_writer.h"
#include "fixtures/es_builder.h"
#include "fixtures/ts_builder.h"
#include "media_tools.h"
#include "sps_writer.h"

namespace korvane {
namespace {

using fixtures::BitWriter;
using fixtures::Bytes;
using test_support::SpsLayout;
using test_support::timing_vui;
using test_support::TracedUnit;
using test_support::up_and_down;
using test_support::with;

constexpr uint16_t kPmtPid = 0x1000;
constexpr uint16_t kVideoPid = 0x100;

// pic_parameter_set() for CAVLC intra pictures with no tools switched on.
Bytes pps_nal() {
  BitWriter w;
  w.ue(0);        // pic_parameter_set_id
  w.ue(0);        // seq_parameter_set_id
  w.flag(false);  // entropy_coding_mode_flag
  w.flag(false);  // bottom_field_pic_order_in_frame_present_flag
  w.ue(0);        // num_slice_groups_minus1
  w.ue(0);        // num_ref_idx_l0_default_active_minus1
  w.ue(0);        // num_ref_idx_l1_default_active_minus1
  w.flag(false);  // weighted_pred_flag
  w.u(2, 0);      // weighted_bipred_idc
  w.se(0);        // pic_init_qp_minus26
  w.se(0);        // pic_init_qs_minus26
  w.se(0);        // chroma_qp_index_offset
  w.flag(false);  // deblocking_filter_control_present_flag
  w.flag(false);  // constrained_intra_pred_flag
  w.flag(false);  // redundant_pic_cnt_present_flag
  w.trailing_bits();
  return fixtures::nal_unit(3, 8, w.bytes());
}

// An IDR picture as one I slice of I_PCM macroblocks: every sample is coded
// as it is, so the picture decodes whatever the SPS's matrices say. 8-bit
// samples only.
Bytes idr_nal(const SpsLayout& sps) {
  const uint32_t map_units = sps.pic_height_in_map_units_minus1 + 1;
  const uint32_t macroblocks = (sps.pic_width_in_mbs_minus1 + 1) * map_units * (sps.frame_mbs_only_flag ? 1 : 2);
  const uint32_t chroma_samples = sps.chroma_format_idc == 3 ? 2 * 256 : 2 * 64;

  BitWriter w;
  w.ue(0);                                          // first_mb_in_slice
  w.ue(7);                                          // slice_type: I, all slices of the picture
  w.ue(0);                                          // pic_parameter_set_id
  w.u(sps.log2_max_frame_num_minus4 + 4, 0);        // frame_num
  if (!sps.frame_mbs_only_flag) w.flag(false);      // field_pic_flag
  w.ue(0);                                          // idr_pic_id
  w.u(sps.log2_max_pic_order_cnt_lsb_minus4 + 4, 0);  // pic_order_cnt_lsb
  w.flag(false);                                    // no_output_of_prior_pics_flag
  w.flag(false);                                    // long_term_reference_flag
  w.se(0);                                          // slice_qp_delta
  for (uint32_t mb = 0; mb < macroblocks; ++mb) {
    w.ue(25);                                                        // mb_type: I_PCM
    while (w.bit_count() % 8 != 0) w.flag(false);                    // pcm_alignment_zero_bit
    for (uint32_t i = 0; i < 256; ++i) w.u(8, 0x80 + mb % 64);       // pcm_sample_luma[i]
    for (uint32_t i = 0; i < chroma_samples; ++i) w.u(8, 0x80);      // pcm_sample_chroma[i]
  }
  w.trailing_bits();  // rbsp_slice_trailing_bits()
  return fixtures::nal_unit(3, 5, w.bytes());
}

// PAT, PMT, then one PES packet holding the access unit, cut into packets.
Bytes one_picture_stream(const SpsLayout& sps) {
  Bytes es = fixtures::annexb({0x09, 0x10});  // access_unit_delimiter: primary_pic_type 0 (I)
  fixtures::append(es, fixtures::annexb(test_support::sps_nal(sps).bytes));
  fixtures::append(es, fixtures::annexb(pps_nal()));
  fixtures::append(es, fixtures::annexb(idr_nal(sps)));

  // PES_packet_length 0, PTS only, PTS 90000.
  Bytes pes = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0x80, 0x05, 0x21, 0x00, 0x05, 0xBF, 0x21};
  fixtures::append(pes, es);

  Bytes stream = fixtures::psi_packet(0, fixtures::pat_section(1, {{1, kPmtPid}}));
  fixtures::append(stream, fixtures::psi_packet(kPmtPid, fixtures::pmt_section(1, kVideoPid, {{0x1B, kVideoPid, {}}})));
  uint8_t continuity_counter = 0;
  for (size_t at = 0; at < pes.size();) {
    const size_t left = pes.size() - at;
    fixtures::PacketSpec fields;
    fields.pid = kVideoPid;
    fields.payload_unit_start = at == 0;
    fields.continuity_counter = continuity_counter++;
    if (left < 184) {
      // The last packet is filled out with adaptation field stuffing; a
      // field of length 0 takes the one byte when 183 are left.
      fields.adaptation_field_control = 3;
      if (left < 183) fields.adaptation = {0x00};  // no adaptation field flags set
    }
    const size_t n = std::min<size_t>(left, 184);
    fixtures::append(stream, fixtures::make_packet(fields, Bytes(pes.begin() + static_cast<long>(at),
                                                               pes.begin() + static_cast<long>(at + n))));
    at += n;
  }
  return stream;
}

struct ProbeCase {
  const char* name;
  SpsLayout layout;
};

std::vector<ProbeCase> probe_cases() {
  return {
      {"all_lists_absent", with(SpsLayout{}, [](SpsLayout& s) {
         s.level_idc = 30;
         s.pic_width_in_mbs_minus1 = 19;
         s.pic_height_in_map_units_minus1 = 11;
         s.frame_crop_bottom_offset = 6;  // 192 - 12 = 180 lines
         s.seq_scaling_matrix_present_flag = true;
         s.scaling_lists = {};  // eight seq_scaling_list_present_flag = 0
         s.vui = timing_vui(1001, 60000);
       })},
      {"ended_early_and_full", with(SpsLayout{}, [](SpsLayout& s) {
         s.level_idc = 21;
         s.pic_width_in_mbs_minus1 = 10;
         s.pic_height_in_map_units_minus1 = 8;
         s.frame_cropping_flag = false;
         s.seq_scaling_matrix_present_flag = true;
         s.scaling_lists = {
             std::vector<int32_t>{-8},            // [0] 4x4 intra Y: nextScale 0 at j = 0
             std::vector<int32_t>{127, 65, 56},   // [1] 4x4 intra Cb: 135, 200, then 0 ends it
             up_and_down(16, 3),                  // [2] 4x4 intra Cr: all 16 codes
             std::nullopt,                        // [3] 4x4 inter Y
             std::vector<int32_t>{5, -13},        // [4] 4x4 inter Cb: 13, then 0 ends it
             std::nullopt,                        // [5] 4x4 inter Cr
             up_and_down(64, 4),                  // [6] 8x8 intra Y: all 64 codes
             std::vector<int32_t>{100, 20, -128},  // [7] 8x8 inter Y: 108, 128, then 0 ends it
         };
         s.vui = timing_vui(1, 50);
       })},
      {"interlaced_cropped", with(SpsLayout{}, [](SpsLayout& s) {
         s.level_idc = 30;
         s.pic_width_in_mbs_minus1 = 10;
         s.pic_height_in_map_units_minus1 = 4;
         s.frame_mbs_only_flag = false;
         s.frame_crop_bottom_offset = 4;  // 160 - 4 × 4 = 144 lines
         s.seq_scaling_matrix_present_flag = true;
         s.scaling_lists = {
             up_and_down(16, 1),  // [0] 4x4 intra Y
             std::nullopt,        // [1] 4x4 intra Cb
             std::nullopt,        // [2] 4x4 intra Cr
             std::nullopt,        // [3] 4x4 inter Y
             std::nullopt,        // [4] 4x4 inter Cb
             std::nullopt,        // [5] 4x4 inter Cr
             std::nullopt,        // [6] 8x8 intra Y
             up_and_down(64, 2),  // [7] 8x8 inter Y
         };
         s.vui = timing_vui(1, 50);
       })},
      {"chroma_444_twelve_lists", with(SpsLayout{}, [](SpsLayout& s) {
         // Without cropping: its units differ in 4:4:4.
         s.profile_idc = 244;
         s.level_idc = 51;
         s.chroma_format_idc = 3;
         s.pic_width_in_mbs_minus1 = 7;
         s.pic_height_in_map_units_minus1 = 5;
         s.frame_cropping_flag = false;
         s.seq_scaling_matrix_present_flag = true;
         s.scaling_lists = {
             std::nullopt,              // [0] 4x4 intra Y
             up_and_down(16, 2),        // [1] 4x4 intra Cb
             std::nullopt,              // [2] 4x4 intra Cr
             std::nullopt,              // [3] 4x4 inter Y
             std::nullopt,              // [4] 4x4 inter Cb
             std::nullopt,              // [5] 4x4 inter Cr
             up_and_down(64, 1),        // [6] 8x8 intra Y
             std::nullopt,              // [7] 8x8 inter Y
             std::vector<int32_t>{-8},  // [8] 8x8 intra Cb: nextScale 0 at j = 0
             std::nullopt,              // [9] 8x8 inter Cb
             std::nullopt,              // [10] 8x8 intra Cr
             up_and_down(64, 6),        // [11] 8x8 inter Cr
         };
         s.vui = timing_vui(1, 120);
       })},
  };
}

// The fields of the first SPS ffmpeg traced.
const TracedUnit* traced_sps(const std::vector<TracedUnit>& units) {
  for (const TracedUnit& unit : units) {
    if (unit.title == "Sequence Parameter Set") return &unit;
  }
  return nullptr;
}

int64_t traced_value(const TracedUnit& unit, const std::string& name) {
  for (const auto& field : unit.fields) {
    if (field.name == name) return field.value;
  }
  ADD_FAILURE() << "ffmpeg traced no " << name;
  return 0;
}

class ScalingMatrixProbe : public ::testing::TestWithParam<ProbeCase> {
 protected:
  void SetUp() override {
    if (!test_support::media_tools_available()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
  }
  fixtures::ScratchDir dir_;
};

TEST_P(ScalingMatrixProbe, SpsMatchesFfmpeg) {
  const SpsLayout& layout = GetParam().layout;
  const Bytes file = one_picture_stream(layout);
  const std::string path = dir_.write(std::string(GetParam().name) + ".ts", file);

  // ffmpeg's reading of the lists, to confirm the stream holds what the
  // layout says before the inspector is judged on it.
  const std::vector<TracedUnit> units = test_support::trace_headers(path);
  const TracedUnit* sps_fields = traced_sps(units);
  ASSERT_NE(sps_fields, nullptr) << "ffmpeg traced no SPS";
  std::vector<int64_t> list_flags;
  size_t delta_scale_count = 0;
  for (const auto& field : sps_fields->fields) {
    if (field.name.rfind("seq_scaling_list_present_flag[", 0) == 0) list_flags.push_back(field.value);
    if (field.name.rfind("delta_scale[", 0) == 0) ++delta_scale_count;
  }
  std::vector<int64_t> written_flags(layout.chroma_format_idc == 3 ? 12 : 8, 0);
  size_t written_deltas = 0;
  for (size_t i = 0; i < layout.scaling_lists.size(); ++i) {
    written_flags[i] = layout.scaling_lists[i].has_value() ? 1 : 0;
    written_deltas += layout.scaling_lists[i] ? layout.scaling_lists[i]->size() : 0;
  }
  ASSERT_EQ(list_flags, written_flags);
  ASSERT_EQ(delta_scale_count, written_deltas);
  uint32_t stop_bit = 0;
  for (const auto& field : sps_fields->fields) {
    if (field.name == "rbsp_stop_one_bit") stop_bit = field.position;
  }
  ASSERT_NE(stop_bit, 0u) << "ffmpeg did not reach the end of the SPS";

  const nlohmann::json video = test_support::stream_of_type(test_support::probe_streams(path), "video");
  ASSERT_EQ(video.at("codec_name"), "h264");

  // Read as the stream scan does: the first video packet, from the SPS to its end.
  const std::vector<const uint8_t*> packets = test_support::packets_of_pid(file, kVideoPid);
  ASSERT_FALSE(packets.empty());
  const uint32_t fpos = AVC_FindSPS(packets.front(), 188);
  ASSERT_NE(fpos, 0u);
  AvcSps sps{};
  AvcParseState state{};
  AVC_ParseSPS(packets.front() + fpos - 1, 189 - fpos, sps, state);

  EXPECT_EQ(state.overbuf, 0);
  EXPECT_EQ(state.lastpos, stop_bit) << "the walk ends where ffmpeg found rbsp_stop_one_bit";
  EXPECT_EQ(sps.width, video.at("width").get<int>());
  EXPECT_EQ(sps.height, video.at("height").get<int>());
  EXPECT_EQ(sps.profile_level, test_support::avc_profile_level_label(video));
  EXPECT_DOUBLE_EQ(sps.frame_rate, static_cast<double>(traced_value(*sps_fields, "time_scale")) /
                                       (2.0 * static_cast<double>(traced_value(*sps_fields, "num_units_in_tick"))));
  EXPECT_NEAR(sps.frame_rate, test_support::parse_rate(video.at("r_frame_rate").get<std::string>()), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Written, ScalingMatrixProbe, ::testing::ValuesIn(probe_cases()),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace korvane
