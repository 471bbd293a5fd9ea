// Interrupt, terminate and hang-up as a stop request: while an instance
// lives, the three signals are held back in every thread and a watcher
// thread turns the first that arrives into a request on its stop source, so
// a running command ends cleanly (no temporary file left) instead of dying.
#pragma once

#include <signal.h>

#include <atomic>
#include <stop_token>
#include <thread>

namespace korvane::cli {

class SignalStop {
 public:
  // Must be made before any other thread starts, so that they inherit the mask.
  SignalStop();
  ~SignalStop();
  SignalStop(const SignalStop&) = delete;
  SignalStop& operator=(const SignalStop&) = delete;

  std::stop_token token() const { return source_.get_token(); }
  // The signal that asked for the stop, 0 while none has.
  int signal() const { return signal_.load(); }

 private:
  void stop_for(int signal);

  sigset_t held_{};
  sigset_t previous_{};
  std::stop_source source_;
  std::atomic<int> signal_{0};
  int signals_fd_ = -1;  // the held signals, read as they arrive
  int wake_fd_ = -1;     // written once by the destructor to end the watcher
  std::jthread watcher_;
};

// The exit status of a command a signal ended: 128 + its number (130 for
// interrupt, 143 for terminate, 129 for hang-up).
inline int signal_exit_status(int signal) { return 128 + signal; }

}  // namespace korvane::cli
