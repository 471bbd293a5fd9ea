// The report `analyse` prints: the answer first (the cut, its positions and
// times, the programme, the clip's name), then the tables it came from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "analysis/analyse.h"

namespace korvane::cli {

struct ReportChoice {
  AnalyseOptions options;  // the analysis's, for what a longer scan would change
  bool verbose = false;    // every video, audio and merged record as well
};

void print_report(std::FILE* out, const Analysis& analysis, const std::string& path, const ReportChoice& choice);

// Text put together without printf, for the report's record lines: a
// recording with several audio streams has a few hundred thousand of them,
// and reading a format for each cost as much time as the scan itself.
class ReportText {
 public:
  // In the header, so that a literal's length is known where it is copied.
  ReportText& text(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    used_ += s.size();
    return *this;
  }
  ReportText& decimal(int64_t value);
  ReportText& decimal(uint64_t value);
  ReportText& hex(uint64_t value);  // upper-case digits, as %X
  // A stream time as write_clock writes it.
  ReportText& clock(int64_t ms);

  std::string_view str() const { return {text_.data(), used_}; }
  // Writes out what was put together once it is this long, and at the end.
  static constexpr size_t kFlushBytes = 1 << 16;
  void flush_if_full(std::FILE* out) {
    if (used_ >= kFlushBytes) flush(out);
  }
  void flush(std::FILE* out);

 private:
  // Where the next `count` bytes go; the caller adds what it wrote to used_.
  char* room(size_t count) {
    if (used_ + count > text_.size()) grow(count);
    return text_.data() + used_;
  }
  void grow(size_t count);

  std::string text_;  // its size is the room; the text is its first used_ bytes
  size_t used_ = 0;
};

}  // namespace korvane::cli
