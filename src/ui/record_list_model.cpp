/*
 * Presents one analysis as a read-only table, with a pair of plain functions per list: one counts
 * the records, the other formats one of them. setAnalysis swaps the record and the cached row
 * count within a single reset, so views drop their old indexes before they read new rows. The
 * factories at the end tie each column list to its row function, and the two must keep the same
 * order.
 */
#include "ui/record_list_model.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace korvane::ui {
namespace {

// Only the digits are upper-cased, so 48879 gives 0xBEEF with a small x.
QString hex_pos(uint64_t pos) { return "0x" + QString::number(pos, 16).toUpper(); }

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

}  // namespace

RecordListModel::RecordListModel(std::vector<ListColumn> columns, RowCount count, Row row, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), count_(count), row_(row) {}

// Shared ownership keeps the analysis alive while it is listed. The count is taken once here, and
// the row functions index without a bounds check, so the record's lists must not shrink while
// shown.
void RecordListModel::setAnalysis(std::shared_ptr<const korvane::Analysis> analysis) {
  beginResetModel();
  analysis_ = std::move(analysis);
  // A view counts its rows in an int; records beyond that are not listed.
  rows_ = analysis_ ? int(std::min<size_t>(count_(*analysis_), INT_MAX)) : 0;
  endResetModel();
}

// A valid parent is a cell, and cells in a table have no children.
int RecordListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RecordListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  if (!analysis_ || !index.isValid() || index.row() >= rows_ || index.column() >= int(columns_.size())) return {};
  // The whole row is built for one cell; value() gives an empty string if the row has too few
  // texts.
  if (role == Qt::DisplayRole) return row_(*analysis_, size_t(index.row())).value(index.column());
  if (role == Qt::TextAlignmentRole) return int(list_column_alignment(columns_[size_t(index.column())]));
  return {};
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
  if (role == Qt::DisplayRole) return columns_[size_t(section)].caption;
  if (role == Qt::TextAlignmentRole) return int(list_column_alignment(columns_[size_t(section)]));
  return {};
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// Each entry is caption, width and right_aligned (false if omitted); the five columns match
// video_row's five texts.
RecordListModel* make_video_list_model(QObject* parent) {
  return new RecordListModel(
      {{"No", 50}, {"Video(pos)", 100, true}, {"pid", 50, true}, {"horizontal", 50}, {"vertical", 50}},
      [](const korvane::Analysis& a) { return a.videos.size(); }, video_row, parent);
}

RecordListModel* make_audio_list_model(QObject* parent) {
  return new RecordListModel({{"no", 50}, {"Audio(pos)", 100, true}, {"pid", 50}, {"channel", 50}},
                             [](const korvane::Analysis& a) { return a.audios.size(); }, audio_row, parent);
}

RecordListModel* make_merge_list_model(QObject* parent) {
  return new RecordListModel(
      {{"No", 50}, {"pos", 100, true}, {"stream", 50}, {"horizontal", 50}, {"vertical", 80}, {"ch", 50}},
      [](const korvane::Analysis& a) { return a.merges.size(); }, merge_row, parent);
}

}  // namespace korvane::ui
