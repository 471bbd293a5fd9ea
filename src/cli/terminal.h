// How the engine's progress and boxes look on a terminal.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/listener.h"

namespace korvane::cli {

// A box's text as one line: trailing newlines dropped, inner ones as spaces.
std::string one_line(std::string_view text);

// Keeps the stage lines (the window's log) and, when standard error is a
// terminal and `bar` is set, draws the gauge and the status as one progress
// line there while a clip is copied.
class TerminalListener : public Listener {
 public:
  explicit TerminalListener(bool bar);
  ~TerminalListener() override;

  void stage(std::string_view line) override;
  void gauge(int percent) override;
  void copied(const CopyProgress* progress) override;

  // Removes the progress line, so that a message can be printed in its place.
  void clear_bar();
  std::vector<std::string> stages() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> stages_;
  const bool bar_;
  bool drawn_ = false;
  int percent_ = 0;
};

}  // namespace korvane::cli
