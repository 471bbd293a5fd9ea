#include "cli/signal_stop.h"

#include <ctime>

namespace korvane::cli {

SignalStop::SignalStop() {
  sigemptyset(&held_);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the caller ignores (nohup, a background job) stops nothing.
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&held_, s);
  }
  pthread_sigmask(SIG_BLOCK, &held_, &previous_);
  watcher_ = std::jthread([this](std::stop_token done) {
    // Waits in short steps so that the destructor never waits long for it.
    const timespec step{0, 50'000'000};
    while (!done.stop_requested()) {
      const int s = sigtimedwait(&held_, nullptr, &step);
      if (s > 0) {
        int none = 0;
        signal_.compare_exchange_strong(none, s);
        source_.request_stop();
      }
    }
  });
}

SignalStop::~SignalStop() {
  watcher_.request_stop();
  watcher_.join();
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace korvane::cli
