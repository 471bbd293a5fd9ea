// When a file counts as complete under `watch --settle`: its size and
// modification time unchanged for the settle time. Nothing tells when a
// writer on another machine has finished, so the only sign is that the file
// stops changing.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "cli/watch/watch_inputs.h"

namespace korvane::cli {

class SettleTracker {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SettleTracker(Clock::duration settle) : settle_(settle) {}

  // Takes one look at `name`. True once the same stamp has been seen for the
  // settle time, counted from the first look that saw it (so a change between
  // looks is never taken for quiet).
  bool settled(const std::string& name, const FileStamp& stamp, Clock::time_point now);

  // Drops the looks at names that are no longer waiting.
  void forget(const std::string& name) { looks_.erase(name); }
  void keep_only(const std::set<std::string>& waiting);

  // How long to wait between looks: a fraction of the settle time, so that a
  // settled file is taken soon after, bounded both ways.
  Clock::duration look_interval() const;

 private:
  struct Look {
    FileStamp stamp;
    Clock::time_point since;
  };
  Clock::duration settle_;
  std::map<std::string, Look> looks_;
};

}  // namespace korvane::cli
