// Live progress of a running command. The analysis and the writer return
// everything they found as a record; while they run they only tell a listener
// how far they are. Any thread may make these calls (the one the command runs
// on), so an implementation that touches a window must hand the values over
// to that window's own thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// One row of the PID list: a PMT stream, what the scan found it to be, and
// the check mark of the programme's own streams.
struct StreamRow {
  uint8_t stream_type = 0;   // stream_type of the PMT's loop
  uint16_t pid = 0;          // elementary_PID
  std::string description;   // "" until a probe describes the stream
  bool checked = false;
};

// A copy's progress: the ticks (ms) when it began and after the latest
// chunk, and the input's percent then.
struct CopyProgress {
  uint32_t starttick = 0;
  uint32_t nowtick = 0;
  uint32_t percent = 0;
};

class Listener {
 public:
  virtual ~Listener() = default;

  // One log line per stage ("TS基本情報収集", "ストリーム解析", ...).
  virtual void stage(std::string_view /*line*/) {}
  // Percent done, 0..100.
  virtual void gauge(int /*percent*/) {}
  // A chunk of the clip was copied; none, when the copy has ended or a new
  // command clears what the last copy showed.
  virtual void copied(const CopyProgress* /*progress*/) {}
  // The PID list changed (rows added, a description set, marks moved):
  // `rows` is the whole list as it now stands.
  virtual void streams(const std::vector<StreamRow>& /*rows*/) {}
};

}  // namespace korvane
