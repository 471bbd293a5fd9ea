/*
 * Splits a millisecond count into clock fields and writes them left to right, each starting where
 * the one before ended.
 */
#include "analysis/clock_text.h"

#include <charconv>

namespace korvane {
namespace {

// `value` in `width` digits at least, zeros in front.
char* padded(char* at, uint64_t value, int width) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  // The width is only a minimum: 7 becomes "07", while 123 hours keep all three digits.
  for (int count = static_cast<int>(end - digits); count < width; ++count) *at++ = '0';
  for (const char* d = digits; d != end; ++d) *at++ = *d;
  return at;
}

}  // namespace

char* write_clock(char* at, int64_t ms) {
  const uint64_t total = ms > 0 ? static_cast<uint64_t>(ms) : 0;
  // 3723004 ms gives 1, 2, 3 and 4 here, hence "01:02:03.004".
  at = padded(at, total / 3600000, 2);
  *at++ = ':';
  at = padded(at, total / 60000 % 60, 2);
  *at++ = ':';
  at = padded(at, total / 1000 % 60, 2);
  *at++ = '.';
  return padded(at, total % 1000, 3);
}

std::string clock_text(int64_t ms) {
  char text[kClockTextBytes];
  return std::string(text, write_clock(text, ms));
}

}  // namespace korvane
