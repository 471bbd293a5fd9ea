// Live progress of a running command. The analysis and the writer return
// everything they found as a record; while they run they only tell a listener
// how far they are. Any thread may make these calls (the one the command runs
// on), so an implementation that touches a window must hand the values over
// to that window's own thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// One row of the PID list: the three column texts and the check mark.
struct PidRow {
  std::string stream_type;  // "%.4x" of the PMT stream type, e.g. "001b"
  std::string pid;          // "%.4x" of the elementary PID, e.g. "0111"
  std::string description;  // "*" until a probe describes the stream
  bool checked = false;
};

class Listener {
 public:
  virtual ~Listener() = default;

  // One log line per stage ("TS基本情報収集", "ストリーム解析", ...).
  virtual void stage(std::string_view /*line*/) {}
  // Percent done, 0..100.
  virtual void gauge(int /*percent*/) {}
  // The status line: elapsed and remaining time while a clip is copied.
  virtual void status(std::string_view /*text*/) {}
  // The PID list changed (rows added, a description set, marks moved):
  // `rows` is the whole list as it now stands.
  virtual void streams(const std::vector<PidRow>& /*rows*/) {}
};

}  // namespace korvane
