// The clip while it is being written: a temporary file in the output folder
// that takes the final name only once it is complete, so that neither a cut
// clip nor the loss of an older file of that name can follow from a failure.
#pragma once

#include <string>
#include <string_view>

#include "ts/big_file.h"

namespace korvane {

// True for a name PendingClip gives its temporary files
// (".korvane-" + 16 hex digits + ".part"), so that a folder watcher can pass
// over them.
bool is_pending_clip_name(std::string_view name);

class PendingClip {
 public:
  explicit PendingClip(std::string final_path);
  // Closes and removes the temporary file unless it was committed.
  ~PendingClip();
  PendingClip(const PendingClip&) = delete;
  PendingClip& operator=(const PendingClip&) = delete;

  // Creates the temporary file beside the final name. 0 on success, else an
  // errno value: also when the final name could never be taken (too long for
  // the folder's file system, or a folder of that name stands there).
  int create();

  // The temporary file, open for writing at its start.
  BigFile& file() { return file_; }

  // Closes the file; 0 on success, else an errno value (some file systems
  // report late write errors only here).
  int finish();
  // Renames the finished file over the final name, replacing any file there.
  // 0 on success, else an errno value.
  int commit();

  const std::string& temp_path() const { return temp_path_; }

 private:
  std::string final_path_;
  std::string temp_path_;
  BigFile file_;
  bool committed_ = false;
};

}  // namespace korvane
