/*
 * Paints the bar as two rectangles that meet where filledWidth() says, then the percent text twice
 * in the same place, each time clipped to one rectangle and in that part's colour. The frame comes
 * last, around both.
 */
#include "ui/gauge.h"

#include <QPainter>

namespace korvane::ui {

int Gauge::filledWidth() const {
  // Leaves out the one-pixel frame on either side. A bar 130 wide at 50 of 0 to 100 fills 128 * 50
  // / 100 = 64 pixels, rounded down; 64-bit arithmetic keeps the product and the span from
  // overflowing.
  const int inner = width() - 2;
  const qint64 span = qint64(maximum()) - minimum();
  if (inner <= 0 || span <= 0 || value() <= minimum()) return 0;
  if (value() >= maximum()) return inner;
  return int(qint64(inner) * (qint64(value()) - minimum()) / span);
}

void Gauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& colours = palette();
  const QRect inside = rect().adjusted(1, 1, -1, -1);
  const QRect filled(inside.left(), inside.top(), filledWidth(), inside.height());
  // QRect::right() is left + width - 1, so this starts just after the filled part, or at the inner
  // left edge when nothing is filled.
  const QRect empty(filled.right() + 1, inside.top(), inside.width() - filled.width(), inside.height());

  painter.fillRect(empty, colours.color(QPalette::Base));
  painter.fillRect(filled, colours.color(QPalette::Highlight));
  // The percent reads across the bar's edge: each part of the text takes the
  // colour that stands out on what lies under it.
  const QString percent = text();
  painter.setClipRect(empty);
  painter.setPen(colours.color(QPalette::Text));
  painter.drawText(inside, Qt::AlignCenter, percent);
  painter.setClipRect(filled);
  painter.setPen(colours.color(QPalette::HighlightedText));
  painter.drawText(inside, Qt::AlignCenter, percent);
  // Otherwise the frame would be drawn only where it crosses the filled part.
  painter.setClipping(false);
  painter.setPen(colours.color(QPalette::Mid));
  // A one-pixel pen draws the right and bottom lines just outside the rectangle, hence the -1.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace korvane::ui
