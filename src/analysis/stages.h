// The stages of analyse_clip after the scan, shared between its files.
#pragma once

#include "analysis/analyse.h"
#include "analysis/scan.h"

namespace korvane {

// The last stage: shows the event lists, merges them, decides startpos and
// pmtpos and announces the end. Returns the result of the whole analysis.
AnalyseResult evaluate_lists(const ScanLists& lists, ClipPlan& plan, Reporter& ui);

}  // namespace korvane
