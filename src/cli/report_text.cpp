#include "cli/report_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace korvane::cli {
namespace {

// The longest a decimal or hexadecimal 64-bit number gets, sign included.
constexpr size_t kNumberBytes = 24;

}  // namespace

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
    if (*c >= 'a') *c = static_cast<char>(*c - 'a' + 'A');
  }
  used_ = static_cast<size_t>(end - text_.data());
  return *this;
}

ReportText& ReportText::padded(int64_t value, int width) {
  char* at = room(kNumberBytes + static_cast<size_t>(std::max(width, 0)));
  if (value < 0) {
    *at++ = '-';
    --width;
  }
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* end = std::to_chars(at, at + kNumberBytes, magnitude).ptr;
  const int digits = static_cast<int>(end - at);
  if (digits < width) {
    const size_t zeros = static_cast<size_t>(width - digits);
    std::memmove(at + zeros, at, static_cast<size_t>(digits));
    std::memset(at, '0', zeros);
    end += zeros;
  }
  used_ = static_cast<size_t>(end - text_.data());
  return *this;
}

ReportText& ReportText::clock(int64_t ms) {
  padded(ms / 3600000, 2).text(":");
  padded(ms / 60000 % 60, 2).text(":");
  padded(ms / 1000 % 60, 2).text(".");
  return padded(ms % 1000, 3);
}

void ReportText::flush(std::FILE* out) {
  std::fwrite(text_.data(), 1, used_, out);
  used_ = 0;
}

}  // namespace korvane::cli
