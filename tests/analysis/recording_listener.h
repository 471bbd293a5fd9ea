// A Listener that keeps every live update a command sends, for the tests to read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analysis/listener.h"
#include "texts/progress_text.h"

namespace korvane::testing {

class RecordingListener : public Listener {
 public:
  std::vector<std::string> logs;
  std::vector<int> gauges;
  std::vector<std::string> statuses;  // each copy report as the status line shows it; "" for a clear
  std::vector<StreamRow> rows;  // the PID list as last shown
  int pid_list_updates = 0;
  // Runs after every update; a test may request a stop from here.
  std::function<void()> after_update;

  void stage(std::string_view line) override {
    logs.emplace_back(line);
    updated();
  }
  void gauge(int percent) override {
    gauges.push_back(percent);
    updated();
  }
  void copied(const CopyProgress* progress) override {
    statuses.push_back(progress ? progress_text(*progress) : std::string());
    updated();
  }
  void streams(const std::vector<StreamRow>& list) override {
    rows = list;
    ++pid_list_updates;
    updated();
  }

 private:
  void updated() {
    if (after_update) after_update();
  }
};

}  // namespace korvane::testing
