// The write command's engine: copies the recording from startpos to its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "analysis/clip_plan.h"
#include "analysis/reporter.h"
#include "writer/copy_chunk.h"

namespace korvane {

// Taken from the window before the copy starts.
struct WriteOptions {
  std::string out_folder;       // LB_OutFolder, ending in '/'
  std::string segment_caption;  // caption of the last LV_contents row ("" when none)
  bool no_head = true;          // NoHead: do not copy the PAT and PMT units
  // Monotonic millisecond tick kept in 32 bits; tests may drive it.
  std::function<uint32_t()> tick;
  // How the chunks move: the same bytes whichever way; automatic takes the
  // faster kernel way and falls back to read and write where it is refused.
  CopyMethod copy_method = CopyMethod::automatic;
};

// A chunk of the copy, and of the check read, in packet units.
inline constexpr uint32_t kChunkUnits = 100000;

// 0 when the clip was written to the end, 1 when the run stopped early; then
// nothing is left under the output name (an older file there is kept).
// `out_path` receives the output file's name when given.
int write_clip(const ClipPlan& plan, const WriteOptions& options, Reporter& ui, std::string* out_path = nullptr);

}  // namespace korvane
