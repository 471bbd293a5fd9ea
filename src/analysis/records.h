// Event records of the scan and of the merge. Positions are file offsets of
// packet units.
#pragma once

#include <cstdint>

namespace korvane {

struct VideoRecord {
  uint64_t pos;  // file offset of the packet
  uint32_t pid;
  int32_t horizontal;
  int32_t vertical;
  int64_t time_ms = 0;  // time of its PES start on the analysis's clock
};

struct AudioRecord {
  uint64_t pos;
  uint32_t pid;
  int32_t channel;  // ADTS channel_configuration, 0..7
};

struct PmtMark {
  uint64_t pos;
};

struct MergeRecord {
  uint64_t pos;        // of the video record
  int32_t stream;      // always 1 (video)
  int32_t horizontal;
  int32_t vertical;
  int32_t ch;          // channel of the latest audio record before it
};

}  // namespace korvane
