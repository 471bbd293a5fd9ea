/*
 * Gathers the names of finished files from inotify through a blocking poll on two descriptors, the
 * folder's watch and an eventfd that a stop request writes to. If setup fails, the errno is kept
 * and each wait returns empty at once. The eventfd is not read back, so after a stop later waits
 * do not block either. A separate listing gives the names present, whatever the events said.
 */
#include "cli/watch/folder_watch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace korvane::cli {

void FolderWatch::WakeOnStop::operator()() const noexcept {
  const uint64_t one = 1;
  // Runs on the thread that asks for the stop; a full counter already wakes.
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

FolderWatch::FolderWatch(const std::string& folder, std::stop_token stop) {
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotify_ < 0 || wake_ < 0) {
    error_ = errno;
    return;
  }
  // IN_EXCL_UNLINK: a file deleted while still open reports nothing more.
  constexpr uint32_t kMask =
      IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
  if (::inotify_add_watch(inotify_, folder.c_str(), kMask) < 0) {
    error_ = errno;
    return;
  }
  // Comes last because a stop already requested runs the callback right here, which needs wake_
  // open.
  on_stop_.emplace(std::move(stop), WakeOnStop{wake_});
}

FolderWatch::~FolderWatch() {
  // The callback goes first: it must not write to a closed descriptor.
  on_stop_.reset();
  if (inotify_ >= 0) ::close(inotify_);
  if (wake_ >= 0) ::close(wake_);
}

FolderEvents FolderWatch::wait(std::optional<std::chrono::milliseconds> timeout) {
  FolderEvents events;
  if (error_ != 0) return events;
  pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
  // poll takes a negative limit as none, so a timeout already past becomes 0.
  const int limit = timeout ? static_cast<int>(std::max<int64_t>(0, timeout->count())) : -1;
  if (::poll(fds, 2, limit) <= 0 || (fds[0].revents & POLLIN) == 0) return events;

  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The descriptor is non-blocking: an emptied queue gives EAGAIN and ends the loop.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Records vary in length: a 16-byte header with len 32 puts the next one 48 bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) events.overflowed = true;
      if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) != 0) events.folder_gone = true;
      if ((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0 && event->len > 0) {
        events.names.emplace_back(event->name);  // the kernel pads the name with NULs
      }
    }
  }
  return events;
}

int folder_names(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return errno;
  for (;;) {
    // readdir returns null both at the end and on failure; only a cleared errno tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  }
  const int error = errno;
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return error;
}

}  // namespace korvane::cli
