/*
 * A background thread raises an atomic flag once a period; starting again first joins the old
 * thread.
 */
#include "ui/pump_gate.h"

namespace korvane::ui {

void PumpGate::start() {
  stop();
  due_.store(false, std::memory_order_relaxed);
  ticker_ = std::jthread([this](std::stop_token token) {
    std::unique_lock lock(mutex_);
    while (!token.stop_requested()) {
      // Sleeps one period; a stop request cuts the sleep short.
      wake_.wait_for(lock, token, period_, [] { return false; });
      // A wait cut short by stop is not a tick.
      if (token.stop_requested()) break;
      due_.store(true, std::memory_order_relaxed);
    }
  });
}

void PumpGate::stop() {
  if (!ticker_.joinable()) return;
  ticker_.request_stop();
  ticker_.join();
  // After the join, nothing can raise it again.
  due_.store(false, std::memory_order_relaxed);
}

}  // namespace korvane::ui
