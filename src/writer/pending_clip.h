// The clip while it is being written: a temporary file in the output folder
// that takes the final name only once it is complete, so that neither a cut
// clip nor the loss of an older file of that name can follow from a failure.
#pragma once

#include <string>
#include <string_view>

#include "ts/big_file.h"
#include "writer/clip_file_ops.h"

namespace korvane {

// True for a name PendingClip gives its temporary files
// (".korvane-" + 16 hex digits + ".part"), so that a folder watcher can pass
// over them.
bool is_pending_clip_name(std::string_view name);

class PendingClip {
 public:
  // `ops` make the finished clip last (clip_file_ops.h); tests pass their own.
  explicit PendingClip(std::string final_path, ClipFileOps ops = system_clip_file_ops());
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

  // Flushes the file's data to the device and closes it; 0 on success, else
  // an errno value (a full or failing device, or a file system that reports
  // late write errors only at close). Without the flush a power cut after
  // the rename could leave the final name on a short or empty file.
  int finish();
  // Renames the finished file over the final name, replacing any file there,
  // then flushes the folder so that the name itself survives a power cut.
  // 0 on success, else an errno value; when only the folder's flush failed
  // the clip stands under its name but may not outlast a power cut.
  int commit();

  const std::string& temp_path() const { return temp_path_; }
  // True once the clip has its final name.
  bool committed() const { return committed_; }

 private:
  std::string final_path_;
  ClipFileOps ops_;
  std::string temp_path_;
  BigFile file_;
  bool committed_ = false;
};

}  // namespace korvane
