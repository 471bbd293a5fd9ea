/*
 * Tests the helpers that work on raw byte buffers: big-endian reads, a masked compare, a mask of
 * leading ones, a left shift across bytes and reads of the topmost bits. They take bare pointers,
 * so the tests also pin how far each may reach, using null pointers, one-byte arrays and guard
 * bytes behind the data.
 */
#include "es/byte_readers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ReadBE, AssemblesBigEndian) {
  const Bytes ones = {0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes start_code = {0x00, 0x00, 0x01, 0xB3};
  const Bytes mixed = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(ReadBE32(ones.data()), 4294967295u);
  EXPECT_EQ(ReadBE32(start_code.data()), 435u);
  EXPECT_EQ(ReadBE32(mixed.data()), 0x12345678u);
  // The narrower reads take the leading bytes of the same buffer, not the trailing ones.
  EXPECT_EQ(ReadBE24(mixed.data()), 0x123456u);
  EXPECT_EQ(ReadBE16(Bytes{0x1F, 0xFF}.data()), 8191u);
  EXPECT_EQ(ReadBE16(mixed.data()), 0x1234u);
}

TEST(MaskedCompare, MatchesUnderMask) {
  const Bytes data = {0x47, 0x41, 0x00, 0x1B};
  const Bytes mask = {0xFF, 0x40, 0x00, 0xFF};
  // The second byte differs, 0x41 against 0x40, but mask 0x40 leaves only the bit they share. The
  // zero mask byte makes the third position match whatever it holds.
  EXPECT_EQ(MaskedCompare(data.data(), mask.data(), Bytes{0x47, 0x40, 0x00, 0x1B}.data(), 4), 0);
  EXPECT_EQ(MaskedCompare(data.data(), mask.data(), Bytes{0x47, 0x40, 0x00, 0x1C}.data(), 4), -1);
  // Here the masked bit itself differs: 0x41 & 0x40 is 0x40, while the pattern has 0x00.
  EXPECT_EQ(MaskedCompare(data.data(), mask.data(), Bytes{0x47, 0x00, 0x00, 0x1B}.data(), 4), -1);
}

TEST(MaskedCompare, ZeroCountReadsNothing) {
  // Null pointers are fine with a count of zero because nothing is read.
  EXPECT_EQ(MaskedCompare(nullptr, nullptr, nullptr, 0), 0);
}

TEST(MaskedCompare, StopsAtFirstMismatch) {
  // Only one byte of each array exists; reading a second would be caught
  // by the sanitizer builds.
  const auto data = std::make_unique<uint8_t[]>(1);
  const auto mask = std::make_unique<uint8_t[]>(1);
  const auto pattern = std::make_unique<uint8_t[]>(1);
  data[0] = 0x12;
  mask[0] = 0xFF;
  pattern[0] = 0x13;
  EXPECT_EQ(MaskedCompare(data.get(), mask.get(), pattern.get(), 100), -1);
}

TEST(TopBitMask, SetsTopBits) {
  struct Case {
    int32_t n;
    uint8_t expected;
  };
  // Values outside 0 to 8 are clamped: negative ones give no bits and large ones a full byte. In
  // between, n = 4 gives 0xF0.
  for (const Case c : {Case{-3, 0x00}, Case{0, 0x00}, Case{1, 0x80}, Case{4, 0xF0}, Case{7, 0xFE}, Case{8, 0xFF},
                       Case{1000, 0xFF}}) {
    uint8_t b = 0;
    TopBitMask(c.n, b);
    EXPECT_EQ(b, c.expected) << "n=" << c.n;
  }
}

// A std::array, so each test can copy it, shift the copy and compare the whole result.
constexpr std::array<uint8_t, 8> kShiftInput = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

// Covers shifts within a byte, by whole bytes and by both. For n = 3 the first byte is 0x12 << 3
// joined with the top three bits of 0x34: 0x90 | 0x01 = 0x91. For n = 57 only the low seven bits
// of 0xF0 are left, moved to the top as 0xE0. A shift by all 64 bits is accepted and clears the
// buffer.
TEST(ShiftLeftBits, ShiftsWholeStringWithZerosEntering) {
  struct Case {
    uint32_t n;
    std::array<uint8_t, 8> expected;
  };
  const Case cases[] = {
      {3, {0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7, 0x80}},
      {4, {0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00}},
      {8, {0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x00}},
      {12, {0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x00}},
      {16, {0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x00, 0x00}},
      {63, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {60, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {57, {0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {64, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    auto buf = kShiftInput;
    EXPECT_EQ(ShiftLeftBits(buf.data(), 8, c.n), 0) << "n=" << c.n;
    EXPECT_EQ(buf, c.expected) << "n=" << c.n;
  }
}

// The return value tells the refusals apart: 2 for fewer than two bytes, 1 for a shift of zero.
// Either way the buffer stays as it was.
TEST(ShiftLeftBits, RefusesOneByteAndZeroShift) {
  auto buf = kShiftInput;
  EXPECT_EQ(ShiftLeftBits(buf.data(), 1, 4), 2);
  EXPECT_EQ(buf, kShiftInput);
  EXPECT_EQ(ShiftLeftBits(buf.data(), 0, 4), 2);
  EXPECT_EQ(buf, kShiftInput);
  EXPECT_EQ(ShiftLeftBits(buf.data(), 8, 0), 1);
  EXPECT_EQ(buf, kShiftInput);
}

TEST(ShiftLeftBits, TouchesOnlyCountBytes) {
  std::array<uint8_t, 4> buf = {0xAB, 0xCD, 0x77, 0x77};
  EXPECT_EQ(ShiftLeftBits(buf.data(), 2, 4), 0);
  // 0xABCD shifted by four is 0xBCD0. The 0x77 bytes behind the count neither change nor feed bits
  // into the second byte.
  EXPECT_EQ(buf, (std::array<uint8_t, 4>{0xBC, 0xD0, 0x77, 0x77}));
}

TEST(PeekBits, ReadsTopBits) {
  const Bytes a5 = {0xA5};
  const Bytes b1234 = {0x12, 0x34};
  const Bytes b123456 = {0x12, 0x34, 0x56};
  EXPECT_EQ(PeekBits8(a5.data(), 4), 10u);
  EXPECT_EQ(PeekBits8(a5.data(), 1), 1u);
  EXPECT_EQ(PeekBits8(a5.data(), 8), 0xA5u);
  EXPECT_EQ(PeekBits16(b1234.data(), 12), 291u);
  // The result is right-aligned: 0x1234 >> 6 = 72.
  EXPECT_EQ(PeekBits16(b1234.data(), 10), 72u);
  EXPECT_EQ(PeekBits16(b1234.data(), 8), 0x12u);
  EXPECT_EQ(PeekBits16(b1234.data(), 15), 0x1234u >> 1);
  // 0x123456 >> 6 = 18641. The buffer holds just three bytes, so the reader must not load a fourth
  // for 18 bits.
  EXPECT_EQ(PeekBits32(b123456.data(), 18), 18641u);
  EXPECT_EQ(PeekBits32(b123456.data(), 16), 0x1234u);
  EXPECT_EQ(PeekBits32(b123456.data(), 3), 0u);
  const Bytes ones = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(PeekBits32(ones.data(), 31), 0x7FFFFFFFu);
}

}  // namespace
}  // namespace korvane
