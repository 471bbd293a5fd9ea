#include "analysis/analyse.h"

namespace korvane {

// Filled in by the analysis work; kept linkable meanwhile.
AnalyseResult analyse_clip(ClipPlan&, uint32_t, Reporter&) { return {}; }

}  // namespace korvane
