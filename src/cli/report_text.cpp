#include "cli/report_text.h"

#include <charconv>

namespace korvane::cli {

ReportText& ReportText::text(std::string_view s) {
  text_.append(s);
  return *this;
}

ReportText& ReportText::decimal(int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text_.append(digits, end);
  return *this;
}

ReportText& ReportText::decimal(uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text_.append(digits, end);
  return *this;
}

ReportText& ReportText::hex(uint64_t value) {
  char digits[20];
  char* end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  for (char* c = digits; c != end; ++c) {
    if (*c >= 'a') *c = static_cast<char>(*c - 'a' + 'A');
  }
  text_.append(digits, end);
  return *this;
}

ReportText& ReportText::padded(int64_t value, int width) {
  if (value < 0) {
    text_.push_back('-');
    --width;
  }
  char digits[24];
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  for (int n = static_cast<int>(end - digits); n < width; ++n) text_.push_back('0');
  text_.append(digits, end);
  return *this;
}

ReportText& ReportText::clock(int64_t ms) {
  padded(ms / 3600000, 2).text(":");
  padded(ms / 60000 % 60, 2).text(":");
  padded(ms / 1000 % 60, 2).text(".");
  return padded(ms % 1000, 3);
}

void ReportText::flush(std::FILE* out) {
  std::fwrite(text_.data(), 1, text_.size(), out);
  text_.clear();
}

}  // namespace korvane::cli
