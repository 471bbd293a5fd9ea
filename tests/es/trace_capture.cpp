#include "trace_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "ts/trace.h"

namespace korvane::test_support {

TraceCapture::TraceCapture() : previous_(trace_sink()), stream_(open_memstream(&buffer_, &size_)) {
  if (stream_ == nullptr) throw std::runtime_error("open_memstream failed");
  set_trace_sink(stream_);
}

TraceCapture::~TraceCapture() {
  set_trace_sink(previous_);
  std::fclose(stream_);
  std::free(buffer_);
}

std::string TraceCapture::text() {
  std::fflush(stream_);
  return std::string(buffer_, size_);
}

namespace {
// The inspectors trace every field to standard output; in this program that
// would bury the test report, so the sink is off unless a test captures it.
class QuietTrace : public ::testing::Environment {
 public:
  void SetUp() override { set_trace_sink(nullptr); }
};
const auto* const kQuietTrace = ::testing::AddGlobalTestEnvironment(new QuietTrace);
}  // namespace

}  // namespace korvane::test_support
