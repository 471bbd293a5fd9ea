// Waiting on a folder without polling it: inotify reports the files closed
// after writing or moved in, and a stop request wakes the wait at once.
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace korvane::cli {

struct FolderEvents {
  std::vector<std::string> names;  // files closed after writing or moved in, in order
  bool overflowed = false;         // the kernel dropped events: only a fresh look at the folder tells
  bool folder_gone = false;        // the folder was removed, moved away or unmounted
};

class FolderWatch {
 public:
  FolderWatch(const std::string& folder, std::stop_token stop);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // 0 once the watch is in place, else an errno value.
  int error() const { return error_; }

  // Waits for events, a stop request or the end of `timeout` (none: no
  // limit), and returns the events that arrived.
  FolderEvents wait(std::optional<std::chrono::milliseconds> timeout);

 private:
  struct WakeOnStop {
    int fd;
    void operator()() const noexcept;
  };

  int inotify_ = -1;
  int wake_ = -1;  // an eventfd the stop request writes to
  int error_ = 0;
  std::optional<std::stop_callback<WakeOnStop>> on_stop_;
};

// The names in `folder` other than "." and "..", sorted. 0 on success, else
// an errno value.
int folder_names(const std::string& folder, std::vector<std::string>& names);

}  // namespace korvane::cli
