// Stopping a command and closing the window while one runs, on a recording
// long enough that its copy takes several chunks: what is kept, what is
// removed, which boxes show, and that a box open meanwhile does not hold the
// command up.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include "form_harness.h"
#include "suites.h"

using namespace korvane::ui::testing;

namespace {

// Three chunks of null packets behind the last event, so that the copy from
// the start takes more than two chunks and a stop after the first one comes
// in time.
constexpr int kTailPackets = 250000;
constexpr qint64 kChunkBytes = 100000 * 188;

// 中止, or the stop box that it checks.
void request_stop(TForm1& form, bool by_box) {
  if (by_box) {
    form.chk_stop->setChecked(true);
  } else {
    form.Stop1->trigger();
  }
}

class StopAndCloseTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  std::optional<Recording> rec_;
  QString why_;
  QString long_;  // the recording with its long tail
  qint64 long_size_ = 0;
  DialogScript script_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<QTemporaryDir> out_;

  // The long recording analysed, and a fresh output folder dropped.
  void prepareWrite() {
    form_->FormDropFiles(QStringList{long_});
    QVERIFY(run_analyse(*form_));
    // The start lies in the recording's second part, ahead of the tail.
    QVERIFY(qint64(form_->clipPlan().startpos) > rec_->first_part_size);
    QVERIFY(clipSize() > 2 * kChunkBytes);
    form_->FormDropFiles(QStringList{out_->path()});
    script_.boxes.clear();
  }
  QString clipPath() const { return QDir(out_->path()).filePath("long(1440x1080 5.1ch).ts"); }
  qint64 clipSize() const { return long_size_ - qint64(form_->clipPlan().startpos); }
  QStringList outFiles() const { return QDir(out_->path()).entryList(QDir::Files | QDir::Hidden); }

 private slots:
  void initTestCase() {
    rec_ = make_two_part_recording(scratch_.path(), &why_);
    if (!rec_) return;
    long_ = scratch_.filePath("long.ts");
    const QByteArray bytes = read_all(rec_->path) + null_packets(kTailPackets);
    write_all(long_, bytes);
    long_size_ = bytes.size();
  }
  void init() {
    if (!rec_) QSKIP(qPrintable(why_));
    script_ = {};
    form_ = make_form(scratch_.filePath("korvane.ini"), script_);
    out_ = std::make_unique<QTemporaryDir>();
  }
  void cleanup() {
    form_.reset();
    out_.reset();
  }

  void stopDuringAnalysis_data() {
    QTest::addColumn<bool>("by_box");
    QTest::newRow("中止") << false;
    QTest::newRow("the stop box") << true;
  }
  void stopDuringAnalysis() {
    QFETCH(bool, by_box);
    form_->FormDropFiles(QStringList{long_});
    QVERIFY(run_command(*form_, [&] {
      form_->P1->trigger();
      request_stop(*form_, by_box);
      // Asked once: the menu item goes off and the stop box shows the request.
      QVERIFY(!form_->Stop1->isEnabled());
      QVERIFY(form_->chk_stop->isChecked());
    }));
    // The scan ends at once and says so; what it found is still evaluated.
    QVERIFY(!script_.boxes.empty());
    QCOMPARE(script_.boxes[0].kind, Box::Message);
    QCOMPARE(script_.boxes[0].text, "Stop");
    QCOMPARE(lines_of(form_->mmresult).size(), 4);
    QVERIFY(form_->P1->isEnabled());
    QVERIFY(!form_->Stop1->isEnabled());
    QVERIFY(!form_->chk_stop->isChecked());  // the next command starts unstopped
    QCOMPARE(form_->Gauge1->value(), 0);

    // And it does: the same recording analysed again goes to its end.
    script_.boxes.clear();
    QVERIFY(run_analyse(*form_));
    QCOMPARE(script_.boxes.size(), size_t(1));
    QCOMPARE(script_.boxes[0].text, "解析が終わりました");
  }

  void stopDuringWrite_data() {
    QTest::addColumn<bool>("by_box");
    QTest::newRow("中止") << false;
    QTest::newRow("the stop box") << true;
  }
  void stopDuringWrite() {
    QFETCH(bool, by_box);
    prepareWrite();
    ChunkGate gate;
    form_->setWriteTick(gate.tick());
    QVERIFY(run_command(*form_, [&] {
      form_->N1->trigger();
      QVERIFY(gate.waitHeld());
      // The first chunk is in the partial file; the copy waits for the next.
      QVERIFY(!outFiles().isEmpty());
      request_stop(*form_, by_box);
      gate.release();
    }));
    // The partial file is gone and nothing took the clip's name.
    QCOMPARE(outFiles(), QStringList());
    QCOMPARE(script_.boxes.size(), size_t(1));
    QCOMPARE(script_.boxes[0].kind, Box::Message);
    QCOMPARE(script_.boxes[0].text, "中止しました");
    QVERIFY(form_->lastOutputPath().empty());
    QVERIFY(!lines_of(form_->Memo1).contains(clipPath()));
    QVERIFY(form_->P1->isEnabled());
    QVERIFY(form_->N1->isEnabled());
    QVERIFY(!form_->chk_stop->isChecked());
    QCOMPARE(form_->Gauge1->value(), 0);
  }

  void closeDuringAnalysis() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->FormDropFiles(QStringList{long_});
    QVERIFY(run_command(*form_, [&] {
      form_->P1->trigger();
      form_->close();
      // Nothing to ask: the analysis is stopped and the window waits for it.
      QVERIFY(form_->isVisible());
      QVERIFY(form_->chk_stop->isChecked());
    }));
    QTRY_VERIFY(!form_->isVisible());
    QVERIFY(script_.boxes.empty());  // neither the question nor the analysis's boxes
  }

  void closeDuringWrite_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No: the write goes on") << false;
    QTest::newRow("Yes: stopped and closed") << true;
  }
  void closeDuringWrite() {
    QFETCH(bool, yes);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    prepareWrite();
    ChunkGate gate;
    form_->setWriteTick(gate.tick());
    script_.question_answer = yes;
    QVERIFY(run_command(*form_, [&] {
      form_->N1->trigger();
      QVERIFY(gate.waitHeld());
      form_->close();
      QVERIFY(form_->isVisible());
      gate.release();
    }));
    QVERIFY(!script_.boxes.empty());
    const Box& question = script_.boxes[0];
    QCOMPARE(question.kind, Box::Question);
    QCOMPARE(question.owner, form_.get());
    QCOMPARE(question.caption, "korvane");
    QCOMPARE(question.text, "書き込み中です。中止して閉じますか？");
    if (yes) {
      QTRY_VERIFY(!form_->isVisible());
      QCOMPARE(outFiles(), QStringList());
      QCOMPARE(script_.boxes.size(), size_t(1));  // the window went without boxes
    } else {
      QVERIFY(form_->isVisible());
      QCOMPARE(QFileInfo(clipPath()).size(), clipSize());
      QCOMPARE(outFiles(), QStringList{QFileInfo(clipPath()).fileName()});
      QCOMPARE(script_.boxes.size(), size_t(2));
      QCOMPARE(script_.boxes[1].text, "出力が終わりました");
    }
  }

  // Yes given once every byte has moved: the stop comes too late to matter,
  // the clip stays whole and the window closes.
  void closeAfterTheLastChunkKeepsTheClip() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    prepareWrite();
    script_.question_answer = true;
    script_.during_box = [this](const Box& box) {
      if (box.kind == Box::Question) QVERIFY(QTest::qWaitFor([this] { return QFile::exists(clipPath()); }, 120000));
    };
    QVERIFY(run_command(*form_, [&] {
      form_->N1->trigger();
      form_->close();
    }));
    QTRY_VERIFY(!form_->isVisible());
    QCOMPARE(script_.boxes.size(), size_t(1));
    QCOMPARE(script_.boxes[0].kind, Box::Question);
    QCOMPARE(QFileInfo(clipPath()).size(), clipSize());
    QCOMPARE(outFiles(), QStringList{QFileInfo(clipPath()).fileName()});
    const QByteArray clip = read_all(clipPath());
    QVERIFY(clip == read_all(long_).mid(qsizetype(form_->clipPlan().startpos)));
  }

  // The version box opened mid-copy waits in its own event loop until the
  // copy has ended; were the copy to need the window's loop, it never would.
  void boxOpenDuringWriteDoesNotPauseIt() {
    prepareWrite();
    ChunkGate gate;
    form_->setWriteTick(gate.tick());
    bool ended_under_box = false;
    script_.during_box = [&](const Box& box) {
      if (box.text != "korvane\n\nver " KORVANE_VERSION) return;
      gate.release();
      ended_under_box = QTest::qWaitFor([this] { return !form_->busy(); }, 120000);
    };
    QVERIFY(run_command(*form_, [&] {
      form_->N1->trigger();
      QVERIFY(gate.waitHeld());
      form_->N2->trigger();
    }));
    QVERIFY(ended_under_box);
    QCOMPARE(script_.boxes.size(), size_t(2));
    QCOMPARE(script_.boxes[1].text, "出力が終わりました");
    QCOMPARE(QFileInfo(clipPath()).size(), clipSize());
  }
};

}  // namespace

std::unique_ptr<QObject> make_stop_and_close_test() { return std::make_unique<StopAndCloseTest>(); }

#include "stop_and_close_test.moc"
