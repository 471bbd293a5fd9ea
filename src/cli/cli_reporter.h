// The command line's Reporter: keeps what a window would show, so that a
// command can print it at the end, and writes the texts of the message boxes
// to standard error as they come, one line each.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/reporter.h"

namespace korvane::cli {

// Makes Ctrl-C (SIGINT) a stop request that stop_requested() sees, instead of
// ending the process.
void install_stop_on_interrupt();
// True once Ctrl-C was pressed.
bool interrupt_requested();

// A box's text as one line: trailing newlines dropped, inner ones as spaces.
std::string one_line(std::string_view text);

class CliReporter : public Reporter {
 public:
  // `boxes` receives message and notice texts; nullptr keeps them quiet.
  explicit CliReporter(std::FILE* boxes = stderr) : boxes_(boxes) {}

  void log(std::string_view line) override { logs.emplace_back(line); }
  void gauge(int percent) override { gauge_value = percent; }
  void status(std::string_view text) override { status_text = std::string(text); }
  void layout(const TsInfo& info) override { layout_info = info; }
  void ts_property(std::string_view name, std::string_view value) override {
    properties.emplace_back(std::string(name), std::string(value));
  }
  void pid_rows(const std::vector<PidRow>& rows) override { pids = rows; }
  void video_row(uint32_t, const VideoRecord& record) override { videos.push_back(record); }
  void audio_row(uint32_t, const AudioRecord& record) override { audios.push_back(record); }
  void merge_row(uint32_t, const MergeRecord& record) override { merges.push_back(record); }
  void segment_row(std::string_view caption) override { segments.emplace_back(caption); }
  void message(std::string_view text) override;
  void notice(std::string_view text) override;
  // Nothing to keep alive between packets on a terminal.
  void pump() override {}
  bool stop_requested() override { return interrupt_requested(); }

  // What the analysis showed, in the order it came.
  std::vector<std::string> logs;
  std::vector<std::string> messages;  // message and notice texts as shown
  std::optional<TsInfo> layout_info;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<PidRow> pids;
  std::vector<VideoRecord> videos;
  std::vector<AudioRecord> audios;
  std::vector<MergeRecord> merges;
  std::vector<std::string> segments;
  std::string status_text;
  int gauge_value = 0;

 private:
  std::FILE* boxes_;
};

}  // namespace korvane::cli
