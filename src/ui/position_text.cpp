#include "ui/position_text.h"

namespace korvane::ui {

QString clock_text(int64_t ms) {
  const uint64_t total = ms > 0 ? uint64_t(ms) : 0;
  const uint64_t seconds = total / 1000;
  return QString("%1:%2:%3.%4")
      .arg(seconds / 3600, 2, 10, QChar('0'))
      .arg(seconds / 60 % 60, 2, 10, QChar('0'))
      .arg(seconds % 60, 2, 10, QChar('0'))
      .arg(total % 1000, 3, 10, QChar('0'));
}

QString offset_text(uint64_t offset) {
  QString digits = QString::number(offset);
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, ',');
  return digits;
}

}  // namespace korvane::ui
