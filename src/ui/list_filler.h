// Fills and empties list views without holding the event loop up. A list of
// a few thousand rows costs tens of milliseconds to build or to tear down,
// more than a frame; the filler does it a slice at a time, each slice within
// a few milliseconds, and the window stays live in between. Rows are made
// only as their slice comes, so the texts cost no more at once either.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

class QTableWidget;

namespace korvane::ui {

class ListFiller : public QObject {
 public:
  explicit ListFiller(QObject* parent = nullptr);

  // The texts of row `index` of the rows being added.
  using RowAt = std::function<QStringList(size_t index)>;

  // Queued in order: empty `view`, or append `count` rows to it, made by
  // `row_at` (as add_list_rows would append them).
  void clear(QTableWidget* view);
  void add(QTableWidget* view, size_t count, RowAt row_at);
  // Runs `done` once everything queued so far is in; at once when nothing is.
  void whenDone(std::function<void()> done);

  bool busy() const { return !tasks_.empty(); }

 private:
  struct Task {
    QTableWidget* view;
    bool clear;
    size_t count = 0;
    RowAt row_at;
    size_t next = 0;  // rows added so far
  };
  void step();

  std::deque<Task> tasks_;
  std::vector<std::function<void()>> done_;
  QTimer timer_;
};

}  // namespace korvane::ui
