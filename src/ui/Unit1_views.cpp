// What TForm1 shows of a command: its progress while it runs, then the
// record it returns, then the boxes that close it.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyleOptionViewItem>
#include <QTableWidget>

#include "ui/Unit1.h"
#include "ui/list_views.h"

using korvane::ui::add_list_rows;

namespace {

// A frame at 60 Hz: the views change at most this often while a command
// runs, however often it reports.
constexpr qint64 kFrameMs = 16;

QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString hex_pos(uint64_t pos) { return "0x" + QString::number(pos, 16).toUpper(); }

void set_cell(QTableWidget* view, int row, int column, const QString& text) {
  QTableWidgetItem* item = view->item(row, column);
  if (item && item->text() != text) item->setText(text);
}

// Row `i` of each list, as its columns read.
QStringList property_row(const korvane::Analysis& analysis, size_t i) {
  const auto& [name, value] = analysis.properties[i];
  return {text_of(name), text_of(value)};
}

QStringList video_row(const korvane::Analysis& analysis, size_t i) {
  const korvane::VideoRecord& v = analysis.videos[i];
  return {QString::number(i), hex_pos(v.pos), QString::number(v.pid), QString::number(v.horizontal),
          QString::number(v.vertical)};
}

QStringList audio_row(const korvane::Analysis& analysis, size_t i) {
  const korvane::AudioRecord& a = analysis.audios[i];
  return {QString::number(i), hex_pos(a.pos), QString::number(a.pid), QString::number(a.channel)};
}

QStringList merge_row(const korvane::Analysis& analysis, size_t i) {
  const korvane::MergeRecord& m = analysis.merges[i];
  return {QString::number(i), hex_pos(m.pos), QString::number(m.stream), QString::number(m.horizontal),
          QString::number(m.vertical), QString::number(m.ch)};
}

QStringList segment_row(const korvane::Analysis& analysis, size_t i) { return {text_of(analysis.segments[i].caption)}; }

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
  for (const std::string& line : update.stages) Memo1->appendPlainText(text_of(line));
  if (update.gauge && Gauge1->value() != *update.gauge) Gauge1->setValue(*update.gauge);
  if (update.status) StatusPanels[0]->setText(text_of(*update.status));
  if (update.streams) showStreams(*update.streams);
}

void TForm1::showStreams(const std::vector<korvane::PidRow>& rows) {
  // The whole list comes after every change; rows are only ever added within
  // one analysis, so existing rows are updated in place.
  if (LV_pid->rowCount() > int(rows.size())) LV_pid->setRowCount(int(rows.size()));
  std::vector<QStringList> added;
  for (size_t r = size_t(LV_pid->rowCount()); r < rows.size(); ++r) added.push_back({});
  add_list_rows(LV_pid, added);
  for (int r = 0; r < int(rows.size()); ++r) {
    const korvane::PidRow& row = rows[size_t(r)];
    set_cell(LV_pid, r, 0, text_of(row.stream_type));
    set_cell(LV_pid, r, 1, text_of(row.pid));
    set_cell(LV_pid, r, 2, text_of(row.description));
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
  filler_.add(LV_TS_Property, analysis->properties.size(), rows(property_row));
  filler_.add(LV_Video, analysis->videos.size(), rows(video_row));
  filler_.add(LV_Audio, analysis->audios.size(), rows(audio_row));
  filler_.add(LV_Merge, analysis->merges.size(), rows(merge_row));
  filler_.add(LV_contents, analysis->segments.size(), rows(segment_row));
  // Written whatever the outcome: a failed analysis shows two zero positions.
  for (const std::string& line : korvane::mmresult_lines(plan_)) mmresult->appendPlainText(text_of(line));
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
  // The last row is the segment that the write command takes.
  if (Item == Sender->rowCount() - 1) Option.backgroundBrush = QColor::fromRgb(kSkyBlue);
  DefaultDraw = true;
}
