// The stages of analyse_clip after the scan, shared between its files.
#pragma once

#include "analysis/analyse.h"
#include "analysis/scan.h"

namespace korvane {

// The last stage: merges the event lists, decides startpos and pmtpos and
// writes them, the lists and the closing notice into `analysis`.
void evaluate_lists(ScanLists lists, Analysis& analysis, Listener& listener);

}  // namespace korvane
