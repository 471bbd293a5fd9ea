/*
 * Checks the decoding of seven-byte AAC frame headers, the sync test on their first two bytes, and
 * the text labels built from decoded fields. The parameterized cases run one path end to end:
 * bytes go through ParseAdtsHeader into an AdtsHeader, whose fields are compared before it is
 * passed to FormatAdtsLabel. Input is either literal bytes or built by fixtures::adts_header from
 * named fields. Tests of out-of-range values fill in the header or channel number directly, since
 * the bit fields are too narrow to hold them.
 */
#include "es/adts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/es_builder.h"
#include "trace_capture.h"

namespace korvane {
namespace {

using fixtures::Bytes;

struct AdtsCase {
  Bytes bytes;
  // The bitrate is frame_length * 8 * rate / 1024, as a frame carries 1024 samples per channel:
  // 371 * 8 * 44100 / 1024 = 127821.09, kept as 127821.
  AdtsHeader expected;
  // 0 when the frequency index has a rate, -1 when it has none.
  int result;
  const char* label;
};

class AdtsHeaders : public ::testing::TestWithParam<AdtsCase> {};

TEST_P(AdtsHeaders, DecodeAndDescribe) {
  const AdtsCase& c = GetParam();
  AdtsHeader h{};
  // EXPECT_EQ does not end the test, so after a -1 result the fields and the label are still
  // compared.
  EXPECT_EQ(ParseAdtsHeader(c.bytes.data(), h), c.result);
  EXPECT_EQ(h.id, c.expected.id);
  EXPECT_EQ(h.profile, c.expected.profile);
  EXPECT_EQ(h.sampling_frequency, c.expected.sampling_frequency);
  EXPECT_EQ(h.channel_configuration, c.expected.channel_configuration);
  EXPECT_EQ(h.frame_length, c.expected.frame_length);
  EXPECT_EQ(h.bitrate, c.expected.bitrate);
  EXPECT_EQ(FormatAdtsLabel(h), c.label);
}

// In the first example 0x4C is 01 0011 0 0 in binary: profile 1, frequency index 3 (48000). The
// length joins the low 2 bits of the fourth byte, the whole fifth and the top 3 bits of the sixth:
// 0, 0x60 and 0 give 96 * 8 = 768.
INSTANTIATE_TEST_SUITE_P(
    Examples, AdtsHeaders,
    ::testing::Values(
        AdtsCase{{0xFF, 0xF1, 0x4C, 0x80, 0x60, 0x1F, 0xFC},
                 {0, 1, 48000, 2, 768, 288000},
                 0,
                 "[MPEG4-AAC AAC_LC] 48000Hz stereo(L,R) 288.000kbps 768Byte"},
        AdtsCase{{0xFF, 0xF9, 0x4C, 0x80, 0x60, 0x1F, 0xFC},
                 {1, 1, 48000, 2, 768, 288000},
                 0,
                 "[MPEG2-AAC LC] 48000Hz stereo(L,R) 288.000kbps 768Byte"},
        AdtsCase{{0xFF, 0xF9, 0x4D, 0x80, 0xC0, 0x1F, 0xFC},
                 {1, 1, 48000, 6, 1536, 576000},
                 0,
                 "[MPEG2-AAC LC] 48000Hz 5.1ch(C,L,R,BL,BR,LFE) 576.000kbps 1536Byte"},
        AdtsCase{{0xFF, 0xF1, 0x50, 0x80, 0x2E, 0x7F, 0xFC},
                 {0, 1, 44100, 2, 371, 127821},
                 0,
                 "[MPEG4-AAC AAC_LC] 44100Hz stereo(L,R) 127.821kbps 371Byte"},
        // Index 13: no rate, the other fields are still filled.
        AdtsCase{fixtures::adts_header({.mpeg2 = true, .profile = 2, .sampling_frequency_index = 13,
                                        .channel_configuration = 5, .frame_length = 400}),
                 {1, 2, 0, 5, 400, 0},
                 -1,
                 "[MPEG2-AAC SSR] 0Hz 5ch(C,L,R,BL,BR) 0.000kbps 400Byte"},
        // Largest frame at the highest rate: the product passes 2^32.
        AdtsCase{fixtures::adts_header({.profile = 0, .sampling_frequency_index = 0, .channel_configuration = 7,
                                        .frame_length = 8191}),
                 {0, 0, 96000, 7, 8191, 6143250},
                 0,
                 "[MPEG4-AAC AAC_MAIN] 96000Hz 7.1ch(C,L,R,BL,BR,SL,SR,LFE) 6143.250kbps 8191Byte"},
        AdtsCase{fixtures::adts_header({.mpeg2 = true, .profile = 3, .sampling_frequency_index = 11,
                                        .channel_configuration = 1, .frame_length = 256}),
                 {1, 3, 8000, 1, 256, 16000},
                 0,
                 "[MPEG2-AAC (Reverved)] 8000Hz mono(C) 16.000kbps 256Byte"},
        AdtsCase{fixtures::adts_header({.profile = 3, .sampling_frequency_index = 4, .channel_configuration = 0,
                                        .frame_length = 1024}),
                 {0, 3, 44100, 0, 1024, 352800},
                 0,
                 "[MPEG4-AAC AAC_LTP] 44100Hz custom 352.800kbps 1024Byte"}));

TEST(AdtsHeaders, EverySampleRateIndex) {
  // Indexes 12 to 15 have no rate and must give -1, with rate and bitrate both 0.
  const uint32_t rates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                              16000, 12000, 11025, 8000,  0,     0,     0,     0};
  for (uint8_t index = 0; index < 16; ++index) {
    const Bytes bytes = fixtures::adts_header({.sampling_frequency_index = index, .frame_length = 1000});
    AdtsHeader h{};
    EXPECT_EQ(ParseAdtsHeader(bytes.data(), h), rates[index] != 0 ? 0 : -1) << int{index};
    EXPECT_EQ(h.sampling_frequency, rates[index]) << int{index};
    // The division drops the fraction: at 22050 Hz, 8000 * 22050 / 1024 = 172265.6 becomes 172265.
    EXPECT_EQ(h.bitrate, static_cast<uint32_t>(uint64_t{1000} * 8 * rates[index] / 1024)) << int{index};
  }
}

TEST(AdtsHeaders, TracesFrameLength) {
  // Must exist before the parse, whose trace output it collects.
  test_support::TraceCapture capture;
  AdtsHeader h{};
  ParseAdtsHeader(Bytes{0xFF, 0xF1, 0x4C, 0x80, 0x60, 0x1F, 0xFC}.data(), h);
  EXPECT_EQ(capture.text(), "frame_length=768\n");
}

TEST(AdtsHeaders, UnknownProfilePairLeavesNameEmpty) {
  // An id of 7 still gets the MPEG2-AAC prefix but matches no profile name, so a space is left
  // before the bracket.
  const AdtsHeader h{7, 1, 48000, 2, 768, 288000};
  EXPECT_EQ(FormatAdtsLabel(h), "[MPEG2-AAC ] 48000Hz stereo(L,R) 288.000kbps 768Byte");
  const AdtsHeader odd_channels{0, 1, 48000, 9, 768, 288000};
  EXPECT_EQ(FormatAdtsLabel(odd_channels), "[MPEG4-AAC AAC_LC] 48000Hz UnKnown 288.000kbps 768Byte");
}

TEST(IsAdtsSync, SyncwordAndLayerOnly) {
  // These differ only in the id bit (0x08) and the protection bit (0x01), which must not affect
  // the result; 0 means a match.
  for (uint8_t second : {0xF1, 0xF9, 0xF0, 0xF8}) {
    EXPECT_EQ(IsAdtsSync(Bytes{0xFF, second}.data()), 0) << std::hex << int{second};
  }
  // 0xF3 and 0xF5 each set a layer bit, 0xE1 clears the last sync bit, and 0xFE breaks the first
  // byte.
  for (const Bytes& b : {Bytes{0xFF, 0xF3}, Bytes{0xFF, 0xF5}, Bytes{0xFF, 0xE1}, Bytes{0xFE, 0xF1}, Bytes{0x00, 0x00}}) {
    EXPECT_EQ(IsAdtsSync(b.data()), 1) << std::hex << int{b[0]} << " " << int{b[1]};
  }
}

TEST(ChannelLabels, LongAndShort) {
  const char* const long_labels[] = {"custom",           "mono(C)",
                                     "stereo(L,R)",      "3ch(C,L,R)",
                                     "4ch(C,L,R,BC)",    "5ch(C,L,R,BL,BR)",
                                     "5.1ch(C,L,R,BL,BR,LFE)", "7.1ch(C,L,R,BL,BR,SL,SR,LFE)"};
  const char* const short_labels[] = {"custom", "1", "2", "3", "4", "5", "5.1", "7.1"};
  for (int8_t v = 0; v < 8; ++v) {
    EXPECT_EQ(AdtsChannelLabel(v), long_labels[v]);
    EXPECT_EQ(ChannelShortLabel(v), short_labels[v]);
  }
  // The first value past the labels, then the int8_t extremes and -1: a negative number must not
  // be used as an index.
  for (int8_t v : {int8_t{8}, int8_t{127}, int8_t{-1}, int8_t{-128}}) {
    EXPECT_EQ(AdtsChannelLabel(v), "UnKnown") << int{v};
    EXPECT_EQ(ChannelShortLabel(v), "UnKnown") << int{v};
  }
  // The longest label fits the 29 characters the callers set aside.
  EXPECT_EQ(AdtsChannelLabel(7).size(), 28u);
}

}  // namespace
}  // namespace korvane
