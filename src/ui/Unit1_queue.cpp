// TForm1's queue: several recordings, dropped, opened or given on the
// command line, each analysed and then written in turn with the choices the
// window shows, its outcome in its row of LV_queue.
#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

#include "ui/Unit1.h"
#include "ui/list_views.h"
#include "ui/local_paths.h"

using korvane::ui::shown_path;

// While a command runs, the new rows only wait; if it is one of the queue's own, finishQueueItem
// posts runQueue, which finds them.
void TForm1::enqueue(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) queue_.push_back(QueueItem{path, QueueState::waiting, QString()});
  showQueue();
  if (!busy()) runQueue();
}

// A waiting row counts too, so this stays true between two items, when running_item_ is already
// empty and the next runQueue is only posted.
bool TForm1::queueRunning() const {
  return running_item_ || std::any_of(queue_.begin(), queue_.end(),
                                      [](const QueueItem& item) { return item.state == QueueState::waiting; });
}

// Starts at most one item and returns; finishQueueItem posts the next call. The search begins at
// the top each time, so a retried row 0 goes before a waiting row 3.
void TForm1::runQueue() {
  if (busy() || close_pending_ || closed_) return;
  for (size_t i = 0; i < queue_.size(); ++i) {
    if (queue_[i].state != QueueState::waiting) continue;
    // Set before P1Click, because queueAnalysed and finishQueueItem dereference it without a
    // check.
    running_item_ = i;
    queue_[i].state = QueueState::analysing;
    showQueue();
    setInput(queue_[i].path);
    P1Click();
    return;
  }
  // Reached only when no row waits, which includes an empty queue.
  running_item_.reset();
  showQueue();
  emit queueFinished();
}

// The analysis of the running item has returned and its views are filled:
// it is written when there is something to cut, else its row says why not.
void TForm1::queueAnalysed(const std::vector<std::string>& texts) {
  QueueItem& item = queue_[*running_item_];
  // Tested ahead of ok(), so a stopped analysis reads as stopped and not as failed.
  if (analysis_ && analysis_->stopped) {
    finishQueueItem(QueueState::stopped, tr("中止しました"));
  } else if (!analysis_ || !analysis_->ok()) {
    finishQueueItem(QueueState::failed, texts.empty() ? tr("解析できません") : QString::fromStdString(texts.back()));
  } else if (!plan_.cuts()) {
    finishQueueItem(QueueState::failed, L_cutStatus->text());
  } else {
    // running_item_ stays set through the writing, and queueWritten closes the row.
    item.state = QueueState::writing;
    showQueue();
    // Started from the queue once this command has ended.
    QMetaObject::invokeMethod(this, &TForm1::N1Click, Qt::QueuedConnection);
    return;
  }
}

// On success the text goes into the "written" message; on failure it is itself the outcome. A stop
// outranks both and ignores it.
void TForm1::queueWritten(bool ok, bool stopped, const QString& text) {
  if (stopped) {
    finishQueueItem(QueueState::stopped, tr("中止しました"));
  } else if (ok) {
    finishQueueItem(QueueState::written, tr("書き出しました: %1").arg(text));
  } else {
    finishQueueItem(QueueState::failed, text);
  }
}

void TForm1::finishQueueItem(QueueState state, const QString& outcome) {
  queue_[*running_item_].state = state;
  queue_[*running_item_].outcome = outcome;
  // Emptied before showQueue, so that updateQueueButtons already lets this row be removed or
  // retried.
  running_item_.reset();
  showQueue();
  // The next one starts once the command that ended has closed.
  QMetaObject::invokeMethod(this, &TForm1::runQueue, Qt::QueuedConnection);
}

void TForm1::QueueRemove1Click() {
  const int row = LV_queue->currentRow();
  // No current row gives -1. An empty running_item_ equals no row, so an idle queue lets any row
  // go.
  if (row < 0 || size_t(row) >= queue_.size() || running_item_ == size_t(row)) return;
  queue_.erase(queue_.begin() + row);
  // Later rows move up by one: with item 3 running, removing row 1 makes it item 2, while removing
  // row 5 leaves it at 3.
  if (running_item_ && *running_item_ > size_t(row)) --*running_item_;
  showQueue();
}

// The row keeps its place in the queue. One already written may be retried as well, and is then
// analysed and written again.
void TForm1::QueueRetry1Click() {
  const int row = LV_queue->currentRow();
  if (row < 0 || size_t(row) >= queue_.size() || running_item_ == size_t(row)) return;
  queue_[size_t(row)].state = QueueState::waiting;
  queue_[size_t(row)].outcome.clear();
  showQueue();
  if (!busy()) runQueue();
}

// The outcome is read only for the three ended states; the others have a fixed text.
QString TForm1::queueOutcome(size_t row) const {
  const QueueItem& item = queue_[row];
  switch (item.state) {
    case QueueState::waiting:
      return tr("待機中");
    case QueueState::analysing:
      return tr("解析中…");
    case QueueState::writing:
      return tr("書き出し中…");
    case QueueState::written:
    case QueueState::failed:
    case QueueState::stopped:
      return item.outcome;
  }
  return QString();
}

// Table rows follow queue_ index for index, which is what lets the button handlers use
// currentRow() as an index into it.
void TForm1::showQueue() {
  LV_queue->setVisible(!queue_.empty());
  QueueButtons1->setVisible(!queue_.empty());
  // Read before setRowCount, which can take the current row away.
  const int current = LV_queue->currentRow();
  LV_queue->setRowCount(int(queue_.size()));
  for (size_t r = 0; r < queue_.size(); ++r) {
    const QString name = QFileInfo(shown_path(queue_[r].path)).fileName();
    const QString outcome = queueOutcome(r);
    for (int c = 0; c < 2; ++c) {
      const QString text = c == 0 ? name : outcome;
      QTableWidgetItem* cell = LV_queue->item(int(r), c);
      // Cells are made once and then reused; the table owns them after setItem.
      if (!cell) {
        cell = new QTableWidgetItem;
        LV_queue->setItem(int(r), c, cell);
      }
      cell->setText(text);
      cell->setToolTip(c == 0 ? shown_path(queue_[r].path) : outcome);
    }
  }
  if (current >= 0 && current < LV_queue->rowCount()) LV_queue->setCurrentCell(current, 0);
  updateQueueButtons();
}

void TForm1::updateQueueButtons() {
  const int row = LV_queue->currentRow();
  // The range is checked first, as the retry test below indexes queue_ with this row.
  const bool chosen = row >= 0 && size_t(row) < queue_.size() && running_item_ != size_t(row);
  QueueRemove1->setEnabled(chosen);
  QueueRetry1->setEnabled(chosen && queue_[size_t(row)].state != QueueState::waiting);
}
