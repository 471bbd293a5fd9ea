#include "ts/layout.h"

#include <memory>
#include <new>

namespace korvane {

int32_t find_sync(const uint8_t* buffer, uint32_t length) {
  for (uint32_t i = 0; i + kM2tsUnitSize < length; ++i) {
    if (buffer[i] != kSyncByte) continue;
    if (buffer[i + kTsPacketSize] == kSyncByte) return static_cast<int32_t>(i);
    // A 192-byte unit starts at its 4-byte prefix, which must fit in front.
    if (buffer[i + kM2tsUnitSize] == kSyncByte && i >= 4) return static_cast<int32_t>(i - 4);
  }
  return -1;
}

int detect_layout(BigFile& file, TsInfo& info) {
  std::unique_ptr<uint8_t[]> probe(new (std::nothrow) uint8_t[kLayoutProbeBytes]);
  if (!probe) return kLayoutNoBuffer;

  seek(file, 0, SeekOrigin::begin);
  uint32_t got = read(file, probe.get(), kLayoutProbeBytes);
  if (got == 0) return kLayoutNothingRead;
  if (got < kM2tsUnitSize) return kLayoutTooShort;

  int32_t start = find_sync(probe.get(), got);
  if (start < 0) return kLayoutNoPacketSize;
  info.headerdummy = static_cast<uint32_t>(start);

  // Re-read from the first unit so the two sync tests look at offsets 0, 4 and 188.
  seek(file, info.headerdummy, SeekOrigin::begin);
  got = read(file, probe.get(), kLayoutProbeBytes - info.headerdummy);
  if (got == 0) return kLayoutNoPacketSize;
  const uint8_t* p = probe.get();
  auto at = [&](uint32_t i) { return i < got ? p[i] : 0; };
  if (at(0) == kSyncByte && at(kTsPacketSize) == kSyncByte) {
    info.packetsize = kTsPacketSize;
    info.dummylength = 0;
  } else if (at(0) != kSyncByte && at(4) == kSyncByte) {
    info.packetsize = kM2tsUnitSize;
    info.dummylength = 4;
  } else {
    // A prefix whose first byte is 0x47 without a partner 188 bytes on.
    return kLayoutNoPacketSize;
  }

  uint64_t body = info.filesize - info.headerdummy;
  info.taildummy = static_cast<uint32_t>(body % info.packetsize);
  info.packetcount = static_cast<uint32_t>((body - info.taildummy) / info.packetsize);
  return kLayoutOk;
}

}  // namespace korvane
