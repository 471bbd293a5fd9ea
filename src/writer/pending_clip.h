// The clip while it is being written: a temporary file in the output folder
// that takes the final name only once it is complete, so that neither a cut
// clip nor the loss of an older file of that name can follow from a failure.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ts/big_file.h"
#include "writer/clip_file_ops.h"

namespace korvane {

// open(2) with O_CLOEXEC (and mode 0666 for a new file), made again when a
// signal interrupts it: the descriptor, or -1 with errno set.
int open_retrying(const std::string& path, int flags);
// flock(2) on `fd` with `how` (LOCK_EX, LOCK_NB, ...), made again when a
// signal interrupts it; 0 or an errno value (EWOULDBLOCK: held elsewhere).
int lock_file(int fd, int how);

// True for a name PendingClip gives its temporary files
// (".korvane-" + 16 hex digits + ".part"), so that a folder watcher can pass
// over them.
bool is_pending_clip_name(std::string_view name);

// True for the names korvane keeps for its own files (".korvane-" and
// anything after it: the temporary files, a watcher's record).
bool is_own_name(std::string_view name);
// `path` with a file name korvane keeps for itself made ordinary: its
// leading '.' becomes '_'. Any other path is returned as it is.
std::string outside_own_names(const std::string& path);

// What a clip may do to a file already under its name.
enum class NameRule {
  replace_file,   // take the name of a regular file (nothing else)
  keep_existing,  // leave whatever is there and take the first free numbered_name
};

// Removes the temporary file `path` when no writer holds it (its writer has
// ended, however it ended); 0 when it was removed, EWOULDBLOCK while a writer
// holds it, else an errno value.
int remove_abandoned_clip(const std::string& path);

class PendingClip {
 public:
  // `ops` make the finished clip last (clip_file_ops.h); tests pass their own.
  explicit PendingClip(std::string final_path, ClipFileOps ops = system_clip_file_ops(),
                       NameRule rule = NameRule::replace_file);
  // Closes and removes the temporary file unless it was committed.
  ~PendingClip();
  PendingClip(const PendingClip&) = delete;
  PendingClip& operator=(const PendingClip&) = delete;

  // Creates the temporary file beside the final name, held (flock) for as
  // long as this object lives so that remove_abandoned_clip passes it over.
  // 0 on success, else an errno value: also when the final name could never
  // be taken (too long for the folder's file system, EISDIR for a folder
  // there), or kNotRegularFile when a FIFO, device or socket stands at a
  // name to be replaced.
  int create();

  // The temporary file, open for writing at its start.
  BigFile& file() { return file_; }

  // Flushes the file's data to the device and closes it; 0 on success, else
  // an errno value (a full or failing device, or a file system that reports
  // late write errors only at close). Without the flush a power cut after
  // the rename could leave the final name on a short or empty file.
  int finish();
  // Gives the finished file its final name, then flushes the folder so that
  // the name itself survives a power cut. replace_file renames it over a
  // regular file there (kNotRegularFile when something else stands there
  // now); keep_existing takes the first numbered_name nothing has, atomically,
  // and final_path() says which. `before_naming`, when given, is called with
  // the temporary file and each name just before it is tried (keep_existing
  // passes over the names it sees taken first); an errno value from it ends the
  // commit with that value. 0 on success, else an errno value; when only the
  // folder's flush failed the clip stands under its name but may not outlast
  // a power cut.
  int commit(const std::function<int(const std::string& from, const std::string& to)>& before_naming = {});

  const std::string& temp_path() const { return temp_path_; }
  const std::string& final_path() const { return final_path_; }
  // True once the clip has its final name.
  bool committed() const { return committed_; }
  // Hands over the descriptor that holds the temporary file's lock, which
  // then lasts as long as the caller keeps it open (-1 without one).
  int release_lock();

 private:
  int take_name(const std::function<int(const std::string&, const std::string&)>& before_naming);

  std::string final_path_;
  ClipFileOps ops_;
  NameRule rule_;
  std::string temp_path_;
  BigFile file_;
  int lock_ = -1;  // a second descriptor of the temporary file, holding its flock
  bool committed_ = false;
};

}  // namespace korvane
