// The record of the recordings `watch` has handled: one line each in a small
// text file in the output folder, so that neither a restart nor the
// watcher's own clips make it handle a recording twice.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/watch_inputs.h"

namespace korvane::cli {

// The file's name in the output folder.
inline constexpr std::string_view kWatchStateName = ".korvane-watch";

struct HandledInput {
  std::string name;     // the recording's file name in the watched folder
  FileStamp stamp;      // the version that was handled
  std::string outcome;  // as --json names it: written, nothing-to-cut, no-video, failed
  std::string output;   // the clip's file name in the output folder; "" when none was written
};

// One line of the file without its newline, and back. Tabs separate the
// fields; a backslash, tab, newline or carriage return inside a name is
// written as \\, \t, \n or \r. A line that does not read back (the header, a
// last line cut short by a crash) gives none.
std::string state_line(const HandledInput& record);
std::optional<HandledInput> parse_state_line(std::string_view line);

class WatchState {
 public:
  // Reads the file at `path`; a file that is not there yet is an empty
  // record. 0 on success, else an errno value.
  int load(std::string path);

  bool handled(const std::string& name, const FileStamp& stamp) const;
  // True when a clip of that name was written into the output folder.
  bool is_output(const std::string& name) const;

  // Appends the record to the file (made with its header when missing) and
  // keeps it. 0 on success, else an errno value; it is kept in memory either way.
  int add(const HandledInput& record);

  // Rewrites the file with the records `keep` accepts, through a temporary
  // file renamed into place; leaves it alone when every record is kept.
  // 0 on success, else an errno value.
  int keep_only(const std::function<bool(const HandledInput&)>& keep);

  const std::vector<HandledInput>& records() const { return records_; }

 private:
  void remember(const HandledInput& record);

  std::string path_;
  std::vector<HandledInput> records_;
  std::map<std::string, std::vector<FileStamp>> handled_;
  std::set<std::string> outputs_;
};

}  // namespace korvane::cli
