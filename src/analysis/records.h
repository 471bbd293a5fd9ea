// Event records of the scan and of the merge. Positions are file offsets of
// packet units.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane {

struct VideoRecord {
  uint64_t pos;  // file offset of the packet
  uint32_t pid;
  int32_t horizontal;
  int32_t vertical;
  int64_t time_ms = 0;  // time of its PES start on the analysis's clock
  std::optional<uint64_t> pts;  // its PES header's PTS, else DTS (90 kHz)
};

struct AudioRecord {
  uint64_t pos;
  uint32_t pid;
  int32_t channel;  // ADTS channel_configuration, 0..7
  std::optional<uint64_t> pts;  // its PES header's PTS, else DTS (90 kHz)
};

// A whole PAT or PMT section the scan met: where it starts and every packet
// unit that carried it, so that a clip can open with it as it was.
struct SectionMark {
  uint64_t pos;
  std::vector<uint64_t> units;  // pos first; empty stands for {pos}
  uint64_t end() const { return units.empty() ? pos : units.back(); }
};
using PmtMark = SectionMark;

struct MergeRecord {
  uint64_t pos;        // of the video record
  int32_t stream;      // always 1 (video)
  int32_t horizontal;
  int32_t vertical;
  int32_t ch;          // channel of the audio record in force when it is shown
  uint64_t audio_pos = 0;  // that audio record's position
};

}  // namespace korvane
