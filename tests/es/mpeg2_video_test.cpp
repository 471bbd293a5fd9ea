/*
 * Checks the MPEG-2 sequence header parser and its text labels on fixed bytes, without running any
 * external tool. Each case passes the eight bytes that follow the start code through
 * ParseSequenceHeader, compares the decoded fields, and then feeds the same struct to
 * describe_sequence_header. Real-looking headers are written out as bytes, while the extremes come
 * from the fixture builder. Separate tests cover the marker bit and the label tables that the
 * description draws on.
 */
#include "es/mpeg2_video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/es_builder.h"

namespace korvane {
namespace {

using fixtures::Bytes;

struct SequenceCase {
  // The header body starts after the 00 00 01 B3 start code, which the parser does not expect to
  // see.
  Bytes bytes;
  SequenceHeader expected;
  const char* description;
};

class SequenceHeaders : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceHeaders, DecodeAndDescribe) {
  const SequenceCase& c = GetParam();
  // The parser receives a pointer into the case's own bytes, so a copy is needed to show that it
  // wrote nothing there.
  const Bytes before = c.bytes;
  SequenceHeader h{};
  ASSERT_EQ(ParseSequenceHeader(h, c.bytes.data()), 0);
  EXPECT_EQ(h.horizontal, c.expected.horizontal);
  EXPECT_EQ(h.vertical, c.expected.vertical);
  EXPECT_EQ(h.aspect_ratio_code, c.expected.aspect_ratio_code);
  EXPECT_EQ(h.frame_rate_code, c.expected.frame_rate_code);
  EXPECT_EQ(h.bit_rate_value, c.expected.bit_rate_value);
  EXPECT_EQ(h.vbv_buffer_bytes, c.expected.vbv_buffer_bytes);
  EXPECT_EQ(describe_sequence_header(h), c.description);
  EXPECT_EQ(c.bytes, before) << "the caller's bytes must stay as they were";
}

// In the first case 78 04 38 splits into two 12-bit sizes, 0x780 = 1920 and 0x438 = 1080, and 34
// holds aspect 3 and rate 4. The next 18 bits are 45000, times 400 is 18000000 bit/s. After one
// marker bit, ten bits give 488, times 2048 is 999424 bytes.
INSTANTIATE_TEST_SUITE_P(
    Examples, SequenceHeaders,
    ::testing::Values(
        SequenceCase{{0x78, 0x04, 0x38, 0x34, 0x2B, 0xF2, 0x2F, 0x40},
                     {1920, 1080, 3, 4, 45000, 999424},
                     "MPEG2 1920x1080 16:9 29.97fps 18000.000kbps 999424Byte"},
        SequenceCase{{0x5A, 0x04, 0x38, 0x34, 0x3D, 0x09, 0x32, 0xA8},
                     {1440, 1080, 3, 4, 62500, 1222656},
                     "MPEG2 1440x1080 16:9 29.97fps 25000.000kbps 1222656Byte"},
        SequenceCase{{0x2D, 0x01, 0xE0, 0x24, 0x0E, 0xA6, 0x23, 0x80},
                     {720, 480, 2, 4, 15000, 229376},
                     "MPEG2 720x480 4:3 29.97fps 6000.000kbps 229376Byte"},
        // Extremes of every field, and a cleared marker bit that nobody checks.
        SequenceCase{fixtures::sequence_header_body({.horizontal_size_value = 4095,
                                                     .vertical_size_value = 4095,
                                                     .aspect_ratio_information = 15,
                                                     .frame_rate_code = 15,
                                                     .bit_rate_value = 262143,
                                                     .marker_bit = false,
                                                     .vbv_buffer_size_value = 1023,
                                                     .constrained_parameters_flag = true,
                                                     .load_intra_quantiser_matrix = true}),
                     {4095, 4095, 15, 15, 262143, 1023 * 2048},
                     "MPEG2 4095x4095 (15) reserved(15)fps 104857.200kbps 2095104Byte"},
        SequenceCase{fixtures::sequence_header_body({.horizontal_size_value = 0,
                                                     .vertical_size_value = 0,
                                                     .aspect_ratio_information = 0,
                                                     .frame_rate_code = 0,
                                                     .bit_rate_value = 0,
                                                     .vbv_buffer_size_value = 0}),
                     {0, 0, 0, 0, 0, 0},
                     "MPEG2 0x0 forbidden(0) forbidden(0)fps 0.000kbps 0Byte"}));

// The marker bit lies between the bit rate and the buffer size. Clearing it must change neither
// neighbour, and the call must still return 0.
TEST(SequenceHeaders, MarkerBitIsNotTested) {
  fixtures::SequenceHeaderFields fields{.horizontal_size_value = 1440, .vertical_size_value = 1080,
                                        .aspect_ratio_information = 3, .frame_rate_code = 4,
                                        .bit_rate_value = 62500, .vbv_buffer_size_value = 597};
  SequenceHeader with_marker{};
  SequenceHeader without_marker{};
  ASSERT_EQ(ParseSequenceHeader(with_marker, fixtures::sequence_header_body(fields).data()), 0);
  fields.marker_bit = false;
  ASSERT_EQ(ParseSequenceHeader(without_marker, fixtures::sequence_header_body(fields).data()), 0);
  EXPECT_EQ(describe_sequence_header(with_marker), describe_sequence_header(without_marker));
  // Two equal descriptions could both be wrong, so one value is also checked against the field
  // that was written.
  EXPECT_EQ(without_marker.vbv_buffer_bytes, 597 * 2048);
}

TEST(SequenceLabels, Tables) {
  // The codes are four bits wide, so both tables need all 16 entries for any header to find a
  // label.
  const char* const aspects[16] = {"forbidden(0)", "1:1",    "4:3",    "16:9",   "2.21:1", "0.8055",
                                   "0.8437",       "0.8935", "0.9375", "0.9815", "1.0255", "1.0695",
                                   "1.1250",       "1.1575", "1.2015", "(15)"};
  const char* const rates[9] = {"forbidden(0)", "23.976", "24", "25", "29.97", "30", "50", "59.94", "60"};
  for (int i = 0; i < 16; ++i) EXPECT_STREQ(AspectRatioLabels[i], aspects[i]) << i;
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(FrameRateLabels[i], rates[i]) << i;
  // Codes 9 to 15 have no rate, and their labels carry the code itself, for example reserved(9).
  for (int i = 9; i < 16; ++i) EXPECT_EQ(FrameRateLabels[i], "reserved(" + std::to_string(i) + ")") << i;
}

}  // namespace
}  // namespace korvane
