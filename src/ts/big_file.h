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

// 0 on success, 1 on failure. Opens an existing file for reading and takes its size.
int open(BigFile& file, const std::string& path);
// 0 on success, 1 on failure. Creates or truncates the file for writing.
int create(BigFile& file, const std::string& path);
// The new position as the system reports it (stored in `position`).
uint64_t seek(BigFile& file, int64_t distance, SeekOrigin origin);
// Bytes read, 0 on failure or at the end of the file.
uint32_t read(BigFile& file, void* buffer, uint32_t count);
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
