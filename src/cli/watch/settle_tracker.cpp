/*
 * Remembers for each name its latest stamp and when that stamp was first seen, and measures quiet
 * time from there.
 */
#include "cli/watch/settle_tracker.h"

#include <algorithm>

namespace korvane::cli {

bool SettleTracker::settled(const std::string& name, const FileStamp& stamp, Clock::time_point now) {
  auto [look, added] = looks_.try_emplace(name, Look{stamp, now});
  // With a 10 s settle time, a change seen at 8 s delays completion to 18 s.
  if (!added && look->second.stamp != stamp) look->second = Look{stamp, now};
  return now - look->second.since >= settle_;
}

void SettleTracker::keep_only(const std::set<std::string>& waiting) {
  std::erase_if(looks_, [&waiting](const auto& look) { return !waiting.contains(look.first); });
}

SettleTracker::Clock::duration SettleTracker::look_interval() const {
  using std::chrono::milliseconds;
  // 4 s gives looks every 1 s; 20 s is held to 2 s.
  return std::clamp<Clock::duration>(settle_ / 4, milliseconds(100), milliseconds(2000));
}

}  // namespace korvane::cli
