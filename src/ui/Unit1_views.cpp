// What TForm1 shows of a command: its progress while it runs, then the
// record it returns, then the boxes that close it.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>
#include <QComboBox>
#include <QTableWidget>

#include "texts/stream_texts.h"
#include "ui/languages.h"
#include "ui/Unit1.h"
#include "ui/cut_frames_view.h"
#include "ui/list_views.h"
#include "ui/position_text.h"
#include "ui/record_list_model.h"
#include "ui/timeline_strip.h"

using korvane::ui::add_list_rows;

namespace {

// A frame at 60 Hz: the views change at most this often while a command
// runs, however often it reports.
constexpr qint64 kFrameMs = 16;

QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

void set_cell(QTableWidget* view, int row, int column, const QString& text) {
  QTableWidgetItem* item = view->item(row, column);
  if (item && item->text() != text) item->setText(text);
}

// Row `i` of each list, as its columns read.
QStringList property_row(const korvane::Analysis& analysis, size_t i) {
  const auto [name, value] = korvane::ts_property_rows(*analysis.layout)[i];
  return {text_of(name), text_of(value)};
}

QStringList segment_row(const korvane::Analysis& analysis, size_t i) { return {text_of(analysis.segments[i].caption)}; }

QString two_digits(uint32_t n) { return QString("%1").arg(n, 2, 10, QChar('0')); }

QString civil_text(const korvane::CivilTime& t, bool with_date) {
  const QString clock = QString("%1:%2:%3").arg(two_digits(t.hour), two_digits(t.minute), two_digits(t.second));
  if (!with_date) return clock;
  return QString("%1-%2-%3 ").arg(t.year, 4, 10, QChar('0')).arg(two_digits(t.month), two_digits(t.day)) + clock;
}

korvane::CivilTime end_of(const korvane::Schedule& schedule) {
  return korvane::to_civil(korvane::time_after(schedule.start, schedule.duration_s.value_or(0)));
}

// The scheduled end's clock time.
QString scheduled_end(const korvane::Schedule& schedule) { return civil_text(end_of(schedule), false); }

// The programme's scheduled span as broadcast, in the broadcast's own zone:
// its date and start, and its end (with the date again when it falls on
// another day).
QString scheduled_span(const korvane::Schedule& schedule) {
  const korvane::CivilTime start = korvane::to_civil(schedule.start);
  QString text = civil_text(start, true) + "–";
  if (!schedule.duration_s) return text + TForm1::tr("(終了未定)");
  const korvane::CivilTime end = end_of(schedule);
  const bool same_day = end.year == start.year && end.month == start.month && end.day == start.day;
  return text + civil_text(end, !same_day);
}

}  // namespace

void TForm1::progressArrived() {
  if (frame_timer_.isActive()) return;  // already due
  const qint64 since = last_frame_.isValid() ? last_frame_.elapsed() : kFrameMs;
  if (since >= kFrameMs) {
    applyProgress();
  } else {
    frame_timer_.start(int(kFrameMs - since));
  }
}

void TForm1::applyProgress() {
  frame_timer_.stop();
  last_frame_.start();
  const korvane::ui::ProgressUpdate update = listener_.take();
  for (const std::string& line : update.stages) Memo1->appendPlainText(korvane::ui::stage_text(line));
  if (update.gauge && Gauge1->value() != *update.gauge) Gauge1->setValue(*update.gauge);
  if (update.status) StatusPanels[0]->setText(text_of(*update.status));
  if (update.streams) showStreams(*update.streams);
}

void TForm1::showStreams(const std::vector<korvane::StreamRow>& rows) {
  // The whole list comes after every change; rows are only ever added within
  // one analysis, so existing rows are updated in place.
  if (LV_pid->rowCount() > int(rows.size())) LV_pid->setRowCount(int(rows.size()));
  std::vector<QStringList> added;
  for (size_t r = size_t(LV_pid->rowCount()); r < rows.size(); ++r) added.push_back({});
  add_list_rows(LV_pid, added);
  for (int r = 0; r < int(rows.size()); ++r) {
    const korvane::StreamRow& row = rows[size_t(r)];
    const std::array<std::string, 3> columns = korvane::stream_columns(row);
    for (int c = 0; c < 3; ++c) set_cell(LV_pid, r, c, text_of(columns[size_t(c)]));
    const Qt::CheckState state = row.checked ? Qt::Checked : Qt::Unchecked;
    if (LV_pid->item(r, 0)->checkState() != state) LV_pid->item(r, 0)->setCheckState(state);
  }
}

void TForm1::showAnalysis(std::shared_ptr<const korvane::Analysis> analysis) {
  showStreams(analysis->streams);
  // Each list's rows are made from the record as their slice comes; the
  // record lives as long as the last of them needs it.
  auto rows = [analysis](QStringList (*row)(const korvane::Analysis&, size_t)) {
    return [analysis, row](size_t i) { return row(*analysis, i); };
  };
  filler_.add(LV_TS_Property, analysis->layout ? korvane::ts_property_rows(*analysis->layout).size() : 0,
              rows(property_row));
  for (korvane::ui::RecordListModel* list : {video_rows_, audio_rows_, merge_rows_}) list->setAnalysis(analysis);
  filler_.add(LV_contents, analysis->segments.size(), rows(segment_row));
  showProgrammes();
  Timeline1->setAnalysis(analysis, plan_, scheduledPlan());
  showPlan();
}

void TForm1::showPlan() {
  // Written whatever the outcome: a failed analysis shows two zero positions.
  mmresult->clear();
  for (const std::string& line : korvane::mmresult_lines(plan_)) {
    mmresult->appendPlainText(QCoreApplication::translate("korvane::StreamTexts", line.c_str()));
  }
  const bool scheduled = scheduledPlan();
  if (scheduled) {
    mmresult->appendPlainText(tr("書き出し終了位置"));
    mmresult->appendPlainText(plan_.endpos ? QString("%1").arg(*plan_.endpos, 12, 16, QChar('0')).toUpper()
                                           : tr("終端"));
  }
  QString times;
  QString tip;
  auto line = [this](const QString& name, uint64_t pos, int64_t ms) {
    return tr("%1 %2  %3 バイト").arg(name, korvane::ui::clock_text(ms), korvane::ui::offset_text(pos));
  };
  if (scheduled) {
    // The clip's two ends, each with the programme's scheduled time as
    // broadcast, then its time on the video clock and its offset. The
    // programme's name is on the strip, under its band; the date and the
    // whole name in the tooltip.
    const korvane::Schedule& schedule = *analysis_->schedule;
    const korvane::CivilTime start = korvane::to_civil(schedule.start);
    const int64_t start_ms =
        analysis_->schedule_starttime_ms.value_or(korvane::time_at(*analysis_, plan_.startpos));
    QString end_line = tr("終了") + " " + (schedule.duration_s ? scheduled_end(schedule) : tr("(未定)"));
    end_line += plan_.endpos && analysis_->schedule_endtime_ms
                    ? tr("  %1  %2 バイト")
                          .arg(korvane::ui::clock_text(*analysis_->schedule_endtime_ms),
                               korvane::ui::offset_text(*plan_.endpos))
                    : "  " + tr("終端");
    times = line(tr("開始") + " " + civil_text(start, false) + " ", plan_.startpos, start_ms) + "\n" + end_line;
    tip = (schedule.name.empty() ? tr("(番組名なし)") : text_of(schedule.name)) + "\n" + tr("放送") + " " +
          scheduled_span(schedule);
  } else if (analysis_ && analysis_->ok()) {
    auto at = [this](uint64_t pos) { return korvane::time_at(*analysis_, pos); };
    times = line(tr("ビデオ"), plan_.startpos, at(plan_.startpos)) + "\n" +
            (plan_.pmtpos ? line("PMT", *plan_.pmtpos, at(*plan_.pmtpos)) : tr("PMT なし"));
  }
  setCaption(L_times, times);
  L_times->setToolTip(tip);
  Timeline1->setPlan(plan_, scheduled);
  LV_contents->viewport()->update();
  showCutStatus();
}

namespace {

// Why the schedule's search gave no programme.
QString no_schedule_reason(korvane::ScheduleOutcome outcome) {
  switch (outcome) {
    case korvane::ScheduleOutcome::found: break;
    case korvane::ScheduleOutcome::no_eit: return TForm1::tr("録画に番組情報 (EIT) がありません");
    case korvane::ScheduleOutcome::start_undefined: return TForm1::tr("番組の開始時刻が未定です");
    case korvane::ScheduleOutcome::no_anchor: return TForm1::tr("録画に時刻情報 (TOT/TDT) がありません");
    case korvane::ScheduleOutcome::read_failed: return TForm1::tr("番組情報を読み込めません");
    case korvane::ScheduleOutcome::budget_exhausted: return TForm1::tr("番組情報が探索の範囲内に見つかりません");
    case korvane::ScheduleOutcome::stopped: return TForm1::tr("番組情報の探索を中止しました");
  }
  return QString();
}

}  // namespace

void TForm1::showProgrammes() {
  const QSignalBlocker quiet(ProgrammeChoice1);
  ProgrammeChoice1->clear();
  const bool any = analysis_ && !analysis_->schedule_events.empty();
  ProgrammeChoice1->setVisible(any);
  L_programme->setVisible(any);
  if (!any) return;
  int current = -1;
  for (const korvane::EitEvent& event : analysis_->schedule_events) {
    QString text = event.event_name.empty() ? tr("(番組名なし)") : text_of(event.event_name);
    if (event.start_time) {
      text += "  " + civil_text(korvane::to_civil(*event.start_time), false);
      if (event.duration) {
        korvane::Schedule span;
        span.start = *event.start_time;
        span.duration_s = event.duration;
        text += "–" + scheduled_end(span);
      }
    }
    if (analysis_->schedule && analysis_->schedule->event_id == event.event_id) current = ProgrammeChoice1->count();
    ProgrammeChoice1->addItem(text, int(event.event_id));
  }
  ProgrammeChoice1->setCurrentIndex(current);
}

void TForm1::showCutStatus() {
  QString status;
  QString note;
  if (analysis_ && analysis_->ok()) {
    const bool asked_schedule = cutChoice() != korvane::CutChoice::rule || chosen_;
    const bool schedule_taken = analysis_->cut == korvane::CutUsed::schedule && analysis_->schedule;
    if (chosen_) {
      status = tr("区間 %1 を選択: 音声・解像度の変化でカット").arg(*chosen_ + 1);
    } else if (schedule_taken) {
      const std::string& name = analysis_->schedule->name;
      status = tr("番組情報でカット: %1").arg(name.empty() ? tr("(番組名なし)") : text_of(name));
    } else if (asked_schedule) {
      status = tr("番組情報なし (%1): 音声・解像度の変化でカット").arg(no_schedule_reason(analysis_->schedule_outcome));
      note = tr("番組情報なし: 音声・解像度の変化でカット");
    } else {
      status = tr("音声・解像度の変化でカット");
    }
    if (!plan_.cuts()) {
      const bool whole_scan = !analysis_->layout || analysis_->scanned >= analysis_->layout->filesize;
      QString why;
      if (schedule_taken && !chosen_) {
        why = tr("番組が録画の最初から最後まで続いています");
      } else if (whole_scan) {
        why = tr("録画に音声・解像度の変化がありません");
      } else {
        why = tr("走査した範囲に音声・解像度の変化がありません。ファイルの終わりまで走査していないので、"
                 "読み込みサイズを大きくすると見つかるかもしれません");
      }
      status = tr("カットするところがありません: %1").arg(why);
    }
  }
  L_cutStatus->setText(status);
  L_cutStatus->setToolTip(status);
  Timeline1->setNote(note);
}

void TForm1::startPreview() {
  const uint64_t serial = ++preview_serial_;
  CutFrames1->showWaiting();
  // Assigning stops the request before and waits for it to notice.
  preview_worker_ = std::jthread([this, serial, analysis = analysis_, plan = plan_](std::stop_token stop) {
    auto thumbnails = std::make_shared<const korvane::ui::CutThumbnails>(
        korvane::ui::decode_cut_thumbnails(*analysis, plan, korvane::ui::CutFramesView::kDecodeBox,
                                           korvane::ui::CutFramesView::kDecodeSmallBox, stop));
    if (stop.stop_requested()) return;
    QMetaObject::invokeMethod(
        this, [this, serial, thumbnails] { previewReturned(serial, thumbnails); }, Qt::QueuedConnection);
  });
}

void TForm1::stopPreview() {
  ++preview_serial_;  // whatever is already on its way is dropped
  preview_worker_ = std::jthread();
}

void TForm1::previewReturned(uint64_t serial, std::shared_ptr<const korvane::ui::CutThumbnails> thumbnails) {
  if (serial == preview_serial_) CutFrames1->showThumbnails(*thumbnails);
}

// Once the user has closed the window during a command, its boxes would
// only keep the closed window waiting; they are left out.
void TForm1::showBoxes(const std::vector<std::string>& messages, const std::string& notice, int gauge) {
  if (close_pending_) return;
  if (!messages.empty() || !notice.empty()) Gauge1->setValue(gauge);
  for (const std::string& text : messages) {
    dialogs_->message(this, "korvane", text_of(text));
    if (close_pending_) return;
  }
  if (!notice.empty()) dialogs_->notice("korvane", text_of(notice));
}

void TForm1::LV_contentsCustomDrawItem(QTableWidget* Sender, int Item, QStyleOptionViewItem& Option,
                                       bool& DefaultDraw) {
  // The segment the clip starts in: the one chosen, else the one the cut lies in.
  std::optional<size_t> cut = chosen_;
  if (!cut && analysis_) cut = korvane::cut_segment(*analysis_);
  if (cut && Item == int(*cut) && Item < Sender->rowCount()) {
    Option.backgroundBrush = QColor::fromRgb(kSkyBlue);
    // A clicked row is also the current one, whose focus tint would dull
    // the sky blue that says it is chosen.
    Option.state &= ~QStyle::State_HasFocus;
  }
  DefaultDraw = true;
}
