// What `watch` takes for a recording: a regular file whose name ends in a
// transport-stream extension, identified from one look to the next by its
// size and modification time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::cli {

// .ts, .m2ts or .mts, in any letter case.
bool is_recording_name(std::string_view name);

// One version of a file: a recording replaced under the same name, or grown,
// shows a different stamp.
struct FileStamp {
  uint64_t size = 0;
  int64_t mtime_ns = 0;  // nanoseconds since the epoch

  bool operator==(const FileStamp&) const = default;
};

// The stamp of `path` when it names a regular file itself; none for a missing
// file, a folder, a FIFO, a device, a socket or a symbolic link (which is not
// followed: the file behind it may live anywhere and change unseen).
std::optional<FileStamp> regular_file_stamp(const std::string& path);

// `folder` + "/" + `name`, without doubling a trailing '/'.
std::string path_in(const std::string& folder, const std::string& name);

// True when both paths name the same existing folder (through any link or
// spelling).
bool same_folder(const std::string& a, const std::string& b);

}  // namespace korvane::cli
