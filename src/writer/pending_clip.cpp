#include "writer/pending_clip.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "writer/clip_name.h"

namespace korvane {
namespace {

constexpr std::string_view kOwnPrefix = ".korvane-";
constexpr std::string_view kTempSuffix = ".part";
constexpr size_t kTempDigits = 16;
// Far more than a folder of one programme's episodes needs; a bound, so that
// a folder that refuses every name ends the search.
constexpr int kMostNumbers = 10000;

std::string name_of(const std::string& path) { return path.substr(folder_of(path).size()); }

// EISDIR for a folder and kNotRegularFile for anything else that is not a
// regular file at `path` (through a symbolic link too: the clip would take the link's place,
// but the link names the device), else 0.
int not_regular_there(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
}

// Checks what the final rename would refuse, so that the run fails before the
// copy rather than after it.
int final_name_error(const std::string& final_path, NameRule rule) {
  const std::string folder = folder_of(final_path);
  const size_t name_length = final_path.size() - folder.size();
  const long name_max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (name_max > 0 && name_length > static_cast<size_t>(name_max)) return ENAMETOOLONG;
  return rule == NameRule::replace_file ? not_regular_there(final_path) : 0;
}

// True while `path` still names the file open on `fd`: a watcher that found
// the name free of any lock before this writer took it has removed it.
bool still_named(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

int open_retrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int lock_file(int fd, int how) {
  while (::flock(fd, how) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool is_pending_clip_name(std::string_view name) {
  if (name.size() != kOwnPrefix.size() + kTempDigits + kTempSuffix.size()) return false;
  if (!name.starts_with(kOwnPrefix) || !name.ends_with(kTempSuffix)) return false;
  const std::string_view digits = name.substr(kOwnPrefix.size(), kTempDigits);
  for (char c : digits) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

bool is_own_name(std::string_view name) { return name.starts_with(kOwnPrefix); }

int remove_abandoned_clip(const std::string& path) {
  const int fd = open_retrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno;
  int error = lock_file(fd, LOCK_EX | LOCK_NB);
  // Removed while locked, so that no writer can be holding it meanwhile.
  if (error == 0 && still_named(fd, path) && ::unlink(path.c_str()) != 0) error = errno;
  ::close(fd);
  return error;
}

std::string outside_own_names(const std::string& path) {
  const std::string name = name_of(path);
  if (!is_own_name(name)) return path;
  return folder_of(path) + "_" + name.substr(1);
}

PendingClip::PendingClip(std::string final_path, ClipFileOps ops, NameRule rule)
    : final_path_(std::move(final_path)), ops_(std::move(ops)), rule_(rule) {}

PendingClip::~PendingClip() {
  if (!committed_) {
    if (file_.handle >= 0) close(file_);
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  }
  if (lock_ >= 0) ::close(lock_);
}

int PendingClip::create() {
  if (int error = final_name_error(final_path_, rule_)) return error;
  const std::string folder = folder_of(final_path_);
  std::random_device entropy;
  // A hidden name of our own, made exclusively: a clash only costs a retry.
  for (int attempt = 0; attempt < 16; ++attempt) {
    char digits[kTempDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x%08x", entropy(), entropy());
    std::string candidate = folder;
    candidate.append(kOwnPrefix).append(digits).append(kTempSuffix);
    const int fd = open_retrying(candidate, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // The lock tells a watcher tidying the folder that this file is in use;
    // one that took the name for abandoned in the instant before has
    // removed it, and another name is made.
    const int locked = lock_file(fd, LOCK_EX);
    if (locked == 0 && still_named(fd, candidate)) {
      lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (lock_ < 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(candidate.c_str());
        return error;
      }
      file_.handle = fd;
      temp_path_ = std::move(candidate);
      return 0;
    }
    ::close(fd);
    if (locked != 0) {
      ::unlink(candidate.c_str());
      return locked;
    }
  }
  return EEXIST;
}

int PendingClip::finish() {
  // Taking the handle out first keeps the destructor from closing it a second time.
  const int fd = std::exchange(file_.handle, -1);
  const int synced = ops_.sync_data(fd);
  // Closed even when the flush failed; the flush's error is then the one returned.
  const int closed = ops_.close(fd);
  return synced != 0 ? synced : closed;
}

int PendingClip::take_name(const std::function<int(const std::string&, const std::string&)>& before_naming) {
  if (rule_ == NameRule::replace_file) {
    if (const int error = not_regular_there(final_path_)) return error;
    if (before_naming) {
      if (const int error = before_naming(temp_path_, final_path_)) return error;
    }
    return ops_.rename(temp_path_, final_path_);
  }
  const std::string folder = folder_of(final_path_);
  const std::string name = name_of(final_path_);
  for (int number = 1; number <= kMostNumbers; ++number) {
    const std::string candidate = folder + numbered_name(name, number);
    // A name plainly taken is passed over before it is noted; one taken in
    // the instant since is refused by the rename itself.
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) == 0) continue;
    if (before_naming) {
      if (const int error = before_naming(temp_path_, candidate)) return error;
    }
    const int error = ops_.rename_new(temp_path_, candidate);
    if (error == EEXIST) continue;
    if (error == 0) final_path_ = candidate;
    return error;
  }
  return EEXIST;
}

int PendingClip::commit(const std::function<int(const std::string& from, const std::string& to)>& before_naming) {
  if (const int error = take_name(before_naming); error != 0) return error;
  committed_ = true;
  return ops_.sync_folder(folder_of(final_path_));
}

int PendingClip::release_lock() { return std::exchange(lock_, -1); }

}  // namespace korvane
