// The HEVC SPS inspector on parameter sets written field by field.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "es/hevc.h"
#include "fixtures/hevc_builder.h"

namespace korvane {
namespace {

using fixtures::Bytes;
using fixtures::HevcSpsFields;

HevcSpsFields with(std::function<void(HevcSpsFields&)> change) {
  HevcSpsFields f;
  change(f);
  return f;
}

struct SpsCase {
  // Used as the test name's suffix, so it has to be unique and hold only letters, digits and
  // underscores.
  const char* name;
  HevcSpsFields fields;
  int32_t width;
  int32_t height;
  const char* description;
};
// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as a dump of the struct's bytes.
void PrintTo(const SpsCase& c, std::ostream* os) { *os << c.name; }

class HevcSpsCases : public ::testing::TestWithParam<SpsCase> {};

TEST_P(HevcSpsCases, SizeFromTheConformanceWindowAndDescription) {
  const SpsCase& c = GetParam();
  HevcSps sps;
  // An assertion rather than an expectation: size and description mean nothing once parsing has
  // failed. 33 is the SPS nal_unit_type.
  ASSERT_EQ(ParseHevcSps(fixtures::hevc_nal(33, fixtures::hevc_sps_rbsp(c.fields)), sps), HevcSpsStatus::ok);
  EXPECT_EQ(sps.width, c.width);
  EXPECT_EQ(sps.height, c.height);
  EXPECT_EQ(describe_hevc_sps(sps), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, HevcSpsCases,
    ::testing::Values(
        SpsCase{"main_1080_cropped_from_1088", HevcSpsFields{}, 1920, 1080, "HEVC_H.265 1920x1080 Main@4.1 4:2:0 8bit"},
        SpsCase{"no_window", with([](HevcSpsFields& f) {
                  f.conformance_window_flag = false;
                  f.pic_width_in_luma_samples = 1280;
                  f.pic_height_in_luma_samples = 720;
                  // general_level_idc is 30 times the level: 93 / 30 gives 3.1.
                  f.general_level_idc = 93;
                }),
                1280, 720, "HEVC_H.265 1280x720 Main@3.1 4:2:0 8bit"},
        // Window offsets count chroma samples: 2 × 2 in 4:2:0, 2 × 1 in 4:2:2, 1 × 1 in 4:4:4.
        SpsCase{"main10_422_window_each_side", with([](HevcSpsFields& f) {
                  f.general_profile_idc = 4;
                  f.general_level_idc = 150;
                  f.chroma_format_idc = 2;
                  // Offsets are doubled horizontally in 4:2:2, so 1920 - 2 × (8 + 8) = 1888;
                  // vertically they count single lines, so 1088 - (2 + 6) = 1080. Four different
                  // sums on the two axes would show up if a unit were mixed up.
                  f.conf_win_left_offset = 8;
                  f.conf_win_right_offset = 8;
                  f.conf_win_top_offset = 2;
                  f.conf_win_bottom_offset = 6;
                  f.bit_depth_luma_minus8 = 2;
                  f.bit_depth_chroma_minus8 = 2;
                }),
                1888, 1080, "HEVC_H.265 1888x1080 Rext@5 4:2:2 10bit"},
        SpsCase{"main10_high_tier_uhd", with([](HevcSpsFields& f) {
                  f.general_profile_idc = 2;
                  // The tier adds the word "High" after the level; cases without the flag have no
                  // tier word in their description.
                  f.general_tier_flag = true;
                  f.general_level_idc = 153;
                  f.pic_width_in_luma_samples = 3840;
                  f.pic_height_in_luma_samples = 2160;
                  f.conformance_window_flag = false;
                  f.bit_depth_luma_minus8 = 2;
                  f.bit_depth_chroma_minus8 = 2;
                }),
                3840, 2160, "HEVC_H.265 3840x2160 Main 10@5.1 High 4:2:0 10bit"},
        SpsCase{"444_separate_planes_crop_in_luma", with([](HevcSpsFields& f) {
                  f.general_profile_idc = 4;
                  f.chroma_format_idc = 3;
                  // Planes coded separately are each treated as monochrome, so offsets count luma
                  // samples: 1088 - 8 = 1080. The description still says 4:4:4, as it follows
                  // chroma_format_idc.
                  f.separate_colour_plane_flag = true;
                  f.conf_win_bottom_offset = 8;
                }),
                1920, 1080, "HEVC_H.265 1920x1080 Rext@4.1 4:4:4 8bit"},
        SpsCase{"monochrome", with([](HevcSpsFields& f) {
                  f.general_profile_idc = 4;
                  f.chroma_format_idc = 0;
                  // Without chroma the window unit is one luma sample, so cropping 8 lines takes
                  // an offset of 8, where 4:2:0 needs 4.
                  f.conf_win_bottom_offset = 8;
                }),
                1920, 1080, "HEVC_H.265 1920x1080 Rext@4.1 4:0:0 8bit"},
        // Sub-layers' profiles and levels lie between the general level and
        // the size; a sub-layer names another profile and level.
        SpsCase{"three_sub_layers_with_profiles", with([](HevcSpsFields& f) {
                  f.sps_max_sub_layers_minus1 = 2;
                  f.sub_layer_profile_present_flag = true;
                  f.sub_layer_level_present_flag = true;
                }),
                1920, 1080, "HEVC_H.265 1920x1080 Main@4.1 4:2:0 8bit"},
        SpsCase{"seven_sub_layers_levels_only", with([](HevcSpsFields& f) {
                  // Six sub-layers below the highest one is the most the syntax allows. With
                  // levels but no profiles, the parser has to skip by each presence flag
                  // separately to arrive at the picture size.
                  f.sps_max_sub_layers_minus1 = 6;
                  f.sub_layer_level_present_flag = true;
                  f.pic_width_in_luma_samples = 720;
                  f.pic_height_in_luma_samples = 576;
                  f.conformance_window_flag = false;
                }),
                720, 576, "HEVC_H.265 720x576 Main@4.1 4:2:0 8bit"},
        SpsCase{"unknown_profile_and_level", with([](HevcSpsFields& f) {
                  // Numbers without a name are not an error: parsing still returns ok and the
                  // description shows the raw values. 100 is not 30 times any defined level.
                  f.general_profile_idc = 17;
                  f.general_level_idc = 100;
                }),
                1920, 1080, "HEVC_H.265 1920x1080 UnknownProfile(17)@UnknownLevel(100) 4:2:0 8bit"}),
    [](const ::testing::TestParamInfo<SpsCase>& info) { return std::string(info.param.name); });

// Each set differs from a good one in a single respect, so the expected status can be put down to
// that change. The PPS case even keeps the SPS payload and differs only in its NAL unit type.
TEST(HevcSps, RefusesWhatNoSpsHolds) {
  const Bytes good = fixtures::hevc_nal(33, fixtures::hevc_sps_rbsp(HevcSpsFields{}));
  struct Case {
    const char* name;
    Bytes nal;
    HevcSpsStatus status;
  };
  const Case cases[] = {
      {"a PPS", fixtures::hevc_nal(34, fixtures::hevc_sps_rbsp(HevcSpsFields{})), HevcSpsStatus::invalid},
      {"cut before the bit depths", Bytes(good.begin(), good.end() - 2), HevcSpsStatus::truncated},
      {"header only", Bytes(good.begin(), good.begin() + 2), HevcSpsStatus::truncated},
      {"chroma_format_idc 4", fixtures::hevc_nal(33, fixtures::hevc_sps_rbsp(with([](HevcSpsFields& f) {
                                                    // One past the highest defined value, 3 for 4:4:4.
                                                    f.chroma_format_idc = 4;
                                                  }))),
       HevcSpsStatus::invalid},
      {"sps id 16", fixtures::hevc_nal(33, fixtures::hevc_sps_rbsp(with([](HevcSpsFields& f) {
                                          // SPS ids run from 0 to 15, so this is the first one out
                                          // of range.
                                          f.sps_seq_parameter_set_id = 16;
                                        }))),
       HevcSpsStatus::invalid},
      {"window as high as the picture", fixtures::hevc_nal(33, fixtures::hevc_sps_rbsp(with([](HevcSpsFields& f) {
                                                              // 544 × 2 = 1088 lines cropped from a picture 1088
                                                              // lines high, which leaves nothing to show.
                                                              f.conf_win_bottom_offset = 544;
                                                            }))),
       HevcSpsStatus::invalid},
      {"zero width", fixtures::hevc_nal(33, fixtures::hevc_sps_rbsp(with([](HevcSpsFields& f) {
                                           f.pic_width_in_luma_samples = 0;
                                           // With the window off, the zero width is the only thing
                                           // left to refuse.
                                           f.conformance_window_flag = false;
                                         }))),
       HevcSpsStatus::invalid},
  };
  for (const Case& c : cases) {
    // A fresh result for each case, so that the width check below cannot see a size left by an
    // earlier one.
    HevcSps sps;
    EXPECT_EQ(ParseHevcSps(c.nal, sps), c.status) << c.name;
    // A refused set must not hand out a size, even when parsing failed after the size was read, as
    // in the set cut before the bit depths.
    EXPECT_EQ(sps.width, 0) << c.name;
  }
}

TEST(HevcSps, FindsTheNalUnitOfAType) {
  const Bytes sets = fixtures::hevc_parameter_sets(HevcSpsFields{});
  const size_t vps = FindHevcNal(sets, kHevcNalVps);
  const size_t sps = FindHevcNal(sets, kHevcNalSps);
  EXPECT_EQ(vps, 4u);  // behind 00 00 00 01
  // Also rules out 0, the "not found" result, for which sps - 1 below would wrap around and index
  // far outside the set.
  ASSERT_GT(sps, vps);
  EXPECT_EQ(sets[sps - 1], 0x01);
  // The type sits in bits 6 to 1 of the first header byte, so one shift is enough while the top
  // bit is zero: 0x42 >> 1 = 33.
  EXPECT_EQ(sets[sps] >> 1, kHevcNalSps);
  EXPECT_EQ(FindHevcNal(sets, 39), 0u);  // no SEI
  // A header whose second byte lies past the bytes is not found.
  EXPECT_EQ(FindHevcNal(Bytes{0x00, 0x00, 0x01, 0x42}, kHevcNalSps), 0u);
}

}  // namespace
}  // namespace korvane
