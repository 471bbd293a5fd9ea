// Which failed trims `watch` tries again: those whose cause can pass while
// the recording stays as it is (no room, a device that failed a read or a
// write, an output folder not writable yet, a stop), as against those in the recording itself (not a transport
// stream, no video, nothing to cut), which another try would only repeat.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/fault.h"
#include "cli/watch/watch_inputs.h"

namespace korvane::cli {

// True when a trim failed for a reason that may be gone later: no room, a
// device that failed a read or a write (errno), an output that may not be
// written for now (EACCES, EPERM, EROFS), a stop. The one place that
// decides it: everything else asks here.
bool is_recoverable(const Fault& fault);

// The waits between tries: `first` after the first failure, doubled after
// each further one up to `longest`.
struct RetryDelays {
  std::chrono::milliseconds first{10'000};
  std::chrono::milliseconds longest{300'000};
};

// The recordings waiting for another try, each in the version that failed.
class RetrySchedule {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RetrySchedule(RetryDelays delays) : delays_(delays) {}

  // Notes another failure of `name` in version `stamp` at `now` and returns
  // the wait before the next try. A new version starts again from `first`.
  std::chrono::milliseconds failed(const std::string& name, const FileStamp& stamp, Clock::time_point now);
  // True when `name` in version `stamp` has failed before in this run.
  bool retrying(const std::string& name, const FileStamp& stamp) const;
  // True when `name` in version `stamp` is waiting and its time has not come.
  bool waiting(const std::string& name, const FileStamp& stamp, Clock::time_point now) const;
  void forget(const std::string& name) { pending_.erase(name); }

  // The names whose time has come, with the versions that failed.
  std::vector<std::pair<std::string, FileStamp>> due(Clock::time_point now) const;
  // When the next try falls due; none when nothing waits.
  std::optional<Clock::time_point> next_due() const;

 private:
  struct Pending {
    FileStamp stamp;
    std::chrono::milliseconds delay;
    Clock::time_point at;
  };
  RetryDelays delays_;
  std::map<std::string, Pending> pending_;
};

}  // namespace korvane::cli
