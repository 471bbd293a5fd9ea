/*
 * Wraps the POSIX file calls around a BigFile that the caller owns and passes to each call. open
 * or create sets the handle, seek and read keep position in step with the descriptor's offset, and
 * close ends the use. Opens, reads and writes interrupted by a signal are repeated, so EINTR never
 * reaches the caller from them.
 */
#include "ts/big_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvane {

int open(BigFile& file, const std::string& path) {
  // Cleared first so that every failure return leaves -1, which FileCloser skips; position and
  // size change only on success.
  file.handle = -1;
  int fd;
  do {
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and
    // is refused below; a regular file ignores the flag.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved because the close below may overwrite errno.
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return kNotRegularFile;
  }
  file.handle = fd;
  file.position = 0;
  file.size = static_cast<uint64_t>(st.st_size);
  return 0;
}

bool is_same_file(const BigFile& file, const std::string& path) {
  struct stat open_file {};
  struct stat named {};
  // A failed lookup also gives false, so false does not prove that the files differ.
  if (::fstat(file.handle, &open_file) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool is_same_file(const BigFile& file, int fd) {
  struct stat open_file {};
  struct stat other {};
  if (::fstat(file.handle, &open_file) != 0 || ::fstat(fd, &other) != 0) return false;
  return open_file.st_dev == other.st_dev && open_file.st_ino == other.st_ino;
}

std::string open_error_text(int error) {
  if (error == kNotRegularFile) return "not a regular file";
  return std::strerror(error);
}

int create(BigFile& file, const std::string& path) {
  int fd;
  do {
    // An existing file loses its contents here, before anything is written.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  file.handle = fd;
  return fd < 0 ? 1 : 0;
}

uint64_t seek(BigFile& file, int64_t distance, SeekOrigin origin) {
  int whence = origin == SeekOrigin::begin ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
  off_t at = ::lseek(file.handle, static_cast<off_t>(distance), whence);
  // After a failed seek the old position stays and is returned.
  if (at >= 0) file.position = static_cast<uint64_t>(at);
  return file.position;
}

uint32_t read(BigFile& file, void* buffer, uint32_t count) {
  ssize_t n;
  do {
    n = ::read(file.handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  // The system call leaves errno alone at the end of the file, so an older error is cleared here.
  if (n == 0) errno = 0;
  if (n <= 0) return 0;
  file.position += static_cast<uint64_t>(n);
  return static_cast<uint32_t>(n);
}

uint32_t read_at(const BigFile& file, uint64_t offset, void* buffer, uint32_t count) {
  ssize_t n;
  do {
    n = ::pread(file.handle, buffer, count, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n == 0) errno = 0;
  return n <= 0 ? 0 : static_cast<uint32_t>(n);
}

uint64_t current_size(const BigFile& file) {
  struct stat st {};
  if (::fstat(file.handle, &st) != 0 || st.st_size < 0) return file.size;
  return static_cast<uint64_t>(st.st_size);
}

uint32_t write(BigFile& file, const void* buffer, uint32_t count) {
  ssize_t n;
  do {
    n = ::write(file.handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n <= 0 ? 0 : static_cast<uint32_t>(n);
}

int close(BigFile& file) {
  int rc = ::close(file.handle);
  // Dropped even when closing failed, so the descriptor number is not closed twice.
  file.handle = -1;
  return rc == 0 ? 1 : 0;
}

int32_t percent(const BigFile& file) {
  if (file.size == 0) return 0;
  // Multiplying first keeps the fraction: 50 of 200 gives 25. A file that grew after open can give
  // more than 100.
  return static_cast<int32_t>(file.position * 100u / file.size);
}

}  // namespace korvane
