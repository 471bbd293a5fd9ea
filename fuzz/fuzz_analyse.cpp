// The whole analysis on arbitrary bytes held in a memory-backed file, through a
// front end that shows nothing; when it finds a start, the writer runs too.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis/analyse.h"
#include "ts/trace.h"
#include "writer/write_clip.h"

namespace {

// Checks what a front end relies on while staying silent.
class HeadlessFront : public korvane::Listener {
 public:
  void gauge(int percent) override {
    if (percent < 0 || percent > 100) __builtin_trap();
  }
};

std::string& out_folder() {
  static std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  korvane::set_trace_sink(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = ::memfd_create("fuzz-recording", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  HeadlessFront front;
  // One unit scans 1024 packets: the whole of any input the fuzzer makes.
  const korvane::Analysis analysis = korvane::analyse_clip(path, 1, front);
  if (analysis.ok() && analysis.startpos != 0) {
    if (analysis.startpos >= size || (analysis.pmtpos && *analysis.pmtpos >= analysis.startpos)) __builtin_trap();
    korvane::WriteOptions options;
    options.out_folder = out_folder();
    options.segment_caption = "fuzz";
    options.no_head = (data[size - 1] & 1) != 0;
    const korvane::WriteResult written = korvane::write_clip(korvane::plan_of(analysis, path), options, front);
    if (written.ok()) {
      if (written.bytes != std::filesystem::file_size(written.output)) __builtin_trap();
      std::filesystem::remove(written.output);
    }
  }
  ::close(fd);
  return 0;
}
