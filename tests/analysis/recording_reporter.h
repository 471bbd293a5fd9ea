// A Reporter that keeps everything the analysis shows, for the tests to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/reporter.h"

namespace korvane::testing {

// Text arrives as string views and is copied into owned strings, so it stays readable after the
// callback returns. Video, audio and merge rows are stored only when their index continues the
// list.
class RecordingReporter : public Reporter {
 public:
  std::vector<std::string> logs;
  std::vector<int> gauges;
  std::vector<std::string> statuses;
  // Kept as a sequence of pairs, so call order and repeated names are preserved.
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<PidRow> rows;  // the PID list as last shown
  int pid_list_updates = 0;
  std::vector<VideoRecord> videos;
  std::vector<AudioRecord> audios;
  std::vector<MergeRecord> merges;
  std::vector<std::string> segments;
  std::vector<std::string> messages;
  std::vector<std::string> notices;
  // Tells a layout that was reported from the zero-initialised layout_info.
  bool layout_shown = false;
  TsInfo layout_info{};
  uint64_t pumps = 0;
  // Answers stop_requested() with true once this many pumps have run.
  uint64_t stop_after_pumps = UINT64_MAX;

  void log(std::string_view line) override { logs.emplace_back(line); }
  void gauge(int percent) override { gauges.push_back(percent); }
  void status(std::string_view text) override { statuses.emplace_back(text); }
  void layout(const TsInfo& info) override {
    layout_shown = true;
    layout_info = info;
  }
  void ts_property(std::string_view name, std::string_view value) override {
    properties.emplace_back(std::string(name), std::string(value));
  }
  void pid_rows(const std::vector<PidRow>& list) override {
    // Each call replaces the previous list, and only the counter shows how often that happened.
    rows = list;
    ++pid_list_updates;
  }
  void video_row(uint32_t index, const VideoRecord& r) override {
    // The index must equal the number of rows stored so far, starting at 0. A repeated or skipped
    // index drops the row and sets misnumbered, which is never cleared again.
    if (index == videos.size()) videos.push_back(r);
    else misnumbered = true;
  }
  void audio_row(uint32_t index, const AudioRecord& r) override {
    if (index == audios.size()) audios.push_back(r);
    else misnumbered = true;
  }
  void merge_row(uint32_t index, const MergeRecord& r) override {
    if (index == merges.size()) merges.push_back(r);
    else misnumbered = true;
  }
  void segment_row(std::string_view caption) override { segments.emplace_back(caption); }
  void message(std::string_view text) override { messages.emplace_back(text); }
  void notice(std::string_view text) override { notices.emplace_back(text); }
  void pump() override { ++pumps; }
  // With stop_after_pumps at 3, this is false until the third pump and true from then on; at 0 it
  // is true from the first query.
  bool stop_requested() override { return pumps >= stop_after_pumps; }

  // A row index that did not follow the rows before it.
  bool misnumbered = false;
};

}  // namespace korvane::testing
