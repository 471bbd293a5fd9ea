// How the window writes a time and a byte offset beside the hex positions.
#pragma once

#include <QString>
#include <cstdint>

namespace korvane::ui {

// korvane::clock_text as a QString.
QString clock_text(int64_t ms);

// A decimal offset with a comma every three digits ("1,193,524"), whatever
// the locale, as the scan-size box shows its number.
QString offset_text(uint64_t offset);

}  // namespace korvane::ui
