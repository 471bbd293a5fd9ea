/*
 * Judges a path by its name and its metadata without opening the file, and builds and compares
 * folder paths. The functions share no state, and a failed system call comes back as an empty
 * result or false.
 */
#include "cli/watch/watch_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace korvane::cli {

bool is_recording_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A dot in first place does not start an extension, so ".ts" is refused, while "a.b.TS" is
  // judged by "TS" alone.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 3> kExtensions = {"ts", "m2ts", "mts"};
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

std::optional<FileStamp> regular_file_stamp(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::string path_in(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool same_folder(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  // Inode numbers are unique only within one device, so both values have to match.
  return S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace korvane::cli
