// korvane.ini: where the window was, the scan length, the lead-in bound,
// whether the detail view was on and how the clip is cut, kept between runs.
//
//   [position]        [setting]
//   Top=<pixels>      ReadBuffer=<RBufferUD position>
//   Left=<pixels>     LeadIn=<LeadInUD seconds, 0 when off>
//                     Detail=<1 when the detail view is on, else 0>
//                     Cut=<1 for the programme's schedule (番組情報), else 0>
#pragma once

#include <QString>

namespace korvane::ui {

inline constexpr int kDefaultReadBuffer = 1024;
inline constexpr int kMaxLeadInSeconds = 7200;

struct WindowSettings {
  int top = 0;
  int left = 0;
  int read_buffer = kDefaultReadBuffer;
  bool detail = false;
  int lead_in_seconds = 0;  // 0: the scan is not bounded by time
  bool cut_by_schedule = false;  // 番組情報: the schedule when the recording has one
};

// The file beside the program when its folder can be written; otherwise (an
// installed program) the same file name in the user's configuration folder.
QString korvane_ini_path(const QString& program_dir, const QString& config_dir);
// korvane_ini_path for this program: its own folder, or ~/.config/korvane.
QString default_ini_path();

// A missing file, a missing key or a value that is not a number reads as the
// default of that value.
WindowSettings read_settings(const QString& path);
// Writes every value, creating the file and its folder if need be.
// False when the file could not be written.
bool write_settings(const QString& path, const WindowSettings& settings);

}  // namespace korvane::ui
