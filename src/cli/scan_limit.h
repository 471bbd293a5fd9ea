// Whether the scan may have stopped short of the change the rule looks for:
// it covers the first --scan-units × 1024 packets only, and a lead-in longer
// than that, or a change after a break, lies beyond it.
#pragma once

#include <optional>
#include <string>

#include "analysis/analyse.h"

namespace korvane::cli {

// The note for an analysis whose rule cut may be wrong for want of scanning
// further: the scan ended before the file's last packet, and nothing was cut
// or the cut lies in the last segment scanned (a later change would move it).
// None when the scan reached the end or was stopped, and when the cut is
// the schedule's or was asked of it.
std::optional<std::string> scan_limit_note(const Analysis& analysis, const AnalyseOptions& options);

}  // namespace korvane::cli
