// The window's list views: report style (a header and one line per row) with
// grid lines, built on QTableView, which draws the grid that QTreeWidget
// lacks. The short lists are QTableWidgets, which carry check boxes and
// per-item drawing; the record lists read a model (record_list_model.h).
#pragma once

#include <QRect>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>
#include <vector>

class QAbstractItemModel;
class QTableView;
class QTableWidget;
class QWidget;

namespace korvane::ui {

struct ListColumn {
  QString caption;
  int width;
  bool right_aligned = false;
};

// How a column's texts (and its caption) are aligned.
Qt::Alignment list_column_alignment(const ListColumn& column);

// A report-style list named `name` at `geometry` within `parent`. With
// `check_boxes` every row's first cell carries a check box.
QTableWidget* make_list_view(QWidget* parent, const char* name, const QRect& geometry,
                             const std::vector<ListColumn>& columns, bool check_boxes = false);

// The same look over `model`, which gives the captions, texts and alignment
// of `columns`; the columns get their widths here.
QTableView* make_record_view(QWidget* parent, const char* name, const QRect& geometry,
                             const std::vector<ListColumn>& columns, QAbstractItemModel* model);

// Appends one row (caption, then sub-items) aligned as its columns are and
// returns its index. Missing texts leave their cells empty.
int add_list_row(QTableWidget* view, const QStringList& texts);
// Appends many rows at once, as add_list_row would one by one; the view
// grows once rather than once a row.
void add_list_rows(QTableWidget* view, const std::vector<QStringList>& rows);

// Text of a cell; empty when the cell has no item.
QString list_cell(const QTableWidget* view, int row, int column);

// Custom drawing of a list's items: before each item is drawn, `hook` sees
// the list, the row and the style option it may change (its backgroundBrush,
// say), and may turn the default drawing off.
class CustomDrawDelegate : public QStyledItemDelegate {
 public:
  using Hook = std::function<void(QTableWidget* sender, int item, QStyleOptionViewItem& option, bool& default_draw)>;
  CustomDrawDelegate(QTableWidget* view, Hook hook);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QTableWidget* view_;
  Hook hook_;
};

}  // namespace korvane::ui
