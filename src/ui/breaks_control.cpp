/*
 * Searches a planned clip's audio for breaks, draws them as bands over the timeline strip and
 * works out a join plan from the parts around them. A search starts with start(), measures on a
 * worker thread and comes back through found(), which hands the breaks to the overlay; a click on
 * a band has the pictures at its two ends decoded on a second thread. Both threads post their
 * results to the control, so widgets are touched only on its own thread. Results carry the serial
 * they began with, and clear() raises it, so late ones are dropped.
 */
#include "ui/breaks_control.h"

#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QToolTip>

#include "analysis/break_span.h"
#include "analysis/clock_text.h"
#include "breaks/audio_levels.h"
#include "preview/cut_frames.h"
#include "texts/break_texts.h"
#include "ui/cut_thumbnails.h"
#include "ui/languages.h"
#include "ui/timeline_strip.h"

namespace korvane::ui {
namespace {

// Partly transparent, so the strip's own drawing shows through the band.
const QColor kBreakColour(0x30, 0x30, 0x30, 170);
const QColor kBreakText(0xFF, 0xFF, 0xFF);
constexpr const char* kDropBreaksKey = "setting/DropBreaks";
const QSize kPictureBox(192, 108);

QString text_of(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

// A child laid over the whole strip. Qt does not resize children with their parent, hence the
// event filter that follows the strip's resizes.
BreaksOverlay::BreaksOverlay(TimelineStrip* strip) : QWidget(strip), strip_(strip) {
  setObjectName("BreaksOverlay");
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(strip->rect());
  strip->installEventFilter(this);
}

void BreaksOverlay::setBreaks(std::shared_ptr<const Analysis> analysis, std::vector<FoundBreak> breaks) {
  analysis_ = std::move(analysis);
  breaks_ = std::move(breaks);
  update();
}

// Pixel columns as a half-open range inside the bar's one-pixel border. With the bar at 0, 102
// wide, and a length of 1000, a break from 250 to 500 gives 26 to 51. A break starting at or past
// the end gives {0, 0}, which breakAt and paintEvent take as nothing.
std::pair<int, int> BreaksOverlay::columnsOf(const FoundBreak& b) const {
  const uint64_t length = strip_->length();
  const QRect bar = strip_->barRect();
  const int inner = bar.width() - 2;
  if (length == 0 || inner <= 0 || b.startpos >= length) return {0, 0};
  auto column = [&](uint64_t pos) {
    return bar.left() + 1 +
           static_cast<int>(static_cast<double>(std::min(pos, length)) * inner / static_cast<double>(length));
  };
  // At least one column wide, so a very short break can still be seen and clicked.
  return {column(b.startpos), std::max(column(b.endpos), column(b.startpos) + 1)};
}

// Only x counts, so a band answers over the overlay's full height. Where two bands share a column,
// the earlier in the list wins.
std::optional<size_t> BreaksOverlay::breakAt(int x) const {
  for (size_t i = 0; i < breaks_.size(); ++i) {
    const auto [left, right] = columnsOf(breaks_[i]);
    if (x >= left && x < right) return i;
  }
  return std::nullopt;
}

bool BreaksOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == strip_ && event->type() == QEvent::Resize) setGeometry(strip_->rect());
  // The event is only observed; the strip still handles its resize itself.
  return QWidget::eventFilter(watched, event);
}

bool BreaksOverlay::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && analysis_) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (const std::optional<size_t> i = breakAt(help->pos().x())) {
      const FoundBreak& b = breaks_[*i];
      // Breaks are numbered from one in the text, from zero in the list.
      QToolTip::showText(help->globalPos(),
                         text_of(break_line(*i + 1, time_of(*analysis_, b.startpos, b.start_pts),
                                            time_of(*analysis_, b.endpos, b.end_pts), b.spots, window_text)),
                         this);
      return true;
    }
    // An ignored tooltip event goes on to the parent widget, as does the ignored mouse press
    // below.
    event->ignore();  // the strip's own tooltip
    return false;
  }
  return QWidget::event(event);
}

void BreaksOverlay::mousePressEvent(QMouseEvent* event) {
  if (const std::optional<size_t> i = breakAt(static_cast<int>(event->position().x()))) {
    emit breakClicked(*i);
    event->accept();
    return;
  }
  event->ignore();  // a segment's click, for the strip
}

void BreaksOverlay::paintEvent(QPaintEvent*) {
  if (!analysis_ || breaks_.empty()) return;
  QPainter painter(this);
  const QRect bar = strip_->barRect();
  QFont font = painter.font();
  // Follows the bar's height but stays at 7 pixels or more: a bar of 20 gives 14, one of 10 gives
  // 7.
  font.setPixelSize(std::max(7, bar.height() - 6));
  painter.setFont(font);
  for (const FoundBreak& b : breaks_) {
    const auto [left, right] = columnsOf(b);
    if (right <= left) continue;
    const QRect band(left, bar.top() + 1, right - left, bar.height() - 2);
    painter.fillRect(band, kBreakColour);
    // Five characters from the fourth on: "01:23:45" would give "23:45". The text must have at
    // least three characters, since substr throws when it starts past the end.
    const QString start = text_of(clock_text(time_of(*analysis_, b.startpos, b.start_pts)).substr(3, 5));
    // The label is left out when the band is too narrow for it with a pixel to spare on each side.
    if (painter.fontMetrics().horizontalAdvance(start) + 2 <= band.width()) {
      painter.setPen(kBreakText);
      painter.drawText(band, Qt::AlignCenter, start);
    }
  }
}

BreaksControl::BreaksControl(TimelineStrip* strip, QMenu* menu, const QString& ini_path, QWidget* window)
    : QObject(window), window_(window), overlay_(new BreaksOverlay(strip)), ini_path_(ini_path) {
  DropBreaks1 = menu->addAction(QString());
  DropBreaks1->setObjectName("DropBreaks1");
  DropBreaks1->setCheckable(true);
  retranslate();
  // Restored before the connection below is made, so loading the setting neither writes it back
  // nor emits joinChanged.
  DropBreaks1->setChecked(QSettings(ini_path_, QSettings::IniFormat).value(kDropBreaksKey, 0).toInt() == 1);
  connect(DropBreaks1, &QAction::toggled, this, [this](bool on) {
    QSettings ini(ini_path_, QSettings::IniFormat);
    ini.setValue(kDropBreaksKey, on ? 1 : 0);
    emit joinChanged();
  });
  connect(overlay_, &BreaksOverlay::breakClicked, this, &BreaksControl::showPictures);
}

void BreaksControl::retranslate() {
  DropBreaks1->setText(text_of(drop_breaks_choice(window_text)));
  DropBreaks1->setToolTip(text_of(drop_breaks_tip(window_text)));
}

// Both threads are asked to stop before either is joined, so they wind down together. The jthread
// members join in their own destructors, while the QObject base that the threads post to still
// exists.
BreaksControl::~BreaksControl() {
  worker_.request_stop();
  pictures_.request_stop();
}

// Does not wait for the search to stop: the raised serial makes found() drop a result already on
// its way, and pictures still being decoded are dropped the same way.
void BreaksControl::clear() {
  ++serial_;
  worker_.request_stop();
  searched_.reset();
  levels_.reset();
  analysis_.reset();
  overlay_->setBreaks(nullptr, {});
  emit joinChanged();
}

void BreaksControl::start(std::shared_ptr<const Analysis> analysis, const ClipPlan& plan) {
  clear();
  // Without a request there is no search, and searched_ stays empty, so joinPlan gives nothing.
  const std::optional<LevelRequest> request = level_request(*analysis, plan);
  if (!request) return;
  searched_ = plan;
  // The serial is copied here, on the control's thread, so the worker never reads the member.
  // Assigning also joins the previous search, which clear() has already asked to stop.
  worker_ = std::jthread([this, serial = serial_, analysis, request = *request](std::stop_token stop) {
    breaks::LevelResult measured = breaks::measure_levels(request, stop);
    // A failed measurement posts nothing, and the strip stays without bands.
    if (!measured.ok) return;
    // Must come before the levels are moved into the shared copy below.
    std::vector<FoundBreak> breaks = find_breaks(measured.levels);
    auto levels = std::make_shared<const AudioLevels>(std::move(measured.levels));
    QMetaObject::invokeMethod(
        this, [this, serial, analysis, levels, breaks] { found(serial, analysis, levels, breaks); },
        Qt::QueuedConnection);
  });
}

void BreaksControl::found(uint64_t serial, std::shared_ptr<const Analysis> analysis,
                          std::shared_ptr<const AudioLevels> levels, std::vector<FoundBreak> breaks) {
  if (serial != serial_) return;
  levels_ = std::move(levels);
  analysis_ = analysis;
  overlay_->setBreaks(std::move(analysis), std::move(breaks));
  emit joinChanged();
}

// Gives nothing unless the choice is ticked and a finished search found breaks.
std::optional<JoinPlan> BreaksControl::joinPlan(const ClipPlan& plan) const {
  if (!DropBreaks1->isChecked() || !levels_ || !analysis_ || overlay_->breaks().empty() || !searched_) {
    return std::nullopt;
  }
  // The breaks belong to the range that was searched; after the clip's start or end has moved they
  // no longer apply until start() runs again.
  if (searched_->startpos != plan.startpos || searched_->endpos != plan.endpos) return std::nullopt;
  const std::vector<ProgrammePart> parts = programme_parts(levels_->span_begin, levels_->span_end, overlay_->breaks());
  // The join is based on a plan for the first part alone, or on the whole plan when there are no
  // parts.
  const ClipPlan first =
      parts.empty() ? plan : plan_of_part(*analysis_, plan, parts.front().startpos, parts.front().endpos);
  std::vector<ClipPart> clip_parts;
  for (const ProgrammePart& p : parts) clip_parts.push_back(ClipPart{p.startpos, p.endpos});
  return join_plan_of(first, std::move(clip_parts));
}

void BreaksControl::showPictures(size_t index) {
  if (!searched_ || index >= overlay_->breaks().size()) return;
  // The break and path are copied, as clear() may replace the originals while the thread decodes.
  // Starting another click's thread stops the one before and waits for it.
  const FoundBreak b = overlay_->breaks()[index];
  const std::string path = searched_->path;
  pictures_ = std::jthread([this, b, path, serial = serial_](std::stop_token stop) {
    const preview::CutFrames start = preview::frames_at_cut(path, b.startpos, 0, stop);
    const preview::CutFrames end = preview::frames_at_cut(path, b.endpos, 0, stop);
    if (stop.stop_requested()) return;
    // QImage can be made off the GUI thread; the conversion to QPixmap is left to the posted call.
    // The order, before and after the start, then before and after the end, must match the
    // captions.
    auto shown = std::make_shared<std::vector<QImage>>();
    const CutThumbnails at_start = thumbnails_of(start, b.startpos, kPictureBox);
    const CutThumbnails at_end = thumbnails_of(end, b.endpos, kPictureBox);
    *shown = {at_start.before, at_start.after, at_end.before, at_end.after};
    QMetaObject::invokeMethod(
        this,
        [this, shown, serial] {
          // The clip was cleared or searched anew since the click, so its pictures are out of
          // date.
          if (serial != serial_) return;
          auto* box = new QDialog(window_);
          box->setObjectName("BreakPictures");
          box->setAttribute(Qt::WA_DeleteOnClose);
          box->setWindowTitle(text_of(break_pictures_title(window_text)));
          auto* grid = new QGridLayout(box);
          const std::vector<std::string> captions = break_picture_captions(window_text);
          for (int i = 0; i < 4; ++i) {
            auto* picture = new QLabel(box);
            picture->setFixedSize(kPictureBox);
            picture->setAlignment(Qt::AlignCenter);
            // A frame that could not be had leaves an empty label of the same fixed size, which
            // keeps the other pictures above their captions.
            if (!(*shown)[static_cast<size_t>(i)].isNull()) {
              picture->setPixmap(QPixmap::fromImage((*shown)[static_cast<size_t>(i)]));
            }
            grid->addWidget(picture, 0, i);
            grid->addWidget(new QLabel(text_of(captions[static_cast<size_t>(i)]), box), 1, i, Qt::AlignHCenter);
          }
          box->show();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace korvane::ui
