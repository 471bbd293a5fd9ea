// The record lists read the analysis record through their models: every
// record is a row at once, however many there are, a row's texts are the
// record's fields, and a new analysis (or none) replaces them.
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <memory>

#include "suites.h"
#include "ui/record_list_model.h"

using korvane::ui::RecordListModel;

namespace {

QStringList row_texts(const RecordListModel& model, int row) {
  QStringList texts;
  for (int c = 0; c < model.columnCount(); ++c) texts << model.index(row, c).data().toString();
  return texts;
}

class RecordListTest : public QObject {
  Q_OBJECT

 private slots:
  void rowsAreTheRecordsFields() {
    auto analysis = std::make_shared<korvane::Analysis>();
    // More rows than a list of items could be built with in a frame, ending
    // past 4 GiB.
    constexpr size_t kCount = 300000;
    for (size_t i = 0; i < kCount; ++i) {
      analysis->audios.push_back(korvane::AudioRecord{0x100000000ull + i * 188, 0x110, static_cast<int32_t>(i + 1 == kCount ? 6 : 2)});
    }
    analysis->videos.push_back(korvane::VideoRecord{0x2F0, 0x100, 1440, 1080});
    analysis->merges.push_back(korvane::MergeRecord{0xABCDE0, 1, 1920, 1080, 6});

    std::unique_ptr<RecordListModel> audio(korvane::ui::make_audio_list_model(nullptr));
    std::unique_ptr<RecordListModel> video(korvane::ui::make_video_list_model(nullptr));
    std::unique_ptr<RecordListModel> merge(korvane::ui::make_merge_list_model(nullptr));
    QSignalSpy reset(audio.get(), &QAbstractItemModel::modelReset);
    for (RecordListModel* model : {audio.get(), video.get(), merge.get()}) model->setAnalysis(analysis);
    QCOMPARE(reset.count(), 1);

    QCOMPARE(audio->rowCount(), int(kCount));
    QCOMPARE(row_texts(*audio, 0), (QStringList{"0", "0x100000000", "272", "2"}));
    QCOMPARE(row_texts(*audio, int(kCount) - 1), (QStringList{"299999", "0x1035C97C4", "272", "6"}));
    QCOMPARE(row_texts(*video, 0), (QStringList{"0", "0x2F0", "256", "1440", "1080"}));
    QCOMPARE(row_texts(*merge, 0), (QStringList{"0", "0xABCDE0", "1", "1920", "1080", "6"}));
    // Nothing past the last row or column.
    QVERIFY(!audio->index(int(kCount), 0).data().isValid());
    QVERIFY(!audio->index(0, 4).data().isValid());
    // Cells align as their captions: positions (and the video pid) right.
    auto horizontal = [](const QVariant& v) { return Qt::Alignment(v.toInt()) & Qt::AlignHorizontal_Mask; };
    QCOMPARE(horizontal(video->index(0, 1).data(Qt::TextAlignmentRole)), Qt::AlignRight);
    QCOMPARE(horizontal(video->index(0, 2).data(Qt::TextAlignmentRole)), Qt::AlignRight);
    QCOMPARE(horizontal(audio->index(0, 2).data(Qt::TextAlignmentRole)), Qt::AlignLeft);
    QCOMPARE(audio->flags(audio->index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

    // A view shows the list without building it: the last row is there to scroll to.
    QTableView view;
    view.setModel(audio.get());
    view.resize(300, 200);
    view.show();
    view.scrollToBottom();
    QVERIFY(view.rowAt(view.viewport()->height() - 2) > int(kCount) - 20);

    audio->setAnalysis(nullptr);
    QCOMPARE(reset.count(), 2);
    QCOMPARE(audio->rowCount(), 0);
    QVERIFY(!audio->index(0, 0).data().isValid());
  }
};

}  // namespace

std::unique_ptr<QObject> make_record_list_test() { return std::make_unique<RecordListTest>(); }

#include "record_list_test.moc"
