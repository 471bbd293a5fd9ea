#include "ui/list_views.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableWidget>

namespace korvane::ui {

namespace {

Qt::Alignment column_alignment(const QTableWidget* view, int column) {
  const QTableWidgetItem* header = view->horizontalHeaderItem(column);
  return header ? Qt::Alignment(header->textAlignment()) : Qt::AlignLeft | Qt::AlignVCenter;
}

// What every list shares: report style, one fixed line a row, no editing.
void set_up_list(QTableView* view, const char* name, const QRect& geometry) {
  view->setObjectName(name);
  view->setGeometry(geometry);
  view->setShowGrid(true);
  view->setWordWrap(false);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->verticalHeader()->hide();
  const int line = view->fontMetrics().height() + 3;
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(line);
  QHeaderView* header = view->horizontalHeader();
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setSectionsClickable(false);
}

}  // namespace

Qt::Alignment list_column_alignment(const ListColumn& column) {
  return (column.right_aligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QTableWidget* make_list_view(QWidget* parent, const char* name, const QRect& geometry,
                             const std::vector<ListColumn>& columns, bool check_boxes) {
  auto* view = new QTableWidget(0, int(columns.size()), parent);
  set_up_list(view, name, geometry);
  view->setProperty("checkBoxes", check_boxes);
  for (int c = 0; c < int(columns.size()); ++c) {
    auto* item = new QTableWidgetItem(columns[c].caption);
    item->setTextAlignment(list_column_alignment(columns[c]));
    view->setHorizontalHeaderItem(c, item);
    view->setColumnWidth(c, columns[c].width);
  }
  return view;
}

QTableView* make_record_view(QWidget* parent, const char* name, const QRect& geometry,
                             const std::vector<ListColumn>& columns, QAbstractItemModel* model) {
  auto* view = new QTableView(parent);
  set_up_list(view, name, geometry);
  view->setModel(model);
  for (int c = 0; c < int(columns.size()); ++c) view->setColumnWidth(c, columns[c].width);
  return view;
}

int add_list_row(QTableWidget* view, const QStringList& texts) {
  add_list_rows(view, {texts});
  return view->rowCount() - 1;
}

void add_list_rows(QTableWidget* view, const std::vector<QStringList>& rows) {
  if (rows.empty()) return;
  const int first = view->rowCount();
  view->setRowCount(first + int(rows.size()));
  const bool check_boxes = view->property("checkBoxes").toBool();
  const int columns = view->columnCount();
  // The rows are new, so the view has nothing to redraw cell by cell: the
  // model keeps quiet about each item and the viewport is redrawn once.
  const QSignalBlocker quiet(view->model());
  for (int r = 0; r < int(rows.size()); ++r) {
    const QStringList& texts = rows[size_t(r)];
    for (int c = 0; c < columns; ++c) {
      auto* item = new QTableWidgetItem(c < texts.size() ? texts[c] : QString());
      item->setTextAlignment(column_alignment(view, c));
      // Rows can be selected but not edited; only a check-box list's first
      // cell carries a check box.
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      if (c == 0 && check_boxes) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
      }
      view->setItem(first + r, c, item);
    }
  }
  view->viewport()->update();
}

QString list_cell(const QTableWidget* view, int row, int column) {
  const QTableWidgetItem* item = view->item(row, column);
  return item ? item->text() : QString();
}

CustomDrawDelegate::CustomDrawDelegate(QTableWidget* view, Hook hook)
    : QStyledItemDelegate(view), view_(view), hook_(std::move(hook)) {
  // A row's look may depend on the rows after it (the last row is special),
  // so any change of the rows redraws the whole list.
  // The viewport goes before the model when the list is destroyed, and the
  // model still reports its last reset then: hence the guarded pointer.
  auto redraw = [viewport = QPointer<QWidget>(view->viewport())] {
    if (viewport) viewport->update();
  };
  QAbstractItemModel* model = view->model();
  connect(model, &QAbstractItemModel::rowsInserted, this, redraw);
  connect(model, &QAbstractItemModel::rowsRemoved, this, redraw);
  connect(model, &QAbstractItemModel::modelReset, this, redraw);
}

void CustomDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  bool default_draw = true;
  hook_(view_, index.row(), item, default_draw);
  if (!default_draw) return;
  const QWidget* widget = item.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

}  // namespace korvane::ui
