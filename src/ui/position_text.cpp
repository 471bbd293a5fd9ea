/*
 * Formats times and byte offsets as display text.
 */
#include "ui/position_text.h"

#include "analysis/clock_text.h"

namespace korvane::ui {

QString clock_text(int64_t ms) { return QString::fromStdString(korvane::clock_text(ms)); }

QString offset_text(uint64_t offset) {
  QString digits = QString::number(offset);
  // From the right: seven digits take commas at 4, then 1.
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, ',');
  return digits;
}

}  // namespace korvane::ui
