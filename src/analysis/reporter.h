// The engine's only view of a window. A front end (the Qt window, the command
// line, a test) implements what it shows; every hook has a do-nothing default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "analysis/records.h"
#include "ts/ts_info.h"

namespace korvane {

// One row of the PID list: the three column texts and the check mark.
struct PidRow {
  std::string stream_type;  // "%.4x" of the PMT stream type, e.g. "001b"
  std::string pid;          // "%.4x" of the elementary PID, e.g. "0111"
  std::string description;  // "*" until a probe describes the stream
  bool checked = false;
};

class Reporter {
 public:
  virtual ~Reporter() = default;

  // Progress: one Memo1 line per stage, the gauge (0..100), status panel 0.
  virtual void log(std::string_view /*line*/) {}
  virtual void gauge(int /*percent*/) {}
  virtual void status(std::string_view /*text*/) {}

  // The packet layout once detected, and the LV_TS_Property rows.
  virtual void layout(const TsInfo& /*info*/) {}
  virtual void ts_property(std::string_view /*name*/, std::string_view /*value*/) {}

  // The PID list changed (rows added, a description set, checks changed):
  // `rows` is the whole list as it now stands.
  virtual void pid_rows(const std::vector<PidRow>& /*rows*/) {}

  // Rows of LV_Video, LV_Audio, LV_Merge and LV_contents, in file order.
  virtual void video_row(uint32_t /*index*/, const VideoRecord& /*record*/) {}
  virtual void audio_row(uint32_t /*index*/, const AudioRecord& /*record*/) {}
  virtual void merge_row(uint32_t /*index*/, const MergeRecord& /*record*/) {}
  virtual void segment_row(std::string_view /*caption*/) {}

  // The simple message box (errors and notices inside a command) and the
  // system box captioned "korvane" that closes a command.
  virtual void message(std::string_view /*text*/) {}
  virtual void notice(std::string_view /*text*/) {}

  // "Let the message queue run": called often (once per packet in the scan),
  // so it must be cheap; the front end decides when real work happens.
  virtual void pump() {}
  // chk_stop: true once the user asked the running command to stop.
  virtual bool stop_requested() { return false; }
};

}  // namespace korvane
