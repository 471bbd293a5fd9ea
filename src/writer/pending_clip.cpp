/*
 * Writes a clip under a random temporary name in the target folder and renames it into place at
 * the end. The calls go in order: create, writing through the open handle, finish, commit. The
 * handle, the temporary path and the committed flag carry the state between them, and the
 * destructor reads all three to decide what to clean up.
 */
#include "writer/pending_clip.h"

#include <fcntl.h>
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

// Checks what the final rename would refuse, so that the run fails before the
// copy rather than after it.
int final_name_error(const std::string& final_path) {
  const std::string folder = folder_of(final_path);
  const size_t name_length = final_path.size() - folder.size();
  // pathconf gives -1 when there is no limit or it cannot tell; the length check is then skipped.
  const long name_max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (name_max > 0 && name_length > static_cast<size_t>(name_max)) return ENAMETOOLONG;
  struct stat st {};
  if (::stat(final_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  return 0;
}

constexpr std::string_view kTempPrefix = ".korvane-";
constexpr std::string_view kTempSuffix = ".part";
constexpr size_t kTempDigits = 16;

}  // namespace

bool is_pending_clip_name(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempDigits + kTempSuffix.size()) return false;
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  const std::string_view digits = name.substr(kTempPrefix.size(), kTempDigits);
  for (char c : digits) {
    // The cast keeps negative char values out of isxdigit, which is undefined for them.
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

PendingClip::PendingClip(std::string final_path, ClipFileOps ops)
    : final_path_(std::move(final_path)), ops_(std::move(ops)) {}

PendingClip::~PendingClip() {
  if (committed_) return;
  if (file_.handle >= 0) close(file_);
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
}

int PendingClip::create() {
  if (int error = final_name_error(final_path_)) return error;
  const std::string folder = folder_of(final_path_);
  std::random_device entropy;
  // A hidden name of our own, made exclusively: a clash only costs a retry.
  for (int attempt = 0; attempt < 16; ++attempt) {
    char digits[kTempDigits + 1];
    // Two 32-bit values, each padded to 8 digits, fill the 16 places the name check expects.
    std::snprintf(digits, sizeof digits, "%08x%08x", entropy(), entropy());
    std::string candidate = folder;
    candidate.append(kTempPrefix).append(digits).append(kTempSuffix);
    int fd;
    do {
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      file_.handle = fd;
      temp_path_ = std::move(candidate);
      return 0;
    }
    if (errno != EEXIST) return errno;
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

int PendingClip::commit() {
  if (const int error = ops_.rename(temp_path_, final_path_); error != 0) return error;
  // Set before the folder's flush, because the temporary name is already gone even if that flush
  // fails.
  committed_ = true;
  return ops_.sync_folder(folder_of(final_path_));
}

}  // namespace korvane
