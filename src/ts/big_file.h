// BigFile: the engine's only access to files, with 64-bit positions and sizes.
// One read or write is one system call; nothing is buffered here.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

struct BigFile {
  int handle = -1;        // open descriptor; -1 after a failed open/create
  uint64_t position = 0;  // set by seek, advanced by read; write leaves it alone
  uint64_t size = 0;      // taken at open and never refreshed
};

enum class SeekOrigin { begin, current, end };

// Opens an existing regular file for reading and takes its size. 0 on
// success, else an errno value, or kNotRegularFile for a FIFO, a device, a
// socket or a folder: those are refused without waiting (a FIFO with no
// writer would block an ordinary open for ever).
inline constexpr int kNotRegularFile = -1;
int open(BigFile& file, const std::string& path);
// True when `path` names the open file itself (through any link or name).
bool is_same_file(const BigFile& file, const std::string& path);
// True when the descriptor `fd` is open on the file itself.
bool is_same_file(const BigFile& file, int fd);
// The reason an open failed, as a user should read it.
std::string open_error_text(int error);
// 0 on success, 1 on failure. Creates or truncates the file for writing.
int create(BigFile& file, const std::string& path);
// The new position as the system reports it (stored in `position`).
uint64_t seek(BigFile& file, int64_t distance, SeekOrigin origin);
// Bytes read, 0 on failure or at the end of the file; after a 0, errno is
// the failure's, or 0 at the end.
uint32_t read(BigFile& file, void* buffer, uint32_t count);
// Bytes read at `offset` without moving `position` (pread), so that another
// thread may read while the file is in use; 0 on failure or at the end,
// with errno as read() leaves it.
uint32_t read_at(const BigFile& file, uint64_t offset, void* buffer, uint32_t count);
// The file's size now, which may differ from `size` for a recording still
// being written or cut meanwhile; `size` when it cannot be learnt.
uint64_t current_size(const BigFile& file);
// Bytes written, 0 on failure; a short count is a short write.
uint32_t write(BigFile& file, const void* buffer, uint32_t count);
// Non-zero on success.
int close(BigFile& file);
// position × 100 / size, truncated; 0 for an empty file.
int32_t percent(const BigFile& file);

// Closes the file when the scope ends unless it is already closed.
class FileCloser {
 public:
  explicit FileCloser(BigFile& file) : file_(file) {}
  ~FileCloser() {
    if (file_.handle >= 0) close(file_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  BigFile& file_;
};

}  // namespace korvane
