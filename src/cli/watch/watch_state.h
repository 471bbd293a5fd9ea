// The record of the recordings `watch` has handled: one line each in a small
// text file in the output folder, so that neither a restart nor the
// watcher's own clips make it handle a recording twice.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/watch/watch_inputs.h"

namespace korvane::cli {

// The file's name in the output folder.
inline constexpr std::string_view kWatchStateName = ".korvane-watch";
// The outcome of a failure that may pass (retry_policy.h): the recording is
// not handled yet, and is taken again by the running watcher and at a start.
inline constexpr std::string_view kRetryOutcome = "retry";
// The outcome of a clip about to take a name: noted (and flushed) before it
// does, so that a watcher that ends between the name and its record finds
// the clip its own at the next start.
inline constexpr std::string_view kNamingOutcome = "naming";

struct HandledInput {
  std::string name;     // the recording's file name in the watched folder
  FileStamp stamp;      // the version that was handled
  std::string outcome;  // as --json names it: written, nothing-to-cut, no-video, failed; or kRetryOutcome
  std::string output;   // the clip's file name in the output folder; "" when none was written
  std::optional<FileStamp> clip;  // kNamingOutcome: the finished clip's own stamp, which its name keeps
};

// One line of the file without its newline, and back. Tabs separate the
// fields (outcome, size, time, name, clip; a naming line adds the clip's
// size and time); a backslash, tab, newline or carriage return inside a name is
// written as \\, \t, \n or \r. A line that does not read back (the header, a
// last line cut short by a crash) gives none.
std::string state_line(const HandledInput& record);
std::optional<HandledInput> parse_state_line(std::string_view line);

// An open file held under an exclusive flock until it is dropped.
class HeldLock {
 public:
  HeldLock() = default;
  explicit HeldLock(int fd) : fd_(fd) {}
  ~HeldLock();
  HeldLock(HeldLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HeldLock& operator=(HeldLock&& other) noexcept;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

class WatchState {
 public:
  // Takes the record at `path` for this process alone for as long as this
  // object lives (an exclusive flock, which the system drops when the
  // process ends however it ends), making it with its header when missing.
  // 0 on success, EWOULDBLOCK when another process holds it, else an errno
  // value. Call before load.
  int lock(const std::string& path);

  // Reads the file at `path`; a file that is not there yet is an empty
  // record. 0 on success, else an errno value.
  int load(std::string path);

  // True for a recording handled for good in that version: a retry or a
  // naming record does not count.
  bool handled(const std::string& name, const FileStamp& stamp) const;
  // True when a clip of that name was written into the output folder.
  bool is_output(const std::string& name) const;

  // Appends the record to the file (made with its header when missing),
  // flushed to the device before this returns, and keeps it. 0 on success,
  // else an errno value; it is kept in memory either way.
  int add(const HandledInput& record);

  // Rewrites the file with the records `keep` accepts, through a temporary
  // file renamed into place (and locked before it is, when the record is
  // locked); leaves it alone when every record is kept. 0 on success, else
  // an errno value.
  int keep_only(const std::function<bool(const HandledInput&)>& keep);

  const std::vector<HandledInput>& records() const { return records_; }

 private:
  void remember(const HandledInput& record);

  std::string path_;
  HeldLock lock_;
  std::vector<HandledInput> records_;
  std::map<std::string, std::vector<FileStamp>> handled_;
  std::set<std::string> outputs_;
};

}  // namespace korvane::cli
