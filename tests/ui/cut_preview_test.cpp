// The pictures either side of the cut: after an analysis of a recording
// ffmpeg made, two thumbnails of the parts' own sizes, following the chosen
// segment; for a recording without pictures to decode, a short text in
// their place and no box.
#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>
#include <QDialog>
#include <QTest>
#include <set>

#include "form_harness.h"
#include "suites.h"
#include "ui/cut_frames_view.h"

using namespace korvane::ui::testing;

namespace {

// 720x480 and 1440x1080 fitted into the 112x63 box, proportions kept.
constexpr QSize kSdThumbnail{94, 63};
constexpr QSize kHdThumbnail{84, 63};

QSize pixmap_size(const QLabel* label) { return label->pixmap().isNull() ? QSize() : label->pixmap().size(); }

// testsrc draws colour bars, a gradient and a counter: far more than a
// handful of colours, which a blank or one-colour picture would have.
int colours_in(const QLabel* label) {
  const QImage image = label->pixmap().toImage();
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3) {
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  }
  return int(colours.size());
}

class CutPreviewTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  DialogScript script_;
  std::unique_ptr<TForm1> form_;

 private slots:
  void init() {
    script_ = {};
    form_ = make_form(scratch_.filePath("korvane.ini"), script_);
  }
  void cleanup() { form_.reset(); }

  void picturesOfBothPartsFollowTheChoice() {
    QString why;
    const std::optional<Recording> rec = make_two_part_recording(scratch_.path(), &why);
    if (!rec) QSKIP(qPrintable(why));
    form_->FormDropFiles(QStringList{rec->path});
    QVERIFY(run_analyse(*form_));
    const korvane::ui::CutFramesView* view = form_->CutFrames1;
    QVERIFY(view->isVisibleTo(form_.get()));
    // The pictures are decoded after the command has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!view->Message->isVisibleTo(form_.get()), 60000);
    QVERIFY(view->Before->isVisibleTo(form_.get()) && view->After->isVisibleTo(form_.get()));
    QCOMPARE(view->BeforeCaption->text(), "カット前");
    QCOMPARE(view->AfterCaption->text(), "カット後");
    // The rule cuts inside the 1440x1080 part, where the 5.1 sound starts.
    QCOMPARE(pixmap_size(view->After), kHdThumbnail);
    QVERIFY2(view->After->toolTip().contains("(1440x1080)"), qPrintable(view->After->toolTip()));
    QVERIFY(!view->Before->pixmap().isNull());
    QVERIFY(colours_in(view->After) > 20);

    // A click opens the picture larger; a larger view shows it larger too.
    QTest::mouseClick(view->After, Qt::LeftButton);
    QVERIFY(view->largerPicture() && view->largerPicture()->isVisible());
    const QLabel* larger = view->largerPicture()->findChild<QLabel*>("LargerPictureImage");
    QVERIFY(larger->pixmap().width() >= 4 * kHdThumbnail.width());
    QCOMPARE(view->largerPicture()->windowTitle(), view->After->toolTip());
    view->largerPicture()->close();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->resize(1200, 700);
    QTRY_VERIFY(pixmap_size(view->After).width() > 2 * kHdThumbnail.width());
    form_->hide();
    form_->CutFrames1->resize(korvane::ui::CutFramesView::kViewSize);

    // The segment where the 1440x1080 pictures begin: the picture before
    // the cut is now the last of the 720x480 part.
    QTableWidget* list = form_->LV_contents;
    int first_hd = -1;
    for (int r = 0; r < list->rowCount() && first_hd < 0; ++r) {
      if (list->item(r, 0)->text().startsWith("1440x1080")) first_hd = r;
    }
    QVERIFY(first_hd > 0);
    form_->chooseSegment(size_t(first_hd));
    QTRY_COMPARE_WITH_TIMEOUT(pixmap_size(view->Before), kSdThumbnail, 60000);
    QVERIFY2(view->Before->toolTip().contains("(720x480)"), qPrintable(view->Before->toolTip()));
    QCOMPARE(pixmap_size(view->After), kHdThumbnail);
    QVERIFY(colours_in(view->Before) > 20);
    QVERIFY(!view->Message->isVisibleTo(form_.get()));
    QCOMPARE(script_.boxes.size(), size_t(1));  // the analysis's closing box alone
  }

  void recordingWithoutPicturesShowsAShortText() {
    const QString path = scratch_.filePath("layouts.ts");
    write_all(path, ThreeLayouts::bytes());
    form_->FormDropFiles(QStringList{path});
    QVERIFY(run_analyse(*form_));
    const korvane::ui::CutFramesView* view = form_->CutFrames1;
    QTRY_COMPARE_WITH_TIMEOUT(view->Message->text(), QString("画面を表示できません"), 60000);
    QVERIFY(view->Message->isVisibleTo(form_.get()));
    QVERIFY(!view->Message->toolTip().isEmpty());  // the decoder's reason
    for (const QLabel* label : {view->Before, view->After, view->BeforeCaption, view->AfterCaption}) {
      QVERIFY(!label->isVisibleTo(form_.get()));
    }
    // The analysis closes with its own box; the pictures add none.
    QCOMPARE(script_.boxes.size(), size_t(1));
    QCOMPARE(script_.boxes[0].kind, Box::Notice);

    // A chosen segment's pictures fail the same way, once decoded.
    form_->chooseSegment(0);
    QTRY_COMPARE_WITH_TIMEOUT(view->Message->text(), QString("画面を表示できません"), 60000);
    QCOMPARE(script_.boxes.size(), size_t(1));
  }
};

}  // namespace

std::unique_ptr<QObject> make_cut_preview_test() { return std::make_unique<CutPreviewTest>(); }

#include "cut_preview_test.moc"
