/*
 * Turns Ctrl-C into a flag that can be polled, and prints box texts as single lines. Once
 * install_stop_on_interrupt has run, on_interrupt sets g_interrupted, which
 * CliReporter::stop_requested reads through interrupt_requested; nothing here clears it again.
 */
#include "cli/cli_reporter.h"

#include <signal.h>

#include <atomic>

namespace korvane::cli {
namespace {

// The one piece of process-wide state: a signal handler can reach nothing else.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void on_interrupt(int) { g_interrupted.store(true, std::memory_order_relaxed); }

}  // namespace

void install_stop_on_interrupt() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets an interrupted read carry on instead of failing with EINTR, so the stop takes
  // effect only when the flag is next polled.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

bool interrupt_requested() { return g_interrupted.load(std::memory_order_relaxed); }

std::string one_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

void CliReporter::message(std::string_view text) {
  messages.emplace_back(text);
  if (boxes_ != nullptr) std::fprintf(boxes_, "%s\n", one_line(text).c_str());
}

void CliReporter::notice(std::string_view text) {
  messages.emplace_back(text);
  if (boxes_ != nullptr) std::fprintf(boxes_, "%s\n", one_line(text).c_str());
}

}  // namespace korvane::cli
