// The window as it opens: its controls, their places and settings, its size.
#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include "form_harness.h"
#include "suites.h"
#include "ui/breaks_control.h"
#include "ui/cut_frames_view.h"
#include "ui/list_views.h"
#include "ui/timeline_strip.h"

using namespace korvane::ui::testing;

namespace {

class WindowLayoutTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  DialogScript script_;
  // Declared last, so it is destroyed before the script and the folder it was made with.
  std::unique_ptr<TForm1> form_;

 private slots:
  void init() {
    script_ = {};
    QFile::remove(scratch_.filePath("korvane.ini"));  // each case opens as the first run does
    form_ = make_form(scratch_.filePath("korvane.ini"), script_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void labelCaptions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("L_filename") << "L_filename" << "";
    QTest::newRow("L_hint") << "L_hint" << "ここに録画ファイル (.ts, .m2ts) をドロップ、または 開く… (Ctrl+O)";
    QTest::newRow("LB_OutFolder") << "LB_OutFolder" << "";
    QTest::newRow("Label1") << "Label1" << "読み込みサイズ";
    QTest::newRow("Label2") << "Label2" << "×1KB×パケットサイズ";
    QTest::newRow("Label3") << "Label3" << "リードイン上限";
    QTest::newRow("L_times") << "L_times" << "";
  }
  void labelCaptions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    auto* label = form_->findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), caption);
  }

  void captionsOfButtonsBoxesAndMenu() {
    QCOMPARE(form_->Button1->text(), "copy");
    QCOMPARE(form_->Button2->text(), "出力先フォルダ");
    QCOMPARE(form_->NoHead->text(), "PAT,PMTをコピーしない");
    QVERIFY(form_->NoHead->isChecked());
    QVERIFY(!form_->chk_stop->isChecked());
    QCOMPARE(form_->windowTitle(), "korvane");
    QVERIFY(!form_->windowIcon().isNull());

    // On the bar, in this order: 開く…, the two commands and the trim in
    // place, 中止, the 表示 menu and the version box; only 表示 opens a menu,
    // holding 詳細.
    const QList<QAction*> items = form_->MainMenu1->actions();
    QCOMPARE(items.size(), 7);
    const QList<QAction*> expected{form_->Open1, form_->P1,  form_->N1, form_->InPlace1, form_->Stop1,
                                   form_->View1->menuAction(), form_->N2};
    QCOMPARE(items, expected);
    const QStringList texts{"開く…", "P解析", "実行", "その場で切り詰め…", "中止", "表示", "バージョン"};
    const QStringList names{"Open1", "P1", "N1", "InPlace1", "Stop1", "View1", "N2"};
    for (int i = 0; i < items.size(); ++i) {
      QCOMPARE(items[i]->text(), texts[i]);
      QCOMPARE(items[i] == form_->View1->menuAction() ? form_->View1->objectName() : items[i]->objectName(), names[i]);
      QCOMPARE(bool(items[i]->menu()), i == 5);
    }
    QCOMPARE(form_->View1->actions(),
             (QList<QAction*>{form_->Detail1, form_->Breaks1->DropBreaks1, form_->Language1->menuAction()}));
    QCOMPARE(form_->Detail1->text(), "詳細");
    QVERIFY(form_->Detail1->isCheckable());
    QVERIFY(!form_->Detail1->isChecked());

    // Both commands wait for a dropped file and 中止 for a command; the rest
    // are ready.
    QVERIFY(!form_->P1->isEnabled());
    QVERIFY(!form_->N1->isEnabled());
    QVERIFY(!form_->Stop1->isEnabled());
    QVERIFY(form_->Open1->isEnabled());
    QVERIFY(form_->N2->isEnabled());
    QVERIFY(form_->Detail1->isEnabled());

    // The log is the commands' alone.
    QVERIFY(form_->Memo1->isReadOnly());
  }

  void listColumns_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<int>>("right_aligned");
    QTest::addColumn<bool>("check_boxes");
    QTest::newRow("LV_contents") << "LV_contents" << QStringList{"書き出す番組(背景色がskyblue)"} << QList<int>{200}
                                 << QList<int>{} << false;
    QTest::newRow("LV_pid") << "LV_pid" << QStringList{"PMT STREAM ID", "PMT ELEMENTARY ID", "Stream"}
                            << QList<int>{100, 100, 400} << QList<int>{} << true;
    QTest::newRow("LV_Video") << "LV_Video"
                              << QStringList{"No", "Video(pos)", "pid", "horizontal", "vertical"}
                              << QList<int>{50, 100, 50, 50, 50} << QList<int>{1, 2} << false;
    QTest::newRow("LV_Audio") << "LV_Audio" << QStringList{"no", "Audio(pos)", "pid", "channel"}
                              << QList<int>{50, 100, 50, 50} << QList<int>{1} << false;
    QTest::newRow("LV_Merge") << "LV_Merge"
                              << QStringList{"No", "pos", "stream", "horizontal", "vertical", "ch"}
                              << QList<int>{50, 100, 50, 50, 80, 50} << QList<int>{1} << false;
    QTest::newRow("LV_TS_Property") << "LV_TS_Property" << QStringList{"", ""} << QList<int>{100, 120}
                                    << QList<int>{} << false;
  }
  void listColumns() {
    QFETCH(QString, name);
    QFETCH(QStringList, captions);
    QFETCH(QList<int>, widths);
    QFETCH(QList<int>, right_aligned);
    QFETCH(bool, check_boxes);
    auto* view = form_->findChild<QTableView*>(name);
    QVERIFY(view);
    const QAbstractItemModel* model = view->model();
    QCOMPARE(model->columnCount(), captions.size());
    QVERIFY(view->showGrid());
    QVERIFY(!view->horizontalHeader()->isHidden());
    QVERIFY(!view->verticalHeader()->isVisible());
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < captions.size(); ++c) {
      QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), captions[c]);
      QCOMPARE(view->columnWidth(c), widths[c]);
    }
    auto horizontal = [](const QVariant& alignment) { return Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask; };
    auto* table = qobject_cast<QTableWidget*>(view);
    if (!table) {
      // A record list: its rows come from an analysis (commands_test), each
      // cell aligned as its column's caption says.
      QCOMPARE(check_boxes, false);
      for (int c = 0; c < captions.size(); ++c) {
        QCOMPARE(horizontal(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole)),
                 right_aligned.contains(c) ? Qt::AlignRight : Qt::AlignLeft);
      }
      return;
    }
    // A row added the way the engine's rows are added is aligned as its
    // column and carries a check box only in the list that has them.
    const int row = korvane::ui::add_list_row(table, QStringList(captions.size(), "7"));
    for (int c = 0; c < captions.size(); ++c) {
      QCOMPARE(horizontal(table->item(row, c)->textAlignment()), right_aligned.contains(c) ? Qt::AlignRight : Qt::AlignLeft);
    }
    QCOMPARE(bool(table->item(row, 0)->flags() & Qt::ItemIsUserCheckable), check_boxes);
  }

  void statusBarHasThreePanels() {
    QCOMPARE(form_->StatusBar1->height(), 24);
    const int widths[] = {150, 100, 50};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(form_->StatusPanels[i]->parentWidget(), form_->StatusBar1);
      QCOMPARE(form_->StatusPanels[i]->width(), widths[i]);
      QVERIFY(form_->StatusPanels[i]->text().isEmpty());
    }
    // Left to right in panel order.
    QVERIFY(form_->StatusPanels[0]->x() < form_->StatusPanels[1]->x());
    QVERIFY(form_->StatusPanels[1]->x() < form_->StatusPanels[2]->x());
  }

  // Every control of a view is shown whole, in the window or (the detail
  // view's lists) in the part that scrolls, however the window is sized:
  // as it opens, at a 1366x768 screen's size and at its smallest.
  void everyControlCanBeReached_data() {
    QTest::addColumn<bool>("detail");
    QTest::addColumn<QSize>("size");  // empty: as it opens; 0x0: its smallest
    for (const bool detail : {false, true}) {
      const char* view = detail ? "detail" : "plain";
      QTest::addRow("%s, as it opens", view) << detail << QSize();
      QTest::addRow("%s, 1366x768", view) << detail << QSize(1366, 768 - 30);  // less the title bar
      QTest::addRow("%s, smallest", view) << detail << QSize(0, 0);
    }
  }
  void everyControlCanBeReached() {
    QFETCH(bool, detail);
    QFETCH(QSize, size);
    if (detail) form_->Detail1->trigger();
    if (size.isValid()) form_->resize(size);
    QCoreApplication::sendPostedEvents();
    QVERIFY(form_->width() >= form_->minimumSizeHint().width());
    // The smallest window fits the smallest screen this is made for.
    QVERIFY(form_->minimumSizeHint().width() <= 1366 && form_->minimumSizeHint().height() <= 768 - 30 - 40);
    QList<QWidget*> plain{form_->L_hint, form_->Button2, form_->LB_OutFolder, form_->LV_contents,
                          form_->mmresult, form_->Memo1, form_->Gauge1, form_->Label1, form_->RBufferUD,
                          form_->Label2, form_->Label3, form_->LeadInUD, form_->Timeline1, form_->L_times,
                          form_->CutFrames1};
    if (detail) plain << form_->Button1;
    const QList<QWidget*> lists{form_->LV_pid, form_->LV_Video, form_->LV_Audio, form_->LV_Merge,
                                form_->LV_TS_Property};
    for (QWidget* control : plain) {
      QVERIFY2(control->isVisibleTo(form_.get()), qPrintable(control->objectName()));
      const QRect place(control->mapTo(form_->Panel2, QPoint()), control->size());
      QVERIFY2(form_->Panel2->rect().contains(place), qPrintable(control->objectName()));
      const int least = control->minimumHeight() > 0 ? control->minimumHeight() : control->minimumSizeHint().height();
      QVERIFY2(control->width() > 0 && control->height() >= least,
               qPrintable(control->objectName() + QString(" %1x%2").arg(control->width()).arg(control->height())));
    }
    QWidget* scrolled = form_->DetailPart1->widget();
    for (QWidget* control : lists) {
      QCOMPARE(control->isVisibleTo(form_.get()), detail);
      QVERIFY(scrolled->isAncestorOf(control));
      if (!detail) continue;
      QVERIFY2(scrolled->rect().contains(QRect(control->mapTo(scrolled, QPoint()), control->size())),
               qPrintable(control->objectName()));
      QVERIFY2(control->width() >= 80 && control->height() >= 25, qPrintable(control->objectName()));
    }
    // The lists' part has room on screen, and scrolls for what it lacks.
    if (detail) QVERIFY(form_->DetailPart1->viewport()->height() >= 60);
    QVERIFY(!form_->chk_stop->isVisibleTo(form_.get()));
    QVERIFY(!form_->NoHead->isVisibleTo(form_.get()));
  }

  // The window can be resized and maximised; the log, the strip and the
  // pictures grow with it.
  void windowResizesAndTheBandGrows() {
    QCOMPARE(form_->size(), TForm1::kOuterSize);
    QVERIFY(form_->minimumSize() != form_->maximumSize());
    QVERIFY(!(form_->windowFlags() & Qt::CustomizeWindowHint) || (form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    const QSize strip = form_->Timeline1->size();
    const QSize pictures = form_->CutFrames1->Before->size();
    const QSize log = form_->Memo1->size();
    form_->resize(1200, 700);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(form_->size(), QSize(1200, 700));  // the tests' screen is 1366x768
    QVERIFY(form_->Timeline1->width() > strip.width());
    QVERIFY(form_->CutFrames1->Before->width() > pictures.width());
    QVERIFY(form_->CutFrames1->Before->height() > pictures.height());
    QVERIFY(form_->Memo1->width() > log.width() && form_->Memo1->height() > log.height());
    // The status bar sits at the bottom and Panel2 fills the rest.
    QCOMPARE(form_->StatusBar1->geometry().bottom(), form_->height() - 1);
    QCOMPARE(form_->Panel2->geometry().bottom() + 1, form_->StatusBar1->geometry().top());
    form_->showMaximized();
    QTRY_COMPARE(form_->size(), form_->screen()->availableGeometry().size());
  }

  // The detail view grows the window as far as the screen allows, and
  // turned off gives the plain view its size back.
  void detailViewGrowsWithinTheScreen() {
    const QSize plain = form_->size();
    form_->Detail1->trigger();
    QVERIFY(form_->DetailPart1->isVisible());
    const QSize room = form_->screen()->availableGeometry().size();
    QVERIFY(form_->width() <= room.width() && form_->height() <= room.height());
    QVERIFY(form_->height() > plain.height() || form_->height() == room.height() - 30);
    form_->Detail1->trigger();
    QVERIFY(!form_->DetailPart1->isVisible());
    QCOMPARE(form_->size(), plain);
  }

  void readBufferShowsThousandsAndStepsBy512() {
    // RBuffer lives inside the spin box, so its text is the formatted value the user sees,
    // separators included.
    QCOMPARE(form_->RBuffer->parent(), form_->RBufferUD);
    QCOMPARE(form_->RBuffer->objectName(), "RBuffer");
    QCOMPARE(form_->RBuffer->text(), "1,024");
    QCOMPARE(form_->RBufferUD->minimum(), 0);
    QCOMPARE(form_->RBufferUD->maximum(), 10240);
    QCOMPARE(form_->RBufferUD->singleStep(), 512);
    form_->RBufferUD->stepUp();
    QCOMPARE(form_->RBuffer->text(), "1,536");
    form_->RBufferUD->setValue(10240);
    // 10240 + 512 would pass the maximum, so the value stays put; stepping down from 0 below is
    // held at the minimum in the same way.
    form_->RBufferUD->stepUp();
    QCOMPARE(form_->RBuffer->text(), "10,240");
    form_->RBufferUD->setValue(0);
    form_->RBufferUD->stepDown();
    QCOMPARE(form_->RBuffer->text(), "0");
  }

  void leadInBoundIsOffAndCountsSeconds() {
    QSpinBox* bound = form_->LeadInUD;
    QCOMPARE(bound->value(), 0);
    // At its minimum the box shows this word in place of a number and unit.
    QCOMPARE(bound->text(), "なし");
    QCOMPARE(bound->minimum(), 0);
    QCOMPARE(bound->maximum(), 7200);
    // One step goes from 0 straight to 60, so the bound moves by whole minutes although it is
    // shown in seconds.
    bound->stepUp();
    QCOMPARE(bound->text(), "60 秒");
    // Out of range, so it is clamped to 7200, which is shown without the thousands separator that
    // RBuffer uses.
    bound->setValue(9999);
    QCOMPARE(bound->text(), "7200 秒");
  }

  void fontsCarryJapanese() {
    // The log's face is the fixed-pitch IPA Gothic; the form's faces include
    // one with Japanese glyphs behind the Latin one.
    const QFontInfo log(form_->Memo1->font());
    // Under a Japanese locale the face goes by its Japanese name.
    QVERIFY2(log.family() == "IPAGothic" || log.family() == "IPAゴシック", qPrintable(log.family()));
    QCOMPARE(log.pixelSize(), 11);
    QCOMPARE(form_->font().pixelSize(), 11);
    bool japanese = false;
    for (const QString& family : form_->font().families()) {
      // The name the face is known by here (a Japanese locale names it in Japanese).
      const QString known = QFontInfo(QFont(family)).family();
      japanese = japanese || QFontDatabase::writingSystems(known).contains(QFontDatabase::Japanese);
    }
    QVERIFY(japanese);
    QCOMPARE(form_->mmresult->font(), form_->font());
  }

  void gaugeFillsItsShareFromTheLeft_data() {
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("left_filled");
    QTest::addColumn<bool>("right_filled");
    QTest::newRow("0") << 0 << false << false;
    QTest::newRow("50") << 50 << true << false;
    QTest::newRow("100") << 100 << true << true;
  }
  void gaugeFillsItsShareFromTheLeft() {
    QFETCH(int, percent);
    QFETCH(bool, left_filled);
    QFETCH(bool, right_filled);
    form_->Gauge1->setValue(percent);
    QCOMPARE(form_->Gauge1->text(), QString("%1%").arg(percent));
    const QImage image = form_->Gauge1->grab().toImage();
    // The expected colours come from the gauge's own palette, so the test holds under any theme
    // that keeps these two distinct.
    const QColor fill = form_->Gauge1->palette().color(QPalette::Highlight);
    const QColor empty = form_->Gauge1->palette().color(QPalette::Base);
    // Away from the percent in the middle: a pixel near each end.
    const int middle = image.height() / 2;
    // At 513 pixels wide the samples lie at x = 5 and x = 507. A fill of 50 percent ends near 256,
    // so it covers the first and not the second.
    QCOMPARE(image.pixelColor(5, middle), left_filled ? fill : empty);
    QCOMPARE(image.pixelColor(image.width() - 6, middle), right_filled ? fill : empty);
  }
};

}  // namespace

// The class is local to this file, so the test runner's table reaches it through this function and
// owns the object it returns.
std::unique_ptr<QObject> make_window_layout_test() { return std::make_unique<WindowLayoutTest>(); }

#include "window_layout_test.moc"
