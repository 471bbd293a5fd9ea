#include "ui/timeline_strip.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>

#include "ui/layout_colours.h"
#include "ui/position_text.h"

namespace korvane::ui {

namespace {

constexpr int kMarkTop = 0;  // the cut's triangle starts here
constexpr int kBarTop = 5;
constexpr int kBarHeight = 16;
constexpr int kMarkBottom = kBarTop + kBarHeight + 4;
constexpr int kLegendTop = kMarkBottom + 2;
constexpr int kSwatch = 9;
constexpr int kLegendRows = 2;
// Within this many columns of a mark, the tooltip speaks of the mark.
constexpr int kMarkReach = 2;

const QColor kCutColour(0xD0, 0x10, 0x10);
const QColor kPmtColour(0x20, 0x20, 0x60);
const QColor kLeadInColour(0xC8, 0xC8, 0xC8);
const QColor kEdgeColour(0x80, 0x80, 0x80);
const QColor kUnscannedColour(0xF2, 0xF2, 0xF2);
const QColor kProgrammeColour(0x1E, 0x9E, 0x4A);
constexpr int kSpanHeight = 3;  // the programme's band, just under the bar

QString text_of(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

TimelineStrip::TimelineStrip(QWidget* parent) : QWidget(parent) {}

void TimelineStrip::setAnalysis(std::shared_ptr<const Analysis> analysis, const ClipPlan& plan, bool scheduled) {
  analysis_ = std::move(analysis);
  slots_.clear();
  if (analysis_) {
    std::vector<std::string> captions;
    for (const Segment& segment : analysis_->segments) captions.push_back(segment.caption);
    slots_ = layout_slots(captions);
  }
  setCursor(analysis_ && !analysis_->segments.empty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setPlan(plan, scheduled);
}

void TimelineStrip::setPlan(const ClipPlan& plan, bool scheduled) {
  cut_.reset();
  pmt_.reset();
  end_.reset();
  scheduled_ = false;
  if (analysis_ && analysis_->ok()) {
    cut_ = plan.startpos;
    pmt_ = plan.pmtpos;
    end_ = plan.endpos;
    scheduled_ = scheduled;
  }
  relayout();
}

uint64_t TimelineStrip::length() const {
  if (!analysis_) return 0;
  // Once the schedule has cut, its end lies anywhere in the file: the bar
  // keeps that span while segments are chosen, so it does not jump.
  if (analysis_->cut == CutUsed::schedule && analysis_->layout) {
    return std::max(analysis_->scanned, analysis_->layout->filesize);
  }
  return analysis_->scanned;
}

QRect TimelineStrip::barRect() const { return QRect(0, kBarTop, width(), kBarHeight); }

void TimelineStrip::relayout() {
  TimelineInput input;
  input.width = innerWidth();
  if (analysis_) {
    input.scanned = analysis_->scanned;
    for (const Segment& segment : analysis_->segments) input.segment_starts.push_back(segment.pos);
  }
  input.length = length();
  input.cut = cut_;
  input.pmt = pmt_;
  input.end = end_;
  input.scheduled = scheduled_;
  geometry_ = timeline_geometry(input);
  update();
}

void TimelineStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

QString TimelineStrip::describe(const QString& heading, uint64_t pos) const {
  QStringList lines;
  if (!heading.isEmpty()) lines << heading;
  const auto& segments = analysis_->segments;
  const auto after = std::upper_bound(segments.begin(), segments.end(), pos,
                                      [](uint64_t p, const Segment& segment) { return p < segment.pos; });
  lines << (after == segments.begin() ? tr("リードイン") : text_of(std::prev(after)->caption));
  lines << clock_text(time_at(*analysis_, pos));
  lines << tr("%1 バイト").arg(offset_text(pos));
  return lines.join('\n');
}

QString TimelineStrip::toolTipAt(int x) const {
  const int column = x - barRect().left() - 1;
  if (!analysis_ || analysis_->scanned == 0 || column < 0 || column >= innerWidth()) return QString();
  if (geometry_.cut_x && std::abs(column - *geometry_.cut_x) <= kMarkReach) return describe(tr("カット位置"), *cut_);
  if (geometry_.end_x && std::abs(column - *geometry_.end_x) <= kMarkReach) {
    // Past the scan, only the schedule's search knows the end's time.
    QStringList lines{tr("終了位置")};
    if (analysis_->schedule_endtime_ms && end_ == analysis_->endpos) lines << clock_text(*analysis_->schedule_endtime_ms);
    lines << tr("%1 バイト").arg(offset_text(*end_));
    return lines.join('\n');
  }
  if (geometry_.pmt_x && std::abs(column - *geometry_.pmt_x) <= kMarkReach) return describe("PMT", *pmt_);
  const uint64_t pos = timeline_pos(column, length(), innerWidth());
  if (column >= geometry_.scanned_x) return tr("解析範囲外\n%1 バイト").arg(offset_text(pos));
  return describe(QString(), pos);
}

bool TimelineStrip::event(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) update();
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(help->pos().x());
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
  }
  return QWidget::event(event);
}

void TimelineStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  if (!barRect().contains(at)) return;
  if (const auto segment = segment_at(geometry_, at.x() - barRect().left() - 1)) emit segmentClicked(int(*segment));
}

void TimelineStrip::setNote(const QString& note) {
  if (note == note_) return;
  note_ = note;
  update();
}

void TimelineStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect bar = barRect();
  const int left = bar.left() + 1;
  const int top = bar.top() + 1;
  const int inside_height = bar.height() - 2;

  // The scanned range: grey where no segment runs (the lead-in before the
  // first one), then each segment's block.
  painter.fillRect(bar, kLeadInColour);
  if (geometry_.scanned_x < innerWidth()) {
    painter.fillRect(left + geometry_.scanned_x, top, innerWidth() - geometry_.scanned_x, inside_height,
                     kUnscannedColour);
  }
  for (const TimelineBlock& block : geometry_.blocks) {
    painter.fillRect(left + block.x0, top, block.x1 - block.x0, inside_height, layout_colour(slots_[block.segment]));
  }
  painter.setPen(kEdgeColour);
  painter.drawRect(bar.adjusted(0, 0, -1, -1));

  // The PMT unit: a dark line through the bar with a tick under it.
  if (geometry_.pmt_x) {
    const int x = left + *geometry_.pmt_x;
    painter.fillRect(x, bar.top(), 1, kMarkBottom - bar.top(), kPmtColour);
    painter.fillRect(x - 1, kMarkBottom - 2, 3, 2, kPmtColour);
  }
  // The programme's span: a band just under the bar, clear of the blocks.
  if (geometry_.span) {
    painter.fillRect(left + geometry_.span->first, bar.bottom() + 1, geometry_.span->second - geometry_.span->first,
                     kSpanHeight, kProgrammeColour);
  }
  // The cut, and the clip's end: red lines with a triangle above pointing at them.
  for (const std::optional<int>& mark : {geometry_.cut_x, geometry_.end_x}) {
    if (!mark) continue;
    const int x = left + *mark;
    painter.fillRect(x, kMarkTop, 2, kMarkBottom - kMarkTop, kCutColour);
    QPainterPath triangle;
    triangle.moveTo(x - 3, kMarkTop);
    triangle.lineTo(x + 5, kMarkTop);
    triangle.lineTo(x + 1, kBarTop);
    triangle.closeSubpath();
    painter.fillPath(triangle, kCutColour);
  }

  // The legend: each layout once, in the order it first appears, then the
  // marks, in as many rows as the strip has room for.
  if (!analysis_) return;
  struct Entry {
    QString text;
    QColor colour;
  };
  std::vector<Entry> entries;
  for (size_t i = 0; i < analysis_->segments.size(); ++i) {
    const QString caption = text_of(analysis_->segments[i].caption);
    const bool seen = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.text == caption; });
    if (!seen) entries.push_back({caption, layout_colour(slots_[i])});
  }
  size_t layouts = entries.size();
  // The programme's band is named first, by the programme's own name, so
  // that it shows whatever else the legend has to leave out.
  if (geometry_.span) {
    const std::string& name = analysis_->schedule ? analysis_->schedule->name : std::string();
    const QString shown = name.empty() ? tr("番組") : text_of(name);
    entries.insert(entries.begin(), Entry{fontMetrics().elidedText(shown, Qt::ElideRight, width() / 2), kProgrammeColour});
    ++layouts;
  }
  // The note leads, without a swatch.
  if (!note_.isEmpty()) {
    entries.insert(entries.begin(), Entry{fontMetrics().elidedText(note_, Qt::ElideRight, width()), QColor()});
    ++layouts;
  }
  const size_t swatches = entries.size();
  if (cut_) entries.push_back({tr("カット"), kCutColour});
  if (pmt_) entries.push_back({"PMT", kPmtColour});

  const QFontMetrics metrics = fontMetrics();
  int row = 0;
  int x = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int needed = kSwatch + 3 + metrics.horizontalAdvance(entries[i].text);
    if (x > 0 && x + needed > width()) {
      ++row;
      x = 0;
    }
    const int row_top = kLegendTop + row * metrics.height();
    if (row == kLegendRows || row_top + metrics.height() > height()) {
      // A layout left out is owed a sign that more exist; a mark is not.
      if (i < layouts) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(width() - metrics.horizontalAdvance("…"), row_top - metrics.descent(), "…");
      }
      break;
    }
    const int baseline = row_top + metrics.ascent();
    const int swatch_top = row_top + (metrics.height() - kSwatch) / 2;
    if (!entries[i].colour.isValid()) {
      painter.setPen(palette().color(QPalette::WindowText));
      painter.drawText(x, baseline, entries[i].text);
      x += metrics.horizontalAdvance(entries[i].text) + 8;
      continue;
    }
    if (i < swatches) {
      painter.fillRect(x, swatch_top, kSwatch, kSwatch, entries[i].colour);
    } else {
      painter.fillRect(x + kSwatch / 2 - 1, swatch_top, 2, kSwatch, entries[i].colour);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(x + kSwatch + 3, baseline, entries[i].text);
    x += needed + 8;
  }
}

}  // namespace korvane::ui
