// Gauge1's control: a flat bar with the percent in its middle.
//
// It paints itself with two plain rectangles and one line of text. A styled
// progress bar draws an antialiased, rounded bar, which the raster engine
// hands to worker threads and waits for; during a scan that wait parks the
// scanning thread dozens of times a second and costs the scan its speed.
#pragma once

#include <QProgressBar>

namespace korvane::ui {

class Gauge : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The filled width inside the frame for the current value (none at or
  // below the minimum, all of it at or above the maximum).
  int filledWidth() const;
};

}  // namespace korvane::ui
