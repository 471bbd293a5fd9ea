// Test helpers around the trace facility: silence it for the whole test
// program, or capture what one call writes.
#pragma once

#include <cstdio>
#include <string>

namespace korvane::test_support {

// Sends trace lines to a memory stream while it lives; text() returns what
// was written so far. Restores the previous sink on destruction.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;
  std::string text();

 private:
  std::FILE* previous_;
  std::FILE* stream_;
  char* buffer_ = nullptr;
  size_t size_ = 0;
};

}  // namespace korvane::test_support
