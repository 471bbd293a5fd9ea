// korvane.ini: where the window was, the scan length, the lead-in bound,
// whether the detail view was on and how the clip is cut, kept between runs.
//
//   [position]        [setting]
//   Top=<pixels>      ReadBuffer=<RBufferUD position>
//   Left=<pixels>     LeadIn=<LeadInUD seconds, 0 when off>
//                     Detail=<1 when the detail view is on, else 0>
//                     Cut=<1 for the programme's schedule (番組情報), else 0>
//                     OutFolder=<the output folder, the system's bytes>
//                     OpenFolder=<the folder a recording was last opened from>
//                     Language=<ja or en; absent: the system's locale decides>
#pragma once

#include <QString>
#include <string>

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
  // Folders as the system names them (bytes, not text); "" when none yet.
  std::string out_folder;
  std::string open_folder;
  QString language;  // "" follows the locale
};

// Where the settings live: `config_dir`/korvane/korvane.ini.
QString korvane_ini_path(const QString& config_dir);
// korvane_ini_path of the user's configuration folder as Qt finds it
// ($XDG_CONFIG_HOME, else ~/.config). Never beside the program: installed,
// that is /usr/bin.
QString default_ini_path();

// An earlier version kept korvane.ini beside the program. When `ini_path`
// does not exist yet, that file is moved there (copied when the program's
// folder cannot be changed, and then never read again, since `ini_path`
// exists from then on). True when a file was taken over.
bool take_over_old_settings(const QString& program_dir, const QString& ini_path);
// take_over_old_settings for this program into default_ini_path(), which it returns.
QString settings_path_for_program();

// A missing file, a missing key or a value that is not a number reads as the
// default of that value.
WindowSettings read_settings(const QString& path);
// Writes every value, creating the file and its folder if need be.
// False when the file could not be written.
bool write_settings(const QString& path, const WindowSettings& settings);

}  // namespace korvane::ui
