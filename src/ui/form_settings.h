// korvane.ini: where the window was, the scan length and whether the
// detail view was on, kept between runs.
//
//   [position]        [setting]
//   Top=<pixels>      ReadBuffer=<RBufferUD position>
//   Left=<pixels>     Detail=<1 when the detail view is on, else 0>
#pragma once

#include <QString>

namespace korvane::ui {

inline constexpr int kDefaultReadBuffer = 1024;

struct WindowSettings {
  int top = 0;
  int left = 0;
  int read_buffer = kDefaultReadBuffer;
  bool detail = false;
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
