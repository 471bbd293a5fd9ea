// The span of a recording whose breaks are sought, and the breaks' times on
// the analysis's clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analysis/analyse.h"
#include "analysis/breaks.h"

namespace korvane {

// The clip `plan` makes of the analysed recording, [startpos, endpos or the
// end of the file), with the main audio (the first AAC stream the PMT lists) and the
// video stream the analysis timed; none when there is no such audio or video.
std::optional<LevelRequest> level_request(const Analysis& analysis, const ClipPlan& plan);

// Seconds from the clip's first picture (the span's first entry point) to
// `placed` (a PTS on the steps' clock, LevelEntry::placed), across the
// 33-bit wrap.
double seconds_into_clip(const AudioLevels& levels, uint64_t placed);

}  // namespace korvane
