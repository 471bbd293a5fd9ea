// TForm1 as the engine's Reporter: what the analysis and the writer show.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyleOptionViewItem>
#include <QTableWidget>

#include "ui/Unit1.h"
#include "ui/list_views.h"

using korvane::ui::add_list_row;

namespace {

QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString hex_pos(uint32_t pos) { return "0x" + QString::number(pos, 16).toUpper(); }

void set_cell(QTableWidget* view, int row, int column, const QString& text) {
  QTableWidgetItem* item = view->item(row, column);
  if (item && item->text() != text) item->setText(text);
}

}  // namespace

// Besides pump(), every report is a chance to let the queue run when it is
// due: the stages that never pump (opening, the tables, filling the lists)
// then keep the window live as well.
void TForm1::log(std::string_view line) {
  Memo1->appendPlainText(text_of(line));
  pump();
}

// A progress bar repaints itself at once on every new value, which the
// analysis of a large recording asks for thousands of times; the value is
// kept and shown when the queue runs, at most once per gate period.
void TForm1::gauge(int percent) {
  gauge_percent_ = percent;
  pump();
}

void TForm1::showGauge() {
  if (Gauge1->value() != gauge_percent_) Gauge1->setValue(gauge_percent_);
}

void TForm1::status(std::string_view text) { StatusPanels[0]->setText(text_of(text)); }

void TForm1::ts_property(std::string_view name, std::string_view value) {
  add_list_row(LV_TS_Property, {text_of(name), text_of(value)});
}

void TForm1::pid_rows(const std::vector<korvane::PidRow>& rows) {
  // The engine hands over the whole list after every change; rows are only
  // ever added within one analysis, so existing rows are updated in place.
  if (LV_pid->rowCount() > int(rows.size())) LV_pid->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    const korvane::PidRow& row = rows[r];
    if (r >= LV_pid->rowCount()) add_list_row(LV_pid, {});
    set_cell(LV_pid, r, 0, text_of(row.stream_type));
    set_cell(LV_pid, r, 1, text_of(row.pid));
    set_cell(LV_pid, r, 2, text_of(row.description));
    const Qt::CheckState state = row.checked ? Qt::Checked : Qt::Unchecked;
    if (LV_pid->item(r, 0)->checkState() != state) LV_pid->item(r, 0)->setCheckState(state);
  }
  pump();
}

void TForm1::video_row(uint32_t index, const korvane::VideoRecord& record) {
  add_list_row(LV_Video, {QString::number(index), hex_pos(record.pos), QString::number(record.pid),
                          QString::number(record.horizontal), QString::number(record.vertical)});
  pump();
}

void TForm1::audio_row(uint32_t index, const korvane::AudioRecord& record) {
  add_list_row(LV_Audio,
               {QString::number(index), hex_pos(record.pos), QString::number(record.pid), QString::number(record.channel)});
  pump();
}

void TForm1::merge_row(uint32_t index, const korvane::MergeRecord& record) {
  add_list_row(LV_Merge, {QString::number(index), hex_pos(record.pos), QString::number(record.stream),
                          QString::number(record.horizontal), QString::number(record.vertical),
                          QString::number(record.ch)});
  pump();
}

void TForm1::segment_row(std::string_view caption) {
  add_list_row(LV_contents, {text_of(caption)});
  pump();
}

// Once the user has closed the window during a command, its remaining boxes
// would only keep the closed window waiting; they are left out.
void TForm1::message(std::string_view text) {
  showGauge();
  if (!close_pending_) dialogs_->message(this, "korvane", text_of(text));
}

void TForm1::notice(std::string_view text) {
  showGauge();
  if (!close_pending_) dialogs_->notice("korvane", text_of(text));
}

void TForm1::pump() {
  if (!gate_.take()) return;
  showGauge();
  QCoreApplication::processEvents();
}

bool TForm1::stop_requested() { return stop_checked_; }

void TForm1::LV_contentsCustomDrawItem(QTableWidget* Sender, int Item, QStyleOptionViewItem& Option,
                                       bool& DefaultDraw) {
  // The last row is the segment that the write command takes.
  if (Item == Sender->rowCount() - 1) Option.backgroundBrush = QColor::fromRgb(kSkyBlue);
  DefaultDraw = true;
}
