// The window's record lists (video, audio, merged) as their views read them:
// a row's texts are made from the analysis record when the row is drawn, so
// a list of hundreds of thousands of records is in view at once and holds
// nothing of its own but the record.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <memory>
#include <vector>

#include "analysis/analyse.h"
#include "ui/list_views.h"

namespace korvane::ui {

class RecordListModel : public QAbstractTableModel {
 public:
  using RowCount = size_t (*)(const korvane::Analysis& analysis);
  using Row = QStringList (*)(const korvane::Analysis& analysis, size_t index);

  RecordListModel(std::vector<ListColumn> columns, RowCount count, Row row, QObject* parent = nullptr);

  const std::vector<ListColumn>& columns() const { return columns_; }
  // The record whose rows are shown; null empties the list.
  void setAnalysis(std::shared_ptr<const korvane::Analysis> analysis);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<ListColumn> columns_;
  RowCount count_;
  Row row_;
  std::shared_ptr<const korvane::Analysis> analysis_;
  int rows_ = 0;
};

// The three lists as the window shows them: their columns, and a row's texts
// from a record (its index, its position in hexadecimal, then its fields).
RecordListModel* make_video_list_model(QObject* parent);
RecordListModel* make_audio_list_model(QObject* parent);
RecordListModel* make_merge_list_model(QObject* parent);

}  // namespace korvane::ui
