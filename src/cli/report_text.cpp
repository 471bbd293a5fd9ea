/*
 * Appends numbers and stream times to one buffer whose string size is its room, not its content. A
 * writer reserves its longest possible output through room(), writes in place and sets used_ from
 * the end pointer it gets back.
 */
#include "cli/report_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "analysis/clock_text.h"

namespace korvane::cli {
namespace {

// The longest a decimal or hexadecimal 64-bit number gets, sign included.
constexpr size_t kNumberBytes = 24;

}  // namespace

// Doubling keeps repeated appends cheap; the second term covers the empty start, where a request
// for 24 bytes makes 0 + 24 + 65536 = 65560.
void ReportText::grow(size_t count) { text_.resize(std::max(text_.size() * 2, used_ + count + kFlushBytes)); }

ReportText& ReportText::decimal(int64_t value) {
  char* at = room(kNumberBytes);
  used_ = static_cast<size_t>(std::to_chars(at, at + kNumberBytes, value).ptr - text_.data());
  return *this;
}

ReportText& ReportText::decimal(uint64_t value) {
  char* at = room(kNumberBytes);
  used_ = static_cast<size_t>(std::to_chars(at, at + kNumberBytes, value).ptr - text_.data());
  return *this;
}

ReportText& ReportText::hex(uint64_t value) {
  char* at = room(kNumberBytes);
  char* end = std::to_chars(at, at + kNumberBytes, value, 16).ptr;
  for (char* c = at; c != end; ++c) {
    // to_chars writes a to f in lower case; the digits sort below 'a' and stay as they are.
    if (*c >= 'a') *c = static_cast<char>(*c - 'a' + 'A');
  }
  used_ = static_cast<size_t>(end - text_.data());
  return *this;
}

ReportText& ReportText::clock(int64_t ms) {
  char* at = room(kClockTextBytes);
  used_ = static_cast<size_t>(write_clock(at, ms) - text_.data());
  return *this;
}

void ReportText::flush(std::FILE* out) {
  std::fwrite(text_.data(), 1, used_, out);
  // Only the count goes back to zero: the buffer keeps its size for the next records.
  used_ = 0;
}

}  // namespace korvane::cli
