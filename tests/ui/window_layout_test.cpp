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
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include "form_harness.h"
#include "suites.h"
#include "ui/cut_frames_view.h"
#include "ui/list_views.h"
#include "ui/timeline_strip.h"

using namespace korvane::ui::testing;

namespace {

class WindowLayoutTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  DialogScript script_;
  std::unique_ptr<TForm1> form_;

 private slots:
  void init() {
    script_ = {};
    form_ = make_form(scratch_.filePath("korvane.ini"), script_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void controlsSitWhereDrawn_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("visible");
    QTest::newRow("Button2") << "Button2" << QRect(9, 27, 89, 25) << true;
    QTest::newRow("LV_contents") << "LV_contents" << QRect(8, 58, 210, 87) << true;
    QTest::newRow("Memo1") << "Memo1" << QRect(224, 58, 297, 186) << true;
    QTest::newRow("mmresult") << "mmresult" << QRect(8, 152, 210, 92) << true;
    QTest::newRow("Gauge1") << "Gauge1" << QRect(8, 250, 513, 17) << true;
    QTest::newRow("RBufferUD") << "RBufferUD" << QRect(89, 277, 64, 21) << true;
    QTest::newRow("NoHead") << "NoHead" << QRect(272, 279, 129, 17) << false;
    QTest::newRow("LeadInUD") << "LeadInUD" << QRect(371, 277, 80, 21) << true;
    // The band under the scan-size row, and everything below it as drawn,
    // 84 pixels lower.
    QTest::newRow("Timeline1") << "Timeline1" << QRect(8, 304, 275, 54) << true;
    QTest::newRow("CutFrames1") << "CutFrames1" << QRect(291, 304, 230, 79) << true;
    QTest::newRow("LV_pid") << "LV_pid" << QRect(243, 332 + 84, 454, 113) << true;
    QTest::newRow("chk_stop") << "chk_stop" << QRect(8, 420 + 84, 66, 17) << false;
    QTest::newRow("Button1") << "Button1" << QRect(80, 420 + 84, 75, 25) << true;
    QTest::newRow("LV_Video") << "LV_Video" << QRect(9, 451 + 84, 377, 99) << true;
    QTest::newRow("LV_Audio") << "LV_Audio" << QRect(384, 451 + 84, 377, 82) << true;
    QTest::newRow("LV_Merge") << "LV_Merge" << QRect(256, 556 + 84, 392, 124) << true;
    QTest::newRow("LV_TS_Property") << "LV_TS_Property" << QRect(9, 567 + 84, 241, 113) << true;
  }
  void controlsSitWhereDrawn() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(bool, visible);
    auto* control = form_->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->parentWidget(), form_->Panel2);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->isVisibleTo(form_.get()), visible);
  }

  void labelsSitWhereDrawn_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QString>("caption");
    QTest::newRow("L_filename") << "L_filename" << QPoint(8, 8) << "";
    QTest::newRow("L_hint") << "L_hint" << QPoint(8, 8) << "ここに録画ファイル (.ts, .m2ts) をドロップ、または 開く… (Ctrl+O)";
    QTest::newRow("LB_OutFolder") << "LB_OutFolder" << QPoint(104, 32) << "";
    QTest::newRow("Label1") << "Label1" << QPoint(8, 280) << "読み込みサイズ";
    QTest::newRow("Label2") << "Label2" << QPoint(159, 280) << "×1KB×パケットサイズ";
    QTest::newRow("Label3") << "Label3" << QPoint(290, 280) << "リードイン上限";
    QTest::newRow("L_times") << "L_times" << QPoint(8, 359) << "";
  }
  void labelsSitWhereDrawn() {
    QFETCH(QString, name);
    QFETCH(QPoint, place);
    QFETCH(QString, caption);
    auto* label = form_->findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->pos(), place);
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

    // On the bar, in this order: 開く…, the two commands, 中止, the 表示 menu
    // and the version box; only 表示 opens a menu, holding 詳細.
    const QList<QAction*> items = form_->MainMenu1->actions();
    QCOMPARE(items.size(), 6);
    const QList<QAction*> expected{form_->Open1, form_->P1, form_->N1, form_->Stop1, form_->View1->menuAction(),
                                   form_->N2};
    QCOMPARE(items, expected);
    const QStringList texts{"開く…", "P解析", "実行", "中止", "表示", "バージョン"};
    const QStringList names{"Open1", "P1", "N1", "Stop1", "View1", "N2"};
    for (int i = 0; i < items.size(); ++i) {
      QCOMPARE(items[i]->text(), texts[i]);
      QCOMPARE(items[i] == form_->View1->menuAction() ? form_->View1->objectName() : items[i]->objectName(), names[i]);
      QCOMPARE(bool(items[i]->menu()), i == 4);
    }
    QCOMPARE(form_->View1->actions(), (QList<QAction*>{form_->Detail1, form_->Language1->menuAction()}));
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
    QVERIFY(view->horizontalHeader()->isVisible());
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

  void windowIsFixedAt540By464() {
    QCOMPARE(form_->frameGeometry().size(), QSize(540, 464));
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
    form_->resize(800, 700);
    QCOMPARE(form_->frameGeometry().size(), QSize(540, 464));
    // The status bar sits at the bottom and Panel2 fills the rest.
    QCOMPARE(form_->StatusBar1->geometry().bottom(), form_->height() - 1);
    QCOMPARE(form_->Panel2->geometry().bottom() + 1, form_->StatusBar1->geometry().top());
  }

  void readSizeRowIsInViewAndTheListsBelowAreNot() {
    // The visible part of the panel ends below the band under the read-size
    // row; the lists and the copy button further down are filled but out of
    // view. (LV_pid, at 416, only just: without a window manager taking its
    // title bar out of the 464 pixels its top edge shows, so it is left out
    // here.)
    const QRect shown = form_->Panel2->rect();
    for (QWidget* control : std::initializer_list<QWidget*>{
             form_->L_filename, form_->L_hint, form_->Button2, form_->LB_OutFolder, form_->LV_contents, form_->mmresult,
             form_->Memo1, form_->Gauge1, form_->Label1, form_->RBufferUD, form_->Label2, form_->Label3,
             form_->LeadInUD, form_->Timeline1, form_->L_times, form_->CutFrames1}) {
      QVERIFY2(shown.contains(control->geometry()), qPrintable(control->objectName()));
    }
    for (QWidget* control : std::initializer_list<QWidget*>{form_->Button1, form_->LV_Video, form_->LV_Audio,
                                                            form_->LV_Merge, form_->LV_TS_Property}) {
      QVERIFY2(!shown.intersects(control->geometry()), qPrintable(control->objectName()));
    }
  }

  void detailViewShowsTheWholePanel() {
    form_->Detail1->trigger();
    QVERIFY(form_->Detail1->isChecked());
    QCOMPARE(form_->Panel2->size(), TForm1::kPanelSize);
    for (QWidget* control : form_->Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      QVERIFY2(form_->Panel2->rect().contains(control->geometry()), qPrintable(control->objectName()));
    }
    QCOMPARE(form_->minimumSize(), form_->maximumSize());

    form_->Detail1->trigger();
    QCOMPARE(form_->frameGeometry().size(), QSize(540, 464));
  }

  void readBufferShowsThousandsAndStepsBy512() {
    QCOMPARE(form_->RBuffer->parent(), form_->RBufferUD);
    QCOMPARE(form_->RBuffer->objectName(), "RBuffer");
    QCOMPARE(form_->RBuffer->text(), "1,024");
    QCOMPARE(form_->RBufferUD->minimum(), 0);
    QCOMPARE(form_->RBufferUD->maximum(), 10240);
    QCOMPARE(form_->RBufferUD->singleStep(), 512);
    form_->RBufferUD->stepUp();
    QCOMPARE(form_->RBuffer->text(), "1,536");
    form_->RBufferUD->setValue(10240);
    form_->RBufferUD->stepUp();
    QCOMPARE(form_->RBuffer->text(), "10,240");
    form_->RBufferUD->setValue(0);
    form_->RBufferUD->stepDown();
    QCOMPARE(form_->RBuffer->text(), "0");
  }

  void leadInBoundIsOffAndCountsSeconds() {
    QSpinBox* bound = form_->LeadInUD;
    QCOMPARE(bound->value(), 0);
    QCOMPARE(bound->text(), "なし");
    QCOMPARE(bound->minimum(), 0);
    QCOMPARE(bound->maximum(), 7200);
    bound->stepUp();
    QCOMPARE(bound->text(), "60 秒");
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
    const QColor fill = form_->Gauge1->palette().color(QPalette::Highlight);
    const QColor empty = form_->Gauge1->palette().color(QPalette::Base);
    // Away from the percent in the middle: a pixel near each end.
    const int middle = image.height() / 2;
    QCOMPARE(image.pixelColor(5, middle), left_filled ? fill : empty);
    QCOMPARE(image.pixelColor(image.width() - 6, middle), right_filled ? fill : empty);
  }
};

}  // namespace

std::unique_ptr<QObject> make_window_layout_test() { return std::make_unique<WindowLayoutTest>(); }

#include "window_layout_test.moc"
