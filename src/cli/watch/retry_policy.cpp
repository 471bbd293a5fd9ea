#include "cli/watch/retry_policy.h"

#include <algorithm>
#include <cerrno>

namespace korvane::cli {

bool is_recoverable(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::stopped:
    case FaultKind::no_room: return true;
    case FaultKind::read:
    case FaultKind::write:
    case FaultKind::create:
    case FaultKind::rename: break;
    default: return false;  // the recording itself: another try would only repeat it
  }
  switch (fault.error) {
    case EIO:        // a read or write the device failed
    case ENXIO:      // a device that went away
    case ENODEV:
    case ENOMEDIUM:  // a removable disk taken out
    case ESTALE:     // a network share remounted under the file
    case ETIMEDOUT:  // or one that stopped answering
    case EHOSTDOWN:
    case EHOSTUNREACH:
      return true;
    // An output folder an administrator has yet to open for writing, or a
    // disk mounted read-only for a while (after a check, or by mistake).
    case EACCES:
    case EPERM:
    case EROFS:
      return fault.kind != FaultKind::read;
    default: return false;
  }
}

std::chrono::milliseconds RetrySchedule::failed(const std::string& name, const FileStamp& stamp,
                                                Clock::time_point now) {
  std::chrono::milliseconds delay = delays_.first;
  if (const auto found = pending_.find(name); found != pending_.end() && found->second.stamp == stamp) {
    delay = std::min(found->second.delay * 2, delays_.longest);
  }
  delay = std::min(delay, delays_.longest);
  pending_[name] = Pending{stamp, delay, now + delay};
  return delay;
}

bool RetrySchedule::retrying(const std::string& name, const FileStamp& stamp) const {
  const auto found = pending_.find(name);
  return found != pending_.end() && found->second.stamp == stamp;
}

bool RetrySchedule::waiting(const std::string& name, const FileStamp& stamp, Clock::time_point now) const {
  const auto found = pending_.find(name);
  return found != pending_.end() && found->second.stamp == stamp && found->second.at > now;
}

std::vector<std::pair<std::string, FileStamp>> RetrySchedule::due(Clock::time_point now) const {
  std::vector<std::pair<std::string, FileStamp>> names;
  for (const auto& [name, pending] : pending_) {
    if (pending.at <= now) names.emplace_back(name, pending.stamp);
  }
  return names;
}

std::optional<RetrySchedule::Clock::time_point> RetrySchedule::next_due() const {
  std::optional<Clock::time_point> next;
  for (const auto& [name, pending] : pending_) {
    if (!next || pending.at < *next) next = pending.at;
  }
  return next;
}

}  // namespace korvane::cli
