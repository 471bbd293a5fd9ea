/*
 * Tests the helpers that turn bytes into texts of '0' and '1' and read numbers back from them.
 * BitText is a borrowed pointer with a length, and the readers treat whatever lies past that
 * length as zeros. The Exp-Golomb readers decode from the start of the view and add the bits used
 * to a position kept by the caller, so a code that is cut off shows up as a position beyond the
 * end.
 */
#include "es/bit_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// Borrows the characters, so the string must outlive the view; a temporary lasts until the end of
// the statement that uses it. Taking size() keeps embedded NUL characters.
BitText view(const std::string& s) { return BitText{s.data(), static_cast<uint32_t>(s.size())}; }

TEST(ByteToBitText, WritesEightCharactersMsbFirst) {
  std::string dst(10, 'x');
  ByteToBitText(dst.data(), 0xA6);
  // Exactly eight characters change and no terminator is added, so the two fill characters
  // survive.
  EXPECT_EQ(dst, "10100110xx");
  ByteToBitText(dst.data() + 2, 0x01);
  EXPECT_EQ(dst, "1000000001");
}

TEST(BitTextToInt, ReadsBinary) {
  EXPECT_EQ(BitTextToInt(view("1011"), 4), 11u);
  EXPECT_EQ(BitTextToInt(view("1011"), 2), 2u);
  EXPECT_EQ(BitTextToInt(view("1011"), 0), 0u);
  // Anything but '1' is a clear bit.
  EXPECT_EQ(BitTextToInt(view(std::string("1 1\0", 4)), 4), 0b1010u);
  EXPECT_EQ(BitTextToInt(view(std::string(32, '1')), 32), 0xFFFFFFFFu);
  // Beyond 32 characters only the low 32 bits stay.
  EXPECT_EQ(BitTextToInt(view("1" + std::string(31, '0') + "101"), 35), 5u);
}

TEST(BitTextToInt, MissingCharactersReadAsZero) {
  const std::string backing = "11111111";
  // The view ends after two characters; the ones behind it are not read.
  const BitText text{backing.data(), 2};
  EXPECT_EQ(BitTextToInt(text, 4), 0b1100u);
  EXPECT_EQ(BitTextToInt(text + 1, 4), 0b1000u);
  EXPECT_EQ(BitTextToInt(text + 2, 4), 0u);
  EXPECT_EQ(BitTextToInt(text + 9, 4), 0u);
  // The two ones are followed by 38 zeros and so move out of the 32-bit result.
  EXPECT_EQ(BitTextToInt(text, 40), 0u);
}

TEST(BitText, PlusNarrowsTheView) {
  const std::string s = "0101";
  EXPECT_EQ((view(s) + 1).length, 3u);
  EXPECT_EQ((view(s) + 1).chars, s.data() + 1);
  EXPECT_EQ((view(s) + 4).length, 0u);
  // Stepping past the end gives an empty view; the length must not wrap below zero.
  EXPECT_EQ((view(s) + 100).length, 0u);
}

// One code with its unsigned and signed readings. Both readings use up the same number of bits.
struct GolombCase {
  const char* text;
  uint32_t ue;
  int32_t se;
  uint32_t advance;
};

class ExpGolomb : public ::testing::TestWithParam<GolombCase> {};

TEST_P(ExpGolomb, DecodesAndAdvances) {
  const GolombCase& c = GetParam();
  // A start other than zero shows that the position is added to and does not choose where reading
  // begins.
  uint32_t pos = 10;
  EXPECT_EQ(BitTextUE(view(c.text), pos), c.ue);
  EXPECT_EQ(pos, 10 + c.advance);
  pos = 0;
  EXPECT_EQ(BitTextSE(view(c.text), pos), c.se);
  EXPECT_EQ(pos, c.advance);
}

// An unsigned value k maps to (k + 1) / 2 when odd and to -k / 2 when even. For "0001110", three
// zeros announce three suffix bits: 8 + 6 - 1 = 13, signed 7. Characters after a complete code are
// ignored, as in "1000".
INSTANTIATE_TEST_SUITE_P(Codes, ExpGolomb,
                         ::testing::Values(GolombCase{"1", 0, 0, 1}, GolombCase{"1000", 0, 0, 1},
                                           GolombCase{"010", 1, 1, 3}, GolombCase{"011", 2, -1, 3},
                                           GolombCase{"00100", 3, 2, 5}, GolombCase{"00101", 4, -2, 5},
                                           GolombCase{"00110", 5, 3, 5}, GolombCase{"00111", 6, -3, 5},
                                           GolombCase{"0001110", 13, 7, 7}, GolombCase{"00011101111", 13, 7, 7},
                                           // 2^16 - 1 + 0xABCD
                                           GolombCase{"00000000000000001"
                                                      "1010101111001101",
                                                      0xFFFFu + 0xABCDu, -static_cast<int32_t>((0xFFFFu + 0xABCDu) / 2),
                                                      33}));

TEST(ExpGolomb, LongestCodeKeepsLow32Bits) {
  // 32 zeros, the 1, then 32 zeros: 2^32 - 1, which stays 0xFFFFFFFF.
  const std::string code = std::string(32, '0') + "1" + std::string(32, '0');
  uint32_t pos = 0;
  EXPECT_EQ(BitTextUE(view(code), pos), 0xFFFFFFFFu);
  EXPECT_EQ(pos, 65u);
}

TEST(ExpGolomb, RunningOffTheEndMovesPastIt) {
  // None of these holds a '1', so no code ever completes. The returned value is left open; only
  // the position has to tell the caller.
  for (const std::string s : {"", "0", "000", "0000000000"}) {
    uint32_t pos = 5;
    BitTextUE(view(s), pos);
    EXPECT_GT(pos, 5 + s.size()) << "'" << s << "'";
    pos = 5;
    BitTextSE(view(s), pos);
    EXPECT_GT(pos, 5 + s.size()) << "'" << s << "'";
  }
}

TEST(ExpGolomb, StopsAtTheViewEndNotTheBacking) {
  // A '1' lies behind the end of the view; the reader must not see it.
  const std::string backing = "0001";
  uint32_t pos = 0;
  BitTextUE(BitText{backing.data(), 3}, pos);
  EXPECT_GT(pos, 3u);
}

TEST(ExpGolomb, SuffixCutByTheEndReadsZerosAndOverruns) {
  // The '1' is inside, two of its three suffix bits are not.
  uint32_t pos = 0;
  // The suffix reads as "100", so the value is 8 + 4 - 1 = 11, and the position counts all seven
  // bits of the code although only five exist.
  EXPECT_EQ(BitTextUE(view("00011"), pos), 0b1100u - 1);
  EXPECT_EQ(pos, 7u);
}

}  // namespace
}  // namespace korvane
