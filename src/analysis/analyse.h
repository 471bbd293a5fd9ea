// The analyse command's engine: from a recording's path to the two positions.
#pragma once

#include <cstdint>

#include "analysis/clip_plan.h"
#include "analysis/reporter.h"

namespace korvane {

inline constexpr uint32_t kDefaultScanUnits = 1024;  // RBufferUD's position at start
inline constexpr uint32_t kMaxScanUnits = 10240;

struct AnalyseResult {
  int result = 1;         // 0 when the analysis reached its end, 1 on any failure
  bool no_video = false;  // the failure was for want of any video record
  bool open_failed = false;  // the file could not be opened (no message was shown)
};

// Runs the whole analysis on plan.path. The caller zeroes the plan (keeping
// the path) and clears its views first. `scan_units` is RBufferUD's position:
// the scan covers scan_units × 1024 packet units.
AnalyseResult analyse_clip(ClipPlan& plan, uint32_t scan_units, Reporter& ui);

}  // namespace korvane
