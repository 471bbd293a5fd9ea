// The window's side of a running command's progress. The command calls the
// listener on its own thread; the listener keeps only what the window has
// not shown yet and wakes the window once, when it first has something new.
// The window then takes everything at its own pace, so a command that reports
// thousands of times a second costs the window one update per frame.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/listener.h"

namespace korvane::ui {

// What changed since the window last took it.
struct ProgressUpdate {
  std::vector<std::string> stages;               // new log lines, in order
  std::optional<int> gauge;                      // the latest percent
  std::optional<std::string> status;             // the latest status text ("" clears it)
  std::optional<std::vector<StreamRow>> streams;  // the latest whole PID list
};

class WindowListener : public Listener {
 public:
  // `wake` runs on the command's thread each time the listener goes from
  // holding nothing to holding something; it must only post to the window.
  explicit WindowListener(std::function<void()> wake) : wake_(std::move(wake)) {}

  void stage(std::string_view line) override;
  void gauge(int percent) override;
  void copied(const CopyProgress* progress) override;
  void streams(const std::vector<StreamRow>& rows) override;

  // Everything since the last take; the listener holds nothing afterwards.
  ProgressUpdate take();

 private:
  // Runs `change` under the lock and wakes the window if it was clean.
  void update(const std::function<void(ProgressUpdate&)>& change);

  std::function<void()> wake_;
  std::mutex mutex_;
  ProgressUpdate pending_;
  bool dirty_ = false;
};

}  // namespace korvane::ui
