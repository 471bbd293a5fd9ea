// The stages of analyse_clip after the scan, shared between its files.
#pragma once

#include "analysis/analyse.h"
#include "analysis/scan.h"

namespace korvane {

// The last stage: merges the event lists, decides startpos and pmtpos and
// writes them, the lists and the closing notice into `analysis`.
void evaluate_lists(ScanLists lists, Analysis& analysis, Listener& listener);

// Gives the video records, the segments and the start their times from the
// PES starts the scan placed (see Analysis::timeline).
void place_in_time(Analysis& analysis, std::span<const TimedStart> starts, int32_t first_labelled_pid);

}  // namespace korvane
