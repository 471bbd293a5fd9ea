// Choosing the segment that is written, by a row of the segment list or a
// block of the timeline strip: the clip, its name, the positions and times,
// the strip's marks and the sky-blue row all follow the choice, and a new
// analysis goes back to the rule's. Also the lead-in bound beside the scan
// size: remembered between runs and bounding the scan.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "form_harness.h"
#include "suites.h"
#include "ui/timeline_strip.h"

using namespace korvane::ui::testing;

namespace {

constexpr qint64 kPacket = 188;
const QStringList kCaptions{"720x480 2ch", "1440x1080 5.1ch", "1440x1080 2ch"};

qint64 first_video_of(int segment) { return ThreeLayouts::kFirstVideo[segment] * kPacket; }

QString twelve_digits(qint64 pos) { return QString("%1").arg(pos, 12, 16, QChar('0')).toUpper(); }

// Where the strip draws file offset `pos`: its bar's inner columns spread
// over the scanned bytes.
int strip_x(const korvane::ui::TimelineStrip& strip, qint64 pos, qint64 scanned) {
  const QRect bar = strip.barRect();
  return bar.left() + 1 + int(pos * (bar.width() - 2) / scanned);
}

class SegmentChoiceTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  QString path_;
  QByteArray file_;
  DialogScript script_;
  std::unique_ptr<TForm1> form_;

  // Only row `row` of the segment list is sky blue.
  void checkSkyBlueRow(int row) {
    const QColor sky = QColor::fromRgb(TForm1::kSkyBlue);
    QCOMPARE(form_->LV_contents->rowCount(), kCaptions.size());
    for (int r = 0; r < form_->LV_contents->rowCount(); ++r) {
      const QColor seen = cell_background(form_->LV_contents, r);
      QVERIFY2((seen == sky) == (r == row), qPrintable(QString("row %1: %2").arg(r).arg(seen.name())));
    }
  }

  // mmresult, the times beside it and the strip's cut show a clip from
  // segment `segment`'s first video record.
  void checkShownStart(int segment) {
    const qint64 start = first_video_of(segment);
    const qint64 pmt = ThreeLayouts::kPmtPacket * kPacket;
    QCOMPARE(form_->clipPlan().startpos, uint64_t(start));
    QCOMPARE(form_->clipPlan().pmtpos, std::optional<uint64_t>(pmt));
    QCOMPARE(lines_of(form_->mmresult),
             (QStringList{"PMT書き出し位置", twelve_digits(pmt), "ビデオ書き出し位置", twelve_digits(start)}));
    // Each layout starts a whole second after the one before; the PMT lies
    // before the first PES start, at time 0.
    const QString offset = QLocale(QLocale::English).toString(start);
    QCOMPARE(form_->L_times->text(),
             QString("ビデオ 00:00:0%1.000  %2 バイト\nPMT 00:00:00.000  188 バイト").arg(segment).arg(offset));
    QCOMPARE(form_->Timeline1->cut(), std::optional<uint64_t>(start));
    QCOMPARE(form_->Timeline1->columns().cut_x, std::optional<int>(strip_x(*form_->Timeline1, start, file_.size()) -
                                                                   form_->Timeline1->barRect().left() - 1));
  }

 private slots:
  void initTestCase() {
    path_ = scratch_.filePath("rec.ts");
    file_ = ThreeLayouts::bytes();
    write_all(path_, file_);
  }
  void init() {
    script_ = {};
    QFile::remove(scratch_.filePath("korvane.ini"));
    form_ = make_form(scratch_.filePath("korvane.ini"), script_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->FormDropFiles(QStringList{path_});
    QVERIFY(run_analyse(*form_));
  }
  void cleanup() { form_.reset(); }

  void chosenSegmentIsWritten_data() {
    QTest::addColumn<bool>("by_strip");
    QTest::addColumn<int>("segment");
    QTest::newRow("the middle row of the list") << false << 1;
    QTest::newRow("the first block of the strip") << true << 0;
    QTest::newRow("the middle block of the strip") << true << 1;
    QTest::newRow("the last row, chosen outright") << false << 2;
  }
  void chosenSegmentIsWritten() {
    QFETCH(bool, by_strip);
    QFETCH(int, segment);
    // The rule's choice first: the last switch of layout, the last row blue.
    QCOMPARE(rows_of(form_->LV_contents), (std::vector<QStringList>{{kCaptions[0]}, {kCaptions[1]}, {kCaptions[2]}}));
    QVERIFY(!form_->chosenSegment());
    checkShownStart(2);
    checkSkyBlueRow(2);
    if (QTest::currentTestFailed()) return;

    if (by_strip) {
      // Halfway between the segment's first video record and the next.
      const qint64 inside = first_video_of(segment) + 10 * kPacket;
      const int x = strip_x(*form_->Timeline1, inside, file_.size());
      QTest::mouseClick(form_->Timeline1, Qt::LeftButton, {}, QPoint(x, form_->Timeline1->barRect().center().y()));
    } else {
      QTableWidget* list = form_->LV_contents;
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(segment, 0)).center());
    }
    QCOMPARE(form_->chosenSegment(), std::optional<size_t>(segment));
    checkShownStart(segment);
    checkSkyBlueRow(segment);
    if (QTest::currentTestFailed()) return;

    QTemporaryDir out;
    form_->FormDropFiles(QStringList{out.path()});
    QVERIFY(form_->NoHead->isChecked());
    QVERIFY(run_write(*form_));
    const QString clip = QDir(out.path()).filePath(QString("rec(%1).ts").arg(kCaptions[segment]));
    QCOMPARE(QString::fromStdString(form_->lastOutputPath()), clip);
    const QByteArray written = read_all(clip);
    QCOMPARE(written.size(), file_.size() - first_video_of(segment));
    QVERIFY(written == file_.mid(first_video_of(segment)));
    // The choice outlives the write.
    QCOMPARE(form_->chosenSegment(), std::optional<size_t>(segment));
    checkSkyBlueRow(segment);
    if (QTest::currentTestFailed()) return;

    // A new analysis goes back to the rule's choice.
    QVERIFY(run_analyse(*form_));
    QVERIFY(!form_->chosenSegment());
    checkShownStart(2);
    checkSkyBlueRow(2);
  }

  // Hovering tells what lies under the pointer; on the cut mark, the cut
  // itself. A click on the lead-in, off the blocks, chooses nothing.
  void stripTooltipsAndTheLeadIn() {
    const korvane::ui::TimelineStrip& strip = *form_->Timeline1;
    const int lead_in = strip_x(strip, 5 * kPacket, file_.size());
    QStringList tip = strip.toolTipAt(lead_in).split('\n');
    QCOMPARE(tip.size(), 3);
    QCOMPARE(tip[0], "リードイン");
    QCOMPARE(tip[1], "00:00:00.000");
    QVERIFY2(tip[2].endsWith(" バイト"), qPrintable(tip[2]));

    tip = strip.toolTipAt(strip_x(strip, first_video_of(1) + 10 * kPacket, file_.size())).split('\n');
    QCOMPARE(tip.size(), 3);
    QCOMPARE(tip[0], kCaptions[1]);

    tip = strip.toolTipAt(strip_x(strip, first_video_of(2), file_.size())).split('\n');
    QCOMPARE(tip, (QStringList{"カット位置", kCaptions[2], "00:00:02.000", "11,280 バイト"}));
    QVERIFY(strip.toolTipAt(strip.barRect().right() + 5).isEmpty());

    QTest::mouseClick(form_->Timeline1, Qt::LeftButton, {}, QPoint(lead_in, strip.barRect().center().y()));
    QVERIFY(!form_->chosenSegment());
    checkShownStart(2);
  }

  // What the status line and the strip say of the cut taken, and 実行 only
  // when there is something to cut. The recording carries no schedule.
  void cutStatus_data() {
    QTest::addColumn<int>("choice");   // CutChoice1's index
    QTest::addColumn<int>("packets");  // of the recording, from its start
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("write_on");
    QTest::newRow("the rule") << 0 << ThreeLayouts::kPackets << "音声・解像度の変化でカット" << "" << true;
    QTest::newRow("the schedule asked for, none in the recording")
        << 1 << ThreeLayouts::kPackets
        << "番組情報なし (録画に番組情報 (EIT) がありません): 音声・解像度の変化でカット"
        << "番組情報なし: 音声・解像度の変化でカット" << true;
    QTest::newRow("one layout: nothing to cut")
        << 0 << ThreeLayouts::kFirstVideo[1] << "カットするところがありません: 録画に音声・解像度の変化がありません"
        << "" << false;
  }
  void cutStatus() {
    QFETCH(int, choice);
    QFETCH(int, packets);
    QFETCH(QString, status);
    QFETCH(QString, note);
    QFETCH(bool, write_on);
    const QByteArray bytes = file_.left(packets * kPacket);
    const QString path = scratch_.filePath("status.ts");
    write_all(path, bytes);
    form_->CutChoice1->setCurrentIndex(choice);
    form_->FormDropFiles(QStringList{path});
    QVERIFY(run_analyse(*form_));
    QCOMPARE(form_->L_cutStatus->text(), status);
    QCOMPARE(form_->Timeline1->note(), note);
    QCOMPARE(form_->N1->isEnabled(), write_on);
    QCOMPARE(form_->clipPlan().cuts(), write_on);
  }

  // Choosing a segment puts the choice on the rule's side, where it is.
  void chosenSegmentShowsTheRulesChoice() {
    form_->CutChoice1->setCurrentIndex(1);
    QVERIFY(run_analyse(*form_));
    form_->chooseSegment(1);
    QCOMPARE(form_->CutChoice1->currentIndex(), 0);
    QCOMPARE(form_->L_cutStatus->text(), "区間 2 を選択: 音声・解像度の変化でカット");
    QVERIFY(form_->Timeline1->note().isEmpty());
    QVERIFY(form_->N1->isEnabled());
  }

  void leadInBoundIsRememberedAndBoundsTheScan() {
    // Off by default: the scan sees all three layouts.
    QCOMPARE(form_->LeadInUD->value(), 0);
    QCOMPARE(form_->LeadInUD->text(), "なし");
    QCOMPARE(form_->LV_contents->rowCount(), 3);
    form_->LeadInUD->setValue(1);
    form_.reset();
    const QString ini = scratch_.filePath("korvane.ini");
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value("setting/LeadIn").toString(), "1");

    form_ = make_form(ini, script_);
    QCOMPARE(form_->LeadInUD->value(), 1);
    QCOMPARE(form_->LeadInUD->text(), "1 秒");
    form_->FormDropFiles(QStringList{path_});
    QVERIFY(run_analyse(*form_));
    // The scan ends at the first PES start past one second (the picture at
    // 1.5 s): the 1440x1080 5.1 layout is the last it sees, and the cut.
    QCOMPARE(rows_of(form_->LV_contents), (std::vector<QStringList>{{kCaptions[0]}, {kCaptions[1]}}));
    QCOMPARE(form_->clipPlan().startpos, uint64_t(first_video_of(1)));
  }
};

}  // namespace

std::unique_ptr<QObject> make_segment_choice_test() { return std::make_unique<SegmentChoiceTest>(); }

#include "segment_choice_test.moc"
