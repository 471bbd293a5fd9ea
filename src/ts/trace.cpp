#include "ts/trace.h"

#include <atomic>
#include <cstdarg>

namespace korvane {
namespace {
// The sink is the one piece of process-wide state: it belongs to the front end,
// which picks it once at start-up.
std::atomic<std::FILE*>& sink_slot() {
  static std::atomic<std::FILE*> slot{stdout};
  return slot;
}
}  // namespace

void set_trace_sink(std::FILE* sink) { sink_slot().store(sink, std::memory_order_relaxed); }

std::FILE* trace_sink() { return sink_slot().load(std::memory_order_relaxed); }

void trace(const char* format, ...) {
  std::FILE* out = trace_sink();
  if (out == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
}

}  // namespace korvane
