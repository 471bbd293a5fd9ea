// The commercial breaks in the window: sought on a thread of their own once
// an analysis has ended, drawn over the timeline strip's bar with their
// times, the pictures either side of one shown when it is clicked, and the
// remembered choice to write the programme without them.
#pragma once

#include <QAction>
#include <QObject>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "analysis/analyse.h"
#include "analysis/breaks.h"
#include "analysis/clip_plan.h"
#include "writer/join_clip.h"

class QMenu;

namespace korvane::ui {

class TimelineStrip;

// Over the strip's bar: each break a dark band with its start time; the
// tooltip gives its span and spots, a click asks for its pictures. Elsewhere
// the strip's own tooltip and clicks stand.
class BreaksOverlay : public QWidget {
  Q_OBJECT

 public:
  explicit BreaksOverlay(TimelineStrip* strip);
  void setBreaks(std::shared_ptr<const Analysis> analysis, std::vector<FoundBreak> breaks);
  const std::vector<FoundBreak>& breaks() const { return breaks_; }
  // The break drawn under column `x` of the strip; none elsewhere.
  std::optional<size_t> breakAt(int x) const;

 signals:
  void breakClicked(size_t index);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The columns [left, right) break `b` covers; empty past the bar.
  std::pair<int, int> columnsOf(const FoundBreak& b) const;

  TimelineStrip* strip_;
  std::shared_ptr<const Analysis> analysis_;
  std::vector<FoundBreak> breaks_;
};

class BreaksControl : public QObject {
  Q_OBJECT

 public:
  // Draws over `strip`, adds its choice to `menu` and keeps it in the
  // settings file `ini_path` (setting/DropBreaks).
  BreaksControl(TimelineStrip* strip, QMenu* menu, const QString& ini_path, QWidget* window);
  ~BreaksControl() override;

  // Seeks the breaks of the clip `plan` makes; a newer call or clear() supersedes it.
  void start(std::shared_ptr<const Analysis> analysis, const ClipPlan& plan);
  // The choice's texts in the language shown.
  void retranslate();
  void clear();
  // The programme's parts to write as one clip, when the choice is on and
  // breaks of `plan`'s span were found; none to write `plan` as it is.
  std::optional<JoinPlan> joinPlan(const ClipPlan& plan) const;

  // The PTS of the searched clip's first picture; 0 before a search ended.
  uint64_t firstPts() const { return levels_ && !levels_->entries.empty() ? levels_->entries.front().pts : 0; }

  QAction* DropBreaks1;  // CMを除いて書き出す
  BreaksOverlay* overlay() const { return overlay_; }

 signals:
  // joinPlan's answer may have changed: breaks were found or cleared, or the choice turned.
  void joinChanged();

 private:
  void found(uint64_t serial, std::shared_ptr<const Analysis> analysis, std::shared_ptr<const AudioLevels> levels,
             std::vector<FoundBreak> breaks);
  void showPictures(size_t index);

  QWidget* window_;
  BreaksOverlay* overlay_;
  QString ini_path_;
  uint64_t serial_ = 0;
  std::optional<ClipPlan> searched_;  // the plan whose breaks are shown
  std::shared_ptr<const AudioLevels> levels_;
  std::shared_ptr<const Analysis> analysis_;  // the analysis the shown breaks were sought in
  std::jthread worker_;
  std::jthread pictures_;
};

}  // namespace korvane::ui
