// Packet layout detection: 188-byte packets or 192-byte units, where the first
// unit starts and how many bytes trail the last one.
#pragma once

#include <cstdint>

#include "ts/big_file.h"
#include "ts/ts_info.h"

namespace korvane {

inline constexpr uint32_t kLayoutProbeBytes = 1024;

// Result codes of detect_layout.
enum LayoutResult : int {
  kLayoutOk = 0,
  kLayoutNoBuffer = 1,     // the probe buffer could not be allocated
  kLayoutNothingRead = 2,  // empty or unreadable file
  kLayoutTooShort = 3,     // fewer than 192 bytes
  kLayoutNoPacketSize = 4  // no sync pair, or neither packet size confirmed
};

// Offset of the first packet unit (its prefix for 192-byte units), or -1.
int32_t find_sync(const uint8_t* buffer, uint32_t length);

// Fills the layout fields of `info` (zeroed, with filesize set) from the file.
int detect_layout(BigFile& file, TsInfo& info);

}  // namespace korvane
