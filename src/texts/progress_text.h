// The status line while a clip is copied: elapsed and remaining time.
#pragma once

#include <string>

#include "analysis/listener.h"
#include "texts/text_lookup.h"

namespace korvane {

// "経過 XmYYs 残り XmYYs", or "経過 XmYYs" alone when the estimate is below
// one second (always at 0 and at 100 percent). At most 35 bytes of UTF-8:
// the minute counts have at most 12 digits together, since elapsed minutes
// stay below 71583 (2^32 ms) and remaining minutes below 7086697.
// Through `lookup` the two words may be longer, and the line with them.
std::string progress_text(const CopyProgress& progress, TextLookup lookup = nullptr);

}  // namespace korvane
