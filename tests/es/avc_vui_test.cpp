/*
 * Checks AVC_ParseSPS_VUI and AVC_ParseVUI_HRD by round trip: a layout struct is written as a text
 * of '0' and '1' characters, the parser walks that text, and the tests compare the stored fields
 * and the number of bits walked. AvcParseState carries the limits in and the verdict out:
 * spslength and the before_ marks count from the start of the SPS, and overbuf turns 1 once a walk
 * ends beyond spslength. The VUI walk sets before_nal and before_vcl itself, while the tests that
 * call the HRD parser directly must fill them in first. The parser's trace output is checked as
 * well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "es/avc.h"
#include "fixtures/bit_writer.h"
#include "sps_writer.h"
#include "trace_capture.h"

namespace korvane {
namespace {

using fixtures::BitWriter;
using test_support::HrdEntry;
using test_support::HrdLayout;
using test_support::VuiLayout;
using ::testing::HasSubstr;
using ::testing::Not;

// Where the VUI lies in the SPS text of these tests; any position will do,
// the bound tests add it.
constexpr uint32_t kVuiStart = 200;

// Everything one walk leaves behind. The text is kept so that a test can compare walked with its
// size, and the marks so that it can place the HRD parts inside it.
struct VuiRun {
  std::string text;
  test_support::VuiMarks marks;
  AvcVui vui{};
  AvcParseState state{};
  uint32_t walked = 0;
};

// Walks the VUI written from `layout`, handed `slack` bits more than it holds
// (negative: fewer).
VuiRun walk_vui(const VuiLayout& layout, int slack = 0) {
  VuiRun run;
  BitWriter w;
  run.marks = test_support::write_vui(w, layout);
  run.text = w.text();
  run.state.before_vui = kVuiStart;
  // Slack moves only the declared length; the view below still covers the whole text. The sum is
  // done in signed arithmetic so that a negative slack lowers it.
  run.state.spslength = static_cast<uint32_t>(kVuiStart + static_cast<int>(run.text.size()) + slack);
  // The view borrows the characters of run.text, so the text has to be stored before this call.
  run.walked = AVC_ParseSPS_VUI(BitText{run.text.data(), static_cast<uint32_t>(run.text.size())}, run.vui, run.state);
  return run;
}

// With no optional part present, only the nine presence flags remain, one bit each.
TEST(AvcVui, AllFlagsClearWalksNineBits) {
  const VuiRun run = walk_vui(VuiLayout{});
  EXPECT_EQ(run.walked, 9u);
  EXPECT_EQ(run.state.overbuf, 0);
  EXPECT_EQ(run.vui.aspect_ratio_info_present_flag, 0);
  EXPECT_EQ(run.vui.timing_info_present_flag, 0);
  EXPECT_EQ(run.vui.nal_hrd_parameters_present_flag, 0);
  EXPECT_EQ(run.vui.vcl_hrd_parameters_present_flag, 0);
}

TEST(AvcVui, AspectRatio) {
  VuiLayout layout;
  layout.aspect_ratio_info_present_flag = true;
  layout.aspect_ratio_idc = 13;
  layout.sar_width = 77;  // not coded for this idc
  VuiRun run = walk_vui(layout);
  // Nine flags plus the 8-bit aspect_ratio_idc.
  EXPECT_EQ(run.walked, 17u);
  EXPECT_EQ(run.vui.aspect_ratio_idc, 13);
  EXPECT_EQ(run.vui.sar_width, 0);

  layout.aspect_ratio_idc = 255;
  layout.sar_width = 4;
  layout.sar_height = 3;
  run = walk_vui(layout);
  // An idc of 255 adds two 16-bit sizes: 9 + 8 + 32 = 49.
  EXPECT_EQ(run.walked, 49u);
  EXPECT_EQ(run.vui.aspect_ratio_info_present_flag, 1);
  EXPECT_EQ(run.vui.aspect_ratio_idc, 255);
  EXPECT_EQ(run.vui.sar_width, 4);
  EXPECT_EQ(run.vui.sar_height, 3);
}

TEST(AvcVui, Timing) {
  VuiLayout layout;
  layout.timing_info_present_flag = true;
  layout.num_units_in_tick = 1001;
  layout.time_scale = 60000;
  layout.fixed_frame_rate_flag = true;
  const VuiRun run = walk_vui(layout);
  // Two 32-bit fields and the one-bit fixed_frame_rate_flag make up the 65.
  EXPECT_EQ(run.walked, 9u + 65u);
  EXPECT_EQ(run.vui.timing_info_present_flag, 1);
  EXPECT_EQ(run.vui.num_units_in_tick, 1001u);
  EXPECT_EQ(run.vui.time_scale, 60000u);
  EXPECT_EQ(run.vui.fixed_frame_rate_flag, 1);
}

TEST(AvcVui, EveryOptionalPartIsWalked) {
  VuiLayout layout;
  layout.aspect_ratio_info_present_flag = true;
  layout.aspect_ratio_idc = 255;
  layout.sar_width = 40;
  layout.sar_height = 33;
  layout.overscan_info_present_flag = true;
  layout.video_signal_type_present_flag = true;
  layout.colour_description_present_flag = true;
  layout.chroma_loc_info_present_flag = true;
  layout.chroma_sample_loc_type_top_field = 5;
  layout.chroma_sample_loc_type_bottom_field = 1;
  layout.timing_info_present_flag = true;
  layout.num_units_in_tick = 1;
  layout.time_scale = 50;
  layout.nal_hrd = HrdLayout{};
  layout.pic_struct_present_flag = true;
  layout.bitstream_restriction_flag = true;
  const VuiRun run = walk_vui(layout);
  // Comparing with the written size catches a wrong width in any part, even in those whose values
  // are not checked here.
  EXPECT_EQ(run.walked, run.text.size());
  EXPECT_EQ(run.state.overbuf, 0);
  EXPECT_EQ(run.vui.time_scale, 50u);
  EXPECT_EQ(run.vui.sar_height, 33);
}

TEST(AvcVui, NalAndVclHrd) {
  VuiLayout layout;
  layout.nal_hrd = HrdLayout{.bit_rate_scale = 4, .cpb_size_scale = 3,
                         .entries = {{.bit_rate_value_minus1 = 15624, .cpb_size_value_minus1 = 20, .cbr_flag = true}}};
  layout.vcl_hrd = HrdLayout{.bit_rate_scale = 2, .entries = {{.bit_rate_value_minus1 = 99, .cbr_flag = false}}};
  layout.low_delay_hrd_flag = true;
  const VuiRun run = walk_vui(layout);
  // The writer puts low_delay_hrd_flag in once, after the VCL parameters.
  EXPECT_EQ(run.walked, run.text.size());
  EXPECT_EQ(run.state.overbuf, 0);
  // The writer's marks count from the first VUI bit and the state's from the start of the SPS, so
  // kVuiStart makes up the difference.
  EXPECT_EQ(run.state.before_nal, kVuiStart + run.marks.nal_hrd->start);
  EXPECT_EQ(run.state.before_vcl, kVuiStart + run.marks.vcl_hrd->start);
  EXPECT_EQ(run.vui.nal_hrd_parameters_present_flag, 1);
  EXPECT_EQ(run.vui.nal_hrd.bit_rate_scale, 4);
  EXPECT_EQ(run.vui.nal_hrd.bit_rate_value_minus1, 15624u);
  EXPECT_EQ(run.vui.nal_hrd.cbr_flag, 1);
  EXPECT_EQ(run.vui.vcl_hrd_parameters_present_flag, 1);
  EXPECT_EQ(run.vui.vcl_hrd.bit_rate_scale, 2);
  EXPECT_EQ(run.vui.vcl_hrd.bit_rate_value_minus1, 99u);
  EXPECT_EQ(run.vui.vcl_hrd.cbr_flag, 0);
}

TEST(AvcVui, EndingExactlyAtTheLengthPasses) {
  VuiLayout layout;
  layout.timing_info_present_flag = true;
  layout.num_units_in_tick = 1;
  layout.time_scale = 60;
  EXPECT_EQ(walk_vui(layout, 0).state.overbuf, 0);
  // The reader can still see every character; only the limit it is tested against lies one bit
  // before the end.
  const VuiRun short_by_one = walk_vui(layout, -1);
  EXPECT_EQ(short_by_one.state.overbuf, 1);
  // Only the last test failed: everything was walked and stored.
  EXPECT_EQ(short_by_one.walked, short_by_one.text.size());
  EXPECT_EQ(short_by_one.vui.time_scale, 60u);
}

TEST(AvcVui, OverrunStopsTheWalkWhereItIs) {
  VuiLayout layout;
  layout.timing_info_present_flag = true;
  layout.num_units_in_tick = 1001;
  layout.time_scale = 60000;
  // Handed up to the end of num_units_in_tick: time_scale is read as far as
  // the text goes, then the test after it ends the walk.
  BitWriter w;
  test_support::write_vui(w, layout);
  const std::string full = w.text();
  const uint32_t handed = 4 + 1 + 32;  // the four flags before timing, timing_info_present_flag, num_units_in_tick
  AvcVui vui{};
  AvcParseState state{};
  state.before_vui = kVuiStart;
  state.spslength = kVuiStart + handed;
  const uint32_t walked = AVC_ParseSPS_VUI(BitText{full.data(), handed}, vui, state);
  EXPECT_EQ(state.overbuf, 1);
  // The full 32 bits of time_scale are counted although none of them are in the view: 37 + 32 =
  // 69, so the position is 269 against a length of 237.
  EXPECT_EQ(walked, handed + 32);
  EXPECT_EQ(vui.num_units_in_tick, 1001u);
  // Characters beyond the view read as zero, and that zero is stored before the overrun is
  // noticed.
  EXPECT_EQ(vui.time_scale, 0u);
  // The layout leaves this flag clear, so the walked count above is what shows that its bit was
  // not taken.
  EXPECT_EQ(vui.fixed_frame_rate_flag, 0);
}

TEST(AvcVui, OverrunInsideNalHrdEndsTheVui) {
  VuiLayout layout;
  layout.timing_info_present_flag = true;
  layout.num_units_in_tick = 1001;
  layout.time_scale = 60000;
  // Exp-Golomb codes value + 1: 15625 needs 14 binary digits, which puts 13 zeros in front of it.
  layout.nal_hrd = HrdLayout{.bit_rate_scale = 4, .entries = {{.bit_rate_value_minus1 = 15624}}};
  layout.vcl_hrd = HrdLayout{};
  BitWriter w;
  const test_support::VuiMarks marks = test_support::write_vui(w, layout);
  const std::string full = w.text();
  // Cut four bits into the first entry's bit_rate_value_minus1, whose 13
  // leading zeros then run off the end.
  const uint32_t handed = static_cast<uint32_t>(marks.nal_hrd->start + 1 + 8 + 4);
  AvcVui vui{};
  AvcParseState state{};
  state.before_vui = kVuiStart;
  state.spslength = kVuiStart + handed;
  const uint32_t walked = AVC_ParseSPS_VUI(BitText{full.data(), handed}, vui, state);
  EXPECT_EQ(state.overbuf, 1);
  // Only being past the length matters; how far a cut code moves the position is left open.
  EXPECT_GT(kVuiStart + walked, state.spslength);
  EXPECT_EQ(state.before_nal, kVuiStart + marks.nal_hrd->start);
  // The layout does hold VCL parameters, so a mark still at zero shows that the walk ended before
  // reaching them.
  EXPECT_EQ(state.before_vcl, 0u);
  EXPECT_EQ(vui.vcl_hrd_parameters_present_flag, 0);
  EXPECT_EQ(vui.timing_info_present_flag, 1);
  EXPECT_EQ(vui.time_scale, 60000u);
  // Fields read before the cut keep their values, while the cut one below stays at its initial
  // zero.
  EXPECT_EQ(vui.nal_hrd.bit_rate_scale, 4);
  EXPECT_EQ(vui.nal_hrd.bit_rate_value_minus1, 0u);
}

// One coded count and what should become of it. The coded value is wider than the stored one, so
// that counts above 255 can be written; entries_walked is how many entries the reader visits,
// which can be fewer than were written.
struct HrdCase {
  const char* name;
  uint32_t coded_cpb_cnt_minus1;
  uint8_t stored_cpb_cnt_minus1;
  size_t entries_walked;
  bool error_trace;
};

class HrdCounts : public ::testing::TestWithParam<HrdCase> {};

TEST_P(HrdCounts, EntriesWalked) {
  const HrdCase& c = GetParam();
  HrdLayout layout{.cpb_cnt_minus1 = c.coded_cpb_cnt_minus1, .bit_rate_scale = 5, .cpb_size_scale = 7, .entries = {}};
  // Writes count + 1 entries, as the minus1 field demands. The cap of 300 lies above the largest
  // case, 288, which gets its 289 entries.
  for (uint32_t i = 0; i <= std::min<uint32_t>(c.coded_cpb_cnt_minus1, 300); ++i) {
    // Each entry gets its own values, and only the first sets cbr_flag, so a later entry
    // overwriting the stored one would show.
    layout.entries.push_back({.bit_rate_value_minus1 = 1000 + i, .cpb_size_value_minus1 = 2000 + i, .cbr_flag = i == 0});
  }
  BitWriter w;
  test_support::write_hrd(w, layout);
  const std::string text = w.text();

  // The length of what the reader should walk: the same parameters with only
  // the entries it visits.
  HrdLayout walked_part = layout;
  // The coded count stays unchanged, so its code keeps its length and only the entries make the
  // difference.
  walked_part.entries.resize(c.entries_walked);
  BitWriter measure;
  test_support::write_hrd(measure, walked_part);

  AvcHrd hrd{};
  AvcParseState state{};
  // The VCL mark stays zero, so positions count from 300 and the text ends exactly at the length.
  state.before_nal = 300;
  state.spslength = 300 + static_cast<uint32_t>(text.size());
  // Has to exist before the parser runs, or the trace lines would not be collected.
  test_support::TraceCapture capture;
  const uint32_t walked = AVC_ParseVUI_HRD(BitText{text.data(), static_cast<uint32_t>(text.size())}, hrd, state);
  const std::string trace = capture.text();

  EXPECT_EQ(walked, measure.bit_count());
  EXPECT_EQ(state.overbuf, 0);
  EXPECT_EQ(hrd.cpb_cnt_minus1, c.stored_cpb_cnt_minus1);
  EXPECT_EQ(hrd.bit_rate_scale, 5);
  // Entry 0 is the one kept, however many are walked.
  EXPECT_EQ(hrd.bit_rate_value_minus1, 1000u);
  EXPECT_EQ(hrd.cbr_flag, 1);
  const auto error = HasSubstr("**************************\n*** エラー not 0 to 31 ***\n**************************\n");
  if (c.error_trace) {
    EXPECT_THAT(trace, error);
  } else {
    EXPECT_THAT(trace, Not(error));
  }
  // Only the first entry is traced; in the cases with more entries, 1001 would be the second one's
  // value.
  EXPECT_THAT(trace, HasSubstr("bit_rate_value_minus1 1000\n"));
  EXPECT_THAT(trace, Not(HasSubstr("bit_rate_value_minus1 1001\n")));
}

// The count is cut to its low eight bits before the range test. 256 becomes 0, which is valid and
// gives one entry without an error; 288 becomes 32, which is over 31, so it is reported and
// replaced by 1, giving two entries. 40 fails the range test directly, and 31 is the largest count
// that passes.
INSTANTIATE_TEST_SUITE_P(CpbCounts, HrdCounts,
                         ::testing::Values(HrdCase{"one", 0, 0, 1, false}, HrdCase{"three", 2, 2, 3, false},
                                           HrdCase{"thirty_two", 31, 31, 32, false},
                                           HrdCase{"forty_set_to_one", 40, 1, 2, true},
                                           HrdCase{"two_hundred_fifty_six_keeps_low_bits", 256, 0, 1, false},
                                           HrdCase{"two_hundred_eighty_eight", 288, 1, 2, true}),
                         [](const ::testing::TestParamInfo<HrdCase>& info) { return info.param.name; });

TEST(AvcHrd, BaseIsTheLaterMark) {
  HrdLayout layout;
  BitWriter w;
  test_support::write_hrd(w, layout);
  const std::string text = w.text();
  const auto size = static_cast<uint32_t>(text.size());

  // NAL parameters that end exactly at the length pass.
  AvcHrd hrd{};
  AvcParseState state{};
  state.before_nal = 100;
  state.spslength = 100 + size;
  EXPECT_EQ(AVC_ParseVUI_HRD(BitText{text.data(), size}, hrd, state), size);
  EXPECT_EQ(state.overbuf, 0);

  // With a VCL mark past the NAL one, positions count from the VCL mark.
  state = AvcParseState{};
  // The same length now fails by one bit: the walk ends at 101 + size, while the limit is 100 +
  // size. The state was reset first so that the earlier result cannot carry over.
  state.before_nal = 100;
  state.before_vcl = 101;
  state.spslength = 100 + size;
  EXPECT_EQ(AVC_ParseVUI_HRD(BitText{text.data(), size}, hrd, state), size);
  EXPECT_EQ(state.overbuf, 1);
}

TEST(AvcHrd, TracesEntryAndExit) {
  HrdLayout layout{.bit_rate_scale = 3, .entries = {{.bit_rate_value_minus1 = 42}}};
  BitWriter w;
  test_support::write_hrd(w, layout);
  const std::string text = w.text();
  AvcHrd hrd{};
  AvcParseState state{};
  // Both marks are zero, so the walk counts from 0 and stays far below this length.
  state.spslength = 1000;
  test_support::TraceCapture capture;
  AVC_ParseVUI_HRD(BitText{text.data(), static_cast<uint32_t>(text.size())}, hrd, state);
  const std::string trace = capture.text();
  // rfind with position 0 can match only at the very start, so this is a prefix test: the entry
  // line, then the whole bit text on a line of its own.
  EXPECT_EQ(trace.rfind("AVC_ParseVUI_HRD in\n" + text + "\n", 0), 0u) << trace;
  for (const char* line : {"pAVC_NALU_HRD -> cpb_cnt_minus1=0\n", "bit_rate_scale 3\n", "bit_rate_value_minus1 42\n"}) {
    EXPECT_THAT(trace, HasSubstr(line));
  }
  EXPECT_THAT(trace, ::testing::EndsWith("AVC_ParseVUI_HRD out\n"));
}

}  // namespace
}  // namespace korvane
