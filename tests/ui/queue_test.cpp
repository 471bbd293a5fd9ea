// The queue: several recordings dropped at once are analysed and written one
// after another with the window's choices, each outcome in its row, without
// a box; 中止 stops the running one only; a row can be taken off or run again.
#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "form_harness.h"
#include "suites.h"

using namespace korvane::ui::testing;

namespace {

constexpr qint64 kPacket = 188;
// The rule cuts at the last layout: 1440x1080 stereo, its first video record.
constexpr qint64 kCut = ThreeLayouts::kFirstVideo[2] * kPacket;

class QueueTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  QString out_;
  DialogScript script_;
  std::unique_ptr<TForm1> form_;

  QStringList outcomes() const {
    QStringList texts;
    for (int r = 0; r < form_->LV_queue->rowCount(); ++r) texts << form_->LV_queue->item(r, 1)->text();
    return texts;
  }
  QString recording(const QString& name, const QByteArray& bytes) {
    const QString path = scratch_.filePath(name);
    write_all(path, bytes);
    return path;
  }
  QString clipOf(const QString& name) const {
    return QDir(out_).filePath(QFileInfo(name).completeBaseName() + "(1440x1080 2ch).ts");
  }
  // A written recording's row: the clip's name.
  QString writtenRow(const QString& name) const { return "書き出しました: " + QFileInfo(clipOf(name)).fileName(); }

 private slots:
  void init() {
    script_ = {};
    QFile::remove(scratch_.filePath("korvane.ini"));
    out_ = scratch_.filePath("out");
    QDir(out_).removeRecursively();
    QDir().mkpath(out_);
    form_ = make_form(scratch_.filePath("korvane.ini"), script_);
  }
  void cleanup() { form_.reset(); }

  void threeDroppedRecordingsAreWrittenInTurn() {
    const QByteArray bytes = ThreeLayouts::bytes();
    const QStringList paths{recording("a.ts", bytes), recording("b.ts", bytes), recording("c.ts", bytes),
                            recording("short.ts", QByteArray(100, '\x47'))};
    QStringList inputs;  // the recording of each command, in the order they ended
    connect(form_.get(), &TForm1::commandFinished, this, [&] { inputs << QString::fromStdString(form_->inputPath()); });
    QSignalSpy finished(form_.get(), &TForm1::queueFinished);
    QVERIFY(drop_urls(*form_, {QUrl::fromLocalFile(out_), QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1]),
                               QUrl::fromLocalFile(paths[2]), QUrl::fromLocalFile(paths[3])}));
    QVERIFY(form_->LV_queue->isVisibleTo(form_.get()));
    QVERIFY(finished.wait(120000));

    // Each analysed, then written, before the next; the one too short to analyse is not written.
    QCOMPARE(inputs, (QStringList{paths[0], paths[0], paths[1], paths[1], paths[2], paths[2], paths[3]}));
    for (int i = 0; i < 3; ++i) {
      const QByteArray written = read_all(clipOf(paths[i]));
      QCOMPARE(written.size(), bytes.size() - kCut);
      QVERIFY(written == bytes.mid(kCut));
    }
    QCOMPARE(QDir(out_).entryList(QDir::Files).size(), 3);
    QCOMPARE(outcomes(), (QStringList{writtenRow(paths[0]), writtenRow(paths[1]), writtenRow(paths[2]),
                                      "[MPEG2-TS]ファイルサイズが小さいので処理できません。"}));
    QVERIFY2(script_.boxes.empty(), qPrintable(script_.boxes.empty() ? QString() : script_.boxes[0].text));
    QVERIFY(!form_->busy());

    // Taken off, and run again: the row is written anew.
    form_->LV_queue->setCurrentCell(3, 0);
    QVERIFY(form_->QueueRemove1->isEnabled());
    form_->QueueRemove1->click();
    QCOMPARE(form_->LV_queue->rowCount(), 3);
    QFile::remove(clipOf(paths[1]));
    form_->LV_queue->setCurrentCell(1, 0);
    form_->QueueRetry1->click();
    QCOMPARE(outcomes()[1], "解析中…");
    QVERIFY(finished.wait(120000));
    QVERIFY(read_all(clipOf(paths[1])) == bytes.mid(kCut));
    QCOMPARE(outcomes()[1], writtenRow(paths[1]));
  }

  // 中止 during the first write stops it alone: its row says so, it leaves
  // no clip, and the next recording is written.
  void stopEndsTheRunningOneOnly() {
    const QByteArray bytes = ThreeLayouts::bytes();
    // Long enough for the copy to take two chunks, so that it is held between them.
    const QStringList paths{recording("long.ts", bytes + null_packets(120000)), recording("next.ts", bytes)};
    ChunkGate gate;
    form_->setWriteTick(gate.tick());
    QSignalSpy finished(form_.get(), &TForm1::queueFinished);
    form_->FormDropFiles(QStringList{out_, paths[0], paths[1]});
    QVERIFY(gate.waitHeld());
    QCOMPARE(outcomes(), (QStringList{"書き出し中…", "待機中"}));
    QVERIFY(!form_->QueueRemove1->isEnabled() || form_->LV_queue->currentRow() != 0);
    form_->Stop1->trigger();
    gate.release();
    QVERIFY(finished.wait(120000));
    QCOMPARE(outcomes(), (QStringList{"中止しました", writtenRow(paths[1])}));
    QVERIFY(!QFile::exists(clipOf(paths[0])));
    QVERIFY(read_all(clipOf(paths[1])) == bytes.mid(kCut));
  }

  void severalOpenedGoIntoTheQueue() {
    const QByteArray bytes = ThreeLayouts::bytes();
    form_->FormDropFiles(QStringList{out_});
    script_.file_answer = {QUrl::fromLocalFile(recording("x.ts", bytes)),
                           QUrl::fromLocalFile(recording("y.ts", bytes))};
    QSignalSpy finished(form_.get(), &TForm1::queueFinished);
    form_->Open1->trigger();
    QCOMPARE(form_->LV_queue->rowCount(), 2);
    QVERIFY(finished.wait(120000));
    QVERIFY(QFile::exists(clipOf("x.ts")) && QFile::exists(clipOf("y.ts")));
  }

  // One recording is taken as before: shown, waiting for P解析; also once
  // a queue has finished.
  void oneRecordingIsNoQueue() {
    form_->FormDropFiles(QStringList{recording("one.ts", ThreeLayouts::bytes())});
    QVERIFY(!form_->LV_queue->isVisibleTo(form_.get()));
    QVERIFY(!form_->busy());
    QVERIFY(form_->P1->isEnabled());

    QSignalSpy finished(form_.get(), &TForm1::queueFinished);
    form_->FormDropFiles(
        QStringList{out_, recording("p.ts", ThreeLayouts::bytes()), recording("q.ts", ThreeLayouts::bytes())});
    QVERIFY(finished.wait(120000));
    form_->FormDropFiles(QStringList{scratch_.filePath("one.ts")});
    QCOMPARE(form_->LV_queue->rowCount(), 2);
    QVERIFY(!form_->busy());
    QCOMPARE(form_->inputPath(), scratch_.filePath("one.ts").toStdString());
    QVERIFY(form_->P1->isEnabled() && !form_->N1->isEnabled());
  }
};

}  // namespace

std::unique_ptr<QObject> make_queue_test() { return std::make_unique<QueueTest>(); }

#include "queue_test.moc"
