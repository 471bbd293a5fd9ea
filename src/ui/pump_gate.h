// Decides when "let the message queue run" does real work.
//
// The scan asks once per packet (ten million times in a large scan), so the
// question must cost next to nothing: a relaxed load of a flag. A ticker
// thread raises the flag every period while a command runs; the UI thread
// takes it down when it processes its events. The ticker touches nothing but
// the flag, so every widget stays on the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvane::ui {

class PumpGate {
 public:
  explicit PumpGate(std::chrono::milliseconds period) : period_(period) {}
  ~PumpGate() { stop(); }
  PumpGate(const PumpGate&) = delete;
  PumpGate& operator=(const PumpGate&) = delete;

  // Starts ticking (the first tick comes one period from now); stop() ends it.
  void start();
  void stop();

  // True at most once per period while ticking; clears the flag it reports.
  bool take() {
    if (!due_.load(std::memory_order_relaxed)) return false;
    due_.store(false, std::memory_order_relaxed);
    return true;
  }

 private:
  const std::chrono::milliseconds period_;
  std::atomic<bool> due_{false};
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread ticker_;
};

}  // namespace korvane::ui
