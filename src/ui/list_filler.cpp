#include "ui/list_filler.h"

#include <QElapsedTimer>
#include <QTableWidget>
#include <algorithm>
#include <utility>

#include "ui/list_views.h"

namespace korvane::ui {

namespace {

// A quarter of a frame per turn of the event loop; the rest is the window's.
constexpr qint64 kSliceNs = 4'000'000;
// Rows between two looks at the clock: about half a millisecond's worth.
constexpr size_t kRowsPerLook = 32;

}  // namespace

ListFiller::ListFiller(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &ListFiller::step);
}

void ListFiller::clear(QTableWidget* view) {
  tasks_.push_back({view, true, 0, {}});
  timer_.start();
}

void ListFiller::add(QTableWidget* view, size_t count, RowAt row_at) {
  if (count == 0) return;
  tasks_.push_back({view, false, count, std::move(row_at)});
  timer_.start();
}

void ListFiller::whenDone(std::function<void()> done) {
  if (tasks_.empty()) {
    done();
    return;
  }
  done_.push_back(std::move(done));
}

void ListFiller::step() {
  QElapsedTimer clock;
  clock.start();
  while (!tasks_.empty() && clock.nsecsElapsed() < kSliceNs) {
    Task& task = tasks_.front();
    if (task.clear) {
      // From the end: no row moves, so each slice costs only its own rows.
      const int rows = task.view->rowCount();
      task.view->setRowCount(std::max(0, rows - int(kRowsPerLook)));
      if (task.view->rowCount() == 0) tasks_.pop_front();
    } else {
      std::vector<QStringList> rows;
      for (; task.next < task.count && rows.size() < kRowsPerLook; ++task.next) rows.push_back(task.row_at(task.next));
      add_list_rows(task.view, rows);
      if (task.next == task.count) tasks_.pop_front();
    }
  }
  if (!tasks_.empty()) {
    timer_.start();
    return;
  }
  for (auto& done : std::exchange(done_, {})) done();
}

}  // namespace korvane::ui
