// Dropping files and folders, the file chooser, the folder browser, the copy
// button, the version box and the sky-blue segment row.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "form_harness.h"
#include "suites.h"
#include "ui/list_views.h"

using namespace korvane::ui::testing;

namespace {

// A drop of `paths` as a file manager sends it: a list of file URLs.
void drop_on(TForm1& form, const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  // QVERIFY returns from this helper alone, so a refused drop is recorded as a failure while the
  // calling case runs on.
  QVERIFY(drop_urls(form, urls));
}

// Sends the drag's entry without a drop, so the form is asked only whether it would take the URLs
// and its labels stay as they are. The flag is cleared before sending, so true can come only from
// the delivery.
bool accepts_drag_of(TForm1& form, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  enter.setAccepted(false);
  QCoreApplication::sendEvent(&form, &enter);
  return enter.isAccepted();
}

// Every case gets a new form from init and loses it in cleanup, while the scratch folder and its
// two recordings serve the whole suite. The form's dialogs write into script_, so script_ is
// declared before form_ and outlives it.
class DropAndButtonsTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  QString rec_;    // scratch/rec/
  QString clips_;  // scratch/clips/
  DialogScript script_;
  std::unique_ptr<TForm1> form_;

 private slots:
  void initTestCase() {
    QDir(scratch_.path()).mkpath("rec");
    QDir(scratch_.path()).mkpath("clips");
    // Both folders are kept with the closing slash that LB_OutFolder shows, so cases can compare
    // them directly and append a file name without a separator.
    rec_ = scratch_.filePath("rec") + '/';
    clips_ = scratch_.filePath("clips") + '/';
    // One byte is enough for a drop, which needs only the name. An analysis of it ends at once
    // with the box about a file too small, which openedFromOutsideIsAnalysedAtOnce relies on.
    write_all(rec_ + "a.ts", "x");
    write_all(rec_ + "b.ts", "x");
  }
  void init() {
    // Assigned in place rather than replaced, since the dialogs of the form made below keep
    // referring to this same object.
    script_ = {};
    QFile::remove(scratch_.filePath("korvane.ini"));  // each case starts with nothing remembered
    form_ = make_form(scratch_.filePath("korvane.ini"), script_);
  }
  void cleanup() { form_.reset(); }

  void drops_data() {
    QTest::addColumn<QStringList>("dropped");  // relative to the scratch folder
    QTest::addColumn<bool>("write_was_on");    // N1 enabled before the drop
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("out_folder");
    QTest::addColumn<bool>("analyse_on");
    QTest::addColumn<bool>("write_on");
    QTest::newRow("a folder sets the output folder only")
        << QStringList{"clips"} << false << "" << "clips/" << false << false;
    QTest::newRow("a folder leaves an enabled write command alone")
        << QStringList{"clips/"} << true << "" << "clips/" << false << true;
    QTest::newRow("a file sets the input and its folder")
        << QStringList{"rec/a.ts"} << false << "rec/a.ts" << "rec/" << true << false;
    QTest::newRow("a file turns the write command off")
        << QStringList{"rec/a.ts"} << true << "rec/a.ts" << "rec/" << true << false;
    // These two rows hold the same pair in both orders and expect the same result: a dropped
    // folder wins over the recording's own, whichever comes first.
    QTest::newRow("a folder before a file stays: the file's folder only stands in for none")
        << QStringList{"clips", "rec/a.ts"} << false << "rec/a.ts" << "clips/" << true << false;
    QTest::newRow("a folder after a file stays")
        << QStringList{"rec/a.ts", "clips"} << false << "rec/a.ts" << "clips/" << true << false;
  }
  void drops() {
    QFETCH(QStringList, dropped);
    QFETCH(bool, write_was_on);
    QFETCH(QString, filename);
    QFETCH(QString, out_folder);
    QFETCH(bool, analyse_on);
    QFETCH(bool, write_on);
    // The write command is switched directly, without an analysis, so a row tests only what the
    // drop does to it.
    form_->N1->setEnabled(write_was_on);
    QVERIFY(form_->L_hint->isVisibleTo(form_.get()));
    // All items of a row travel in one drop, in the row's order.
    QStringList paths;
    for (const QString& item : dropped) paths << scratch_.filePath(item);
    drop_on(*form_, paths);
    // An empty name is not joined to the scratch path: that would give the folder's path instead
    // of the empty text expected.
    QCOMPARE(form_->L_filename->text(), filename.isEmpty() ? QString() : scratch_.filePath(filename));
    // How to begin shows until there is a file name in its place.
    QCOMPARE(form_->L_hint->isVisibleTo(form_.get()), filename.isEmpty());
    // The row's slash is cut off and put back after joining, so "rec/" is expected as the scratch
    // path followed by "/rec/".
    QCOMPARE(form_->LB_OutFolder->text(), scratch_.filePath(out_folder.chopped(1)) + '/');
    QCOMPARE(form_->P1->isEnabled(), analyse_on);
    QCOMPARE(form_->N1->isEnabled(), write_on);
    // The labels size themselves to what they show.
    QVERIFY(form_->L_filename->width() >= form_->L_filename->sizeHint().width());
    QVERIFY(form_->LB_OutFolder->width() >= form_->LB_OutFolder->sizeHint().width());
  }

  void fileChooserActsAsADrop() {
    // A folder dropped first gives the form an output folder but no recording, the state that
    // Cancel must leave untouched.
    form_->FormDropFiles(QStringList{clips_});
    script_.file_answer = {};  // Cancel
    form_->Open1->trigger();
    QCOMPARE(script_.file_calls, 1);
    // No recording has been opened yet, so the chooser is given no start folder. The output folder
    // set above is not used in its place.
    QCOMPARE(script_.file_start, QString());
    QVERIFY(form_->L_filename->text().isEmpty());
    QVERIFY(!form_->P1->isEnabled());

    script_.file_answer = {QUrl::fromLocalFile(rec_ + "a.ts")};
    form_->Open1->trigger();
    QCOMPARE(form_->L_filename->text(), rec_ + "a.ts");
    QCOMPARE(form_->LB_OutFolder->text(), clips_);  // the folder dropped before stays
    QVERIFY(form_->P1->isEnabled());
    QVERIFY(!form_->N1->isEnabled());
    QCOMPARE(form_->Open1->shortcut(), QKeySequence(QKeySequence::Open));

    // The next time it opens in the recording's folder.
    form_->Open1->trigger();
    // clips_ is still the output folder here, so this tells the two remembered folders apart: the
    // chooser follows the recording, not the output.
    QCOMPARE(script_.file_start, rec_);
  }

  // The output folder and the folder 開く… opens in outlive the run; a
  // recording opened then writes to the remembered folder, not its own.
  void foldersAreRemembered() {
    form_->FormDropFiles(QStringList{clips_, rec_ + "a.ts"});
    // The first form is destroyed before the second is made on the same ini file, so what the
    // second one shows can come only from that file.
    form_.reset();
    form_ = make_form(scratch_.filePath("korvane.ini"), script_);
    QCOMPARE(form_->LB_OutFolder->text(), clips_);
    QCOMPARE(form_->outFolder(), clips_.toStdString());
    QVERIFY(form_->L_filename->text().isEmpty());
    form_->Open1->trigger();
    // file_answer is still empty, so this opening counts as a cancel and only the start folder it
    // was given matters.
    QCOMPARE(script_.file_start, rec_);
    form_->FormDropFiles(QStringList{rec_ + "b.ts"});
    QCOMPARE(form_->LB_OutFolder->text(), clips_);
  }

  // `korvane FOLDER FILE`: the folder is the output folder and the
  // recording is analysed at once (this one is too short, and says so).
  void openedFromOutsideIsAnalysedAtOnce() {
    // The busy check sits inside the start function because the command may be over by the time
    // run_command returns. Its QVERIFY leaves only the lambda, and run_command then still waits
    // for the end.
    QVERIFY(run_command(*form_, [&] {
      form_->openFromOutside({clips_.toStdString(), (rec_ + "a.ts").toStdString()});
      QVERIFY(form_->busy());
    }));
    QCOMPARE(form_->LB_OutFolder->text(), clips_);
    QCOMPARE(script_.boxes.size(), size_t(1));
    QCOMPARE(script_.boxes[0].text, "[MPEG2-TS]ファイルサイズが小さいので処理できません。");
  }

  void rootFolderGetsNoSecondSlash() {
    // A dropped folder is shown with a slash added, but the root already ends in one and must not
    // become "//".
    form_->FormDropFiles(QStringList{"/"});
    QCOMPARE(form_->LB_OutFolder->text(), "/");
  }

  void onlyLocalFilesAreTaken() {
    QVERIFY(accepts_drag_of(*form_, {QUrl::fromLocalFile(rec_ + "a.ts")}));
    QVERIFY(!accepts_drag_of(*form_, {QUrl("https://example.org/a.ts")}));
    QVERIFY(!accepts_drag_of(*form_, {}));
  }

  void folderBrowser_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a folder") << "/srv/clips" << "/srv/clips/";
    QTest::newRow("a folder with its slash") << "/srv/clips/" << "/srv/clips/";
    QTest::newRow("the root") << "/" << "/";
    QTest::newRow("cancel keeps the input's folder") << "" << "";
  }
  // The recording dropped first sets the output folder to rec_, which is both where the browser
  // must open and what a cancel must keep. An empty "shown" in a row stands for that folder.
  void folderBrowser() {
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    form_->FormDropFiles(QStringList{rec_ + "a.ts"});
    script_.folder_answer = answer;
    form_->Button2->click();
    QCOMPARE(script_.browser_calls, 1);
    QCOMPARE(script_.browser_title, "出力先フォルダを選ぶ");
    QCOMPARE(script_.browser_start, rec_);  // opens in the output folder
    QCOMPARE(form_->LB_OutFolder->text(), shown.isEmpty() ? rec_ : shown);
  }

  void copyButtonPutsTheLogOnTheClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Text is put there first so that the empty result below proves the click replaced it, even
    // with an empty log.
    clipboard->setText("stale");
    form_->Button1->click();
    QCOMPARE(clipboard->text(), "");

    form_->Memo1->appendPlainText("TS基本情報収集");
    form_->Memo1->appendPlainText("パケット読み込み");
    form_->Button1->click();
    // Each line of the log ends in a newline, the last one included, whereas the empty log above
    // gives no newline at all.
    QCOMPARE(clipboard->text(), "TS基本情報収集\nパケット読み込み\n");
  }

  void versionBox() {
    form_->N2->trigger();
    QCOMPARE(script_.boxes.size(), size_t(1));
    const Box& box = script_.boxes[0];
    QCOMPARE(box.kind, Box::Message);
    QCOMPARE(box.owner, form_.get());
    QCOMPARE(box.caption, "korvane");
    QCOMPARE(box.text, "korvane\n\nver " KORVANE_VERSION);
  }

  void rowsWithoutACutAreNotSkyBlue_data() {
    QTest::addColumn<QStringList>("first");   // rows of one analysis
    QTest::addColumn<QStringList>("second");  // rows of the next
    QTest::newRow("one row") << QStringList{"1440x1080 2ch"} << QStringList{};
    QTest::newRow("rows added one by one")
        << QStringList{"1440x1080 2ch", "1920x1080 5.1ch", "1440x1080 2ch"} << QStringList{};
    QTest::newRow("a new analysis colours only its own last row")
        << QStringList{"720x480 2ch", "1440x1080 2ch"} << QStringList{"1920x1080 5.1ch", "1440x1080 2ch", "x"};
  }
  // Rows are added one at a time and all rows so far are checked after each, so a colour that only
  // the newest row had for a moment would still be caught. The colours are read from painted
  // pixels, which is why the form is shown first.
  void rowsWithoutACutAreNotSkyBlue() {
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    const QColor sky = QColor::fromRgb(TForm1::kSkyBlue);
    // The value is pinned as well, since a changed constant would otherwise make every comparison
    // below pass against the wrong colour.
    QCOMPARE(sky, QColor(166, 202, 240));
    for (const QStringList& rows : {first, second}) {
      if (rows.isEmpty()) continue;
      // Emptying the list on the same form stands for the start of the next analysis, so anything
      // kept from the first set of rows would show in the second.
      form_->LV_contents->setRowCount(0);
      for (int i = 0; i < rows.size(); ++i) {
        korvane::ui::add_list_row(form_->LV_contents, {rows[i]});
        // The sky blue marks the segment an analysis cut in: rows of no
        // analysis are never blue, the newest included.
        for (int r = 0; r <= i; ++r) {
          const QColor seen = cell_background(form_->LV_contents, r);
          QVERIFY2(seen != sky, qPrintable(QString("row %1 of %2: %3").arg(r).arg(i + 1).arg(seen.name())));
        }
      }
    }
  }

  void noSegmentRowNothingBlue() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    const QImage image = form_->LV_contents->viewport()->grab().toImage();
    // rgb() carries full opacity, as pixel() does for an opaque image, so the two can be compared
    // as whole values.
    const QRgb sky = QColor(166, 202, 240).rgb();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) QVERIFY(image.pixel(x, y) != sky);
    }
  }
};

}  // namespace

// The class is local to this file, so the suite is handed out as a plain QObject, whose slots the
// test library finds through the meta-object.
std::unique_ptr<QObject> make_drop_and_buttons_test() { return std::make_unique<DropAndButtonsTest>(); }

#include "drop_and_buttons_test.moc"
