// ClipPlan: what the analysis hands to the write command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

struct ClipPlan {
  std::string path;                // the recording, any length the system accepts
  std::optional<uint64_t> pmtpos;  // file offset of the PMT unit to copy ahead; none when no mark qualified
  uint64_t startpos = 0;           // file offset the clip starts at; 0 = nothing to cut at the start
  std::optional<uint64_t> endpos;  // file offset the clip ends before; none: the end of the file
  // File offsets of the packet units copied ahead of the clip, the PAT's
  // section then the PMT's; empty: the first PAT unit and the unit at pmtpos.
  std::vector<uint64_t> head_units;
  std::optional<uint16_t> service;  // the program_number followed; none: the default choice
  // Picture size of the video record at startpos; names the clip when the
  // segment list has no row.
  int32_t start_horizontal = 0;
  int32_t start_vertical = 0;

  // Whether there is anything to cut: a start past the first byte or an end.
  bool cuts() const { return startpos != 0 || endpos.has_value(); }
};

}  // namespace korvane
