// Layout detection on an in-memory file, then the PAT and PMT readers on the
// same bytes as a first chunk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "ts/layout.h"
#include "ts/psi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  int fd = ::memfd_create("fuzz-ts", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  BigFile file;
  file.handle = fd;
  file.size = size;
  TsInfo info{};
  info.filesize = size;
  int code = detect_layout(file, info);
  close(file);

  (void)find_sync(data, static_cast<uint32_t>(size));
  if (code == kLayoutOk && info.headerdummy < size) {
    std::span<const uint8_t> chunk(data + info.headerdummy, size - info.headerdummy);
    info.dreadsize = static_cast<uint32_t>(chunk.size());
    (void)read_tables(chunk, info);
  }
  // The readers on any layout, including sizes detection would refuse.
  for (uint32_t packetsize : {188u, 192u}) {
    TsInfo raw{};
    raw.packetsize = packetsize;
    raw.dummylength = packetsize == 192 ? 4 : 0;
    raw.dreadsize = static_cast<uint32_t>(size);
    const ServiceTables tables = read_tables(std::span<const uint8_t>(data, size), raw);
    // The asked-for service takes the other road through the reader.
    if (!tables.services.empty()) {
      (void)read_tables(std::span<const uint8_t>(data, size), raw, tables.services.back().program_number);
    }
    if (raw.streamcount > kTableEntries || raw.pmtpidcount > kTableEntries) __builtin_trap();
  }
  return 0;
}
