#include "cli/watch/signal_stop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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
  signals_fd_ = ::signalfd(-1, &held_, SFD_CLOEXEC);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (signals_fd_ >= 0 && wake_fd_ >= 0) {
    // Sleeps until a signal arrives or the destructor wakes it, so that a
    // command's end waits for nothing.
    watcher_ = std::jthread([this] {
      pollfd fds[2] = {{signals_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      for (;;) {
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          return;
        }
        if (fds[1].revents != 0) return;
        signalfd_siginfo info{};
        if (::read(signals_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) stop_for(static_cast<int>(info.ssi_signo));
      }
    });
    return;
  }
  watcher_ = std::jthread([this](std::stop_token done) {
    // Without those descriptors: waits in short steps, so that the destructor
    // never waits long for it.
    const timespec step{0, 50'000'000};
    while (!done.stop_requested()) {
      const int s = sigtimedwait(&held_, nullptr, &step);
      if (s > 0) stop_for(s);
    }
  });
}

void SignalStop::stop_for(int signal) {
  int none = 0;
  signal_.compare_exchange_strong(none, signal);
  source_.request_stop();
}

SignalStop::~SignalStop() {
  watcher_.request_stop();
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
  }
  watcher_.join();
  for (int fd : {signals_fd_, wake_fd_}) {
    if (fd >= 0) ::close(fd);
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace korvane::cli
