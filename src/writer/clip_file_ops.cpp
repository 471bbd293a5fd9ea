#include "writer/clip_file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace korvane {
namespace {

int sync_data(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// A close that fails with EINTR has still released the descriptor on Linux;
// retrying could close another thread's file.
int close_file(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

int rename_file(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int sync_folder(const std::string& folder) {
  int fd;
  do {
    fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int error = 0;
  while (::fsync(fd) != 0) {
    // Some file systems (a few network and FUSE ones) cannot flush a
    // folder and say so; there is nothing more to be done there.
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOTSUP) error = errno;
    break;
  }
  ::close(fd);
  return error;
}

// Offset 0 and length 0 cover the whole file: whatever of it is dirty.
void start_writeback(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

}  // namespace

ClipFileOps system_clip_file_ops() { return {sync_data, close_file, rename_file, sync_folder, start_writeback}; }

}  // namespace korvane
