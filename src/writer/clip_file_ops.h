// The calls that make a finished clip last: its data flushed to the device,
// its file closed, the final name given, the folder that holds the name
// flushed. A record of functions, so that a test can see their order or
// make one of them fail as a full or failing device would.
#pragma once

#include <functional>
#include <string>

namespace korvane {

struct ClipFileOps {
  // Each returns 0 on success, else an errno value.
  std::function<int(int fd)> sync_data;  // the file's data and size, before it is named
  std::function<int(int fd)> close;
  std::function<int(const std::string& from, const std::string& to)> rename;
  std::function<int(const std::string& folder)> sync_folder;  // the folder's entries, once the name is there
  // Asks for the data written so far to be sent to the device now, without
  // waiting: the disk then works while the copy goes on, and the flush at
  // the end has little left to do. Advice only; may be left empty.
  std::function<void(int fd)> start_writeback;
  // Gives `from` the name `to` only while nothing has that name, in one
  // step: EEXIST when something has.
  std::function<int(const std::string& from, const std::string& to)> rename_new;
};

// The system's calls: fdatasync, close, rename, fsync on the folder,
// sync_file_range(SYNC_FILE_RANGE_WRITE) over the whole file, and
// renameat2(RENAME_NOREPLACE), or link and unlink where the file system
// has no such rename (NFS).
ClipFileOps system_clip_file_ops();

}  // namespace korvane
