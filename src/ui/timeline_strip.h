// Timeline1: the scanned part of the recording as a bar. Each segment is a
// block in its layout's colour, the lead-in before the first segment is
// grey, the cut is a red mark and the PMT unit copied ahead of it a dark one;
// a legend of the layouts runs under the bar. When the analysis took the
// broadcast's schedule, the bar spans the whole file (the part past the scan
// pale), the clip's end is a second red mark and the programme's span a band
// under the bar. Hovering tells the time, the
// offset and the layout under the pointer; clicking a block chooses that
// segment.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/analyse.h"
#include "analysis/clip_plan.h"
#include "ui/timeline_geometry.h"

namespace korvane::ui {

class TimelineStrip : public QWidget {
  Q_OBJECT

 public:
  explicit TimelineStrip(QWidget* parent = nullptr);

  // Shows `analysis` (none: an empty bar) with `plan`'s cut, PMT unit and
  // end; `scheduled`: the plan is the programme's, whose span is drawn.
  void setAnalysis(std::shared_ptr<const Analysis> analysis, const ClipPlan& plan, bool scheduled = false);
  // Moves the marks to another plan of the same analysis.
  void setPlan(const ClipPlan& plan, bool scheduled = false);
  // A word on the cut taken ("" none), first in the legend: the schedule
  // asked for and not found, say.
  void setNote(const QString& note);
  const QString& note() const { return note_; }

  // Where the bar lies in the strip; the blocks fill it inside its 1-pixel edge.
  QRect barRect() const;
  // The blocks and marks as drawn, in columns counted from the bar's inside left.
  const TimelineGeometry& columns() const { return geometry_; }
  std::optional<uint64_t> cut() const { return cut_; }
  std::optional<uint64_t> pmt() const { return pmt_; }
  std::optional<uint64_t> end() const { return end_; }
  // The bytes the bar spans: the scanned ones, or the whole file.
  uint64_t length() const;
  // What the tooltip says over the strip's pixel column `x`; "" off the bar.
  QString toolTipAt(int x) const;

 signals:
  void segmentClicked(int index);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void relayout();
  int innerWidth() const { return barRect().width() - 2; }
  // A description of file offset `pos` under a heading.
  QString describe(const QString& heading, uint64_t pos) const;

  std::shared_ptr<const Analysis> analysis_;
  std::optional<uint64_t> cut_;
  std::optional<uint64_t> pmt_;
  std::optional<uint64_t> end_;
  bool scheduled_ = false;
  QString note_;
  std::vector<size_t> slots_;  // palette slot of each segment
  TimelineGeometry geometry_;
};

}  // namespace korvane::ui
