// TForm1's controls, its start-up state and its window events.
#include "ui/Unit1.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHeaderView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "analysis/analyse.h"
#include "ui/breaks_control.h"
#include "ui/cut_frames_view.h"
#include "ui/form_fonts.h"
#include "ui/form_settings.h"
#include "ui/gauge.h"
#include "ui/list_views.h"
#include "ui/record_list_model.h"
#include "ui/timeline_strip.h"

using korvane::ui::ListColumn;
using korvane::ui::make_list_view;
using korvane::ui::make_record_view;

namespace {

constexpr int kStatusBarHeight = 24;
constexpr int kStatusPanelWidths[3] = {150, 100, 50};

QLabel* make_label(QWidget* parent, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  return label;
}

QPushButton* make_button(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

QCheckBox* make_hidden_check(QWidget* parent, const char* name, const QString& caption, bool checked) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setChecked(checked);
  box->setVisible(false);
  return box;
}

}  // namespace

TForm1* Form1 = nullptr;

TForm1::TForm1(const QString& ini_path, QWidget* parent)
    : QMainWindow(parent),
      ini_path_(ini_path.isEmpty() ? korvane::ui::settings_path_for_program() : ini_path),
      dialogs_(std::make_unique<korvane::ui::QtFormDialogs>()),
      listener_([this] { QMetaObject::invokeMethod(this, &TForm1::progressArrived, Qt::QueuedConnection); }) {
  frame_timer_.setSingleShot(true);
  connect(&frame_timer_, &QTimer::timeout, this, &TForm1::applyProgress);
  createControls();
  FormCreate();
}

TForm1::~TForm1() {
  // A write stopped here removes its partial file; a complete one is kept.
  stop_.request_stop();
  if (worker_.joinable()) worker_.join();
  stopPreview();
  FormDestroy();
}

void TForm1::createControls() {
  setObjectName("Form1");
  setWindowTitle("korvane");
  setWindowIcon(QIcon(":/korvane.png"));
  setFont(korvane::ui::form_font());

  // Panel2 fills the client area between the menu bar and the status bar.
  // Its layout keeps the plain view's controls on top and the detail view's
  // lists below, behind a splitter; every part grows with the window.
  Panel2 = new QFrame;
  Panel2->setObjectName("Panel2");
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  setCentralWidget(Panel2);

  // Declared in this order; laid out below.
  Memo1 = new QPlainTextEdit;
  Memo1->setObjectName("Memo1");
  Memo1->setFont(korvane::ui::log_font());
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setReadOnly(true);  // the log is the commands' own; Button1 copies it
  Memo1->setMinimumSize(160, 80);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  setMenuBar(MainMenu1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setFixedHeight(kStatusBarHeight);
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(StatusBar1);
    StatusPanels[i]->setObjectName(QString("StatusBar1_Panel%1").arg(i));
    StatusPanels[i]->setFixedWidth(kStatusPanelWidths[i]);
    StatusBar1->addWidget(StatusPanels[i]);
  }
  L_cutStatus = new QLabel(StatusBar1);
  L_cutStatus->setObjectName("L_cutStatus");
  // A long reason is cut off rather than widening the window; the tooltip has it whole.
  L_cutStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  StatusBar1->addWidget(L_cutStatus, 1);
  setStatusBar(StatusBar1);

  LV_TS_Property = make_list_view(nullptr, "LV_TS_Property", {0, 0, 241, 113}, {{"", 100}, {"", 120}});
  L_filename = make_label(nullptr, "L_filename", QString());
  // How to begin, where the file name will show; gone once there is a file.
  L_hint = make_label(nullptr, "L_hint", QString());
  L_hint->setEnabled(false);  // drawn greyed
  chk_stop = make_hidden_check(nullptr, "chk_stop", QString("chk_stop"), false);
  // The stop box: checking it stops the running command, as 中止 does.
  connect(chk_stop, &QCheckBox::toggled, this, [this](bool checked) {
    if (checked) requestStop();
  });
  LV_pid = make_list_view(nullptr, "LV_pid", {0, 0, 454, 113},
                          {{"PMT STREAM ID", 100}, {"PMT ELEMENTARY ID", 100}, {"Stream", 400}}, true);
  video_rows_ = korvane::ui::make_video_list_model(this);
  audio_rows_ = korvane::ui::make_audio_list_model(this);
  merge_rows_ = korvane::ui::make_merge_list_model(this);
  LV_Video = make_record_view(nullptr, "LV_Video", {0, 0, 377, 99}, video_rows_->columns(), video_rows_);
  LV_Audio = make_record_view(nullptr, "LV_Audio", {0, 0, 377, 82}, audio_rows_->columns(), audio_rows_);
  LV_Merge = make_record_view(nullptr, "LV_Merge", {0, 0, 392, 124}, merge_rows_->columns(), merge_rows_);
  Button1 = make_button(nullptr, "Button1", QString("copy"));

  Gauge1 = new korvane::ui::Gauge;
  Gauge1->setObjectName("Gauge1");
  Gauge1->setFixedHeight(17);
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Gauge1->setAlignment(Qt::AlignCenter);

  LV_contents = make_list_view(nullptr, "LV_contents", {0, 0, 210, 87}, {{"", 200}});
  // The sky-blue row is the choice; a selection's colour would hide it.
  LV_contents->setSelectionMode(QAbstractItemView::NoSelection);
  LV_contents->setItemDelegate(new korvane::ui::CustomDrawDelegate(
      LV_contents, [this](QTableWidget* sender, int item, QStyleOptionViewItem& option, bool& default_draw) {
        LV_contentsCustomDrawItem(sender, item, option, default_draw);
      }));

  Button2 = make_button(nullptr, "Button2", QString());
  LB_OutFolder = make_label(nullptr, "LB_OutFolder", QString());

  mmresult = new QPlainTextEdit;
  mmresult->setObjectName("mmresult");

  Label1 = make_label(nullptr, "Label1", QString());

  // RBufferUD and its edit box RBuffer are one spin box: the box shows the
  // position with a thousands separator ("1,024") in every locale.
  RBufferUD = new QSpinBox;
  RBufferUD->setObjectName("RBufferUD");
  RBufferUD->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  RBufferUD->setGroupSeparatorShown(true);
  RBufferUD->setRange(0, static_cast<int>(korvane::kMaxScanUnits));
  RBufferUD->setSingleStep(512);
  RBufferUD->setValue(static_cast<int>(korvane::kDefaultScanUnits));
  RBuffer = RBufferUD->findChild<QLineEdit*>();
  RBuffer->setObjectName("RBuffer");

  Label2 = make_label(nullptr, "Label2", QString());
  NoHead = make_hidden_check(nullptr, "NoHead", QString(), true);

  // Beside the scan size, the other bound on the scan: the lead-in's time.
  Label3 = make_label(nullptr, "Label3", QString());
  LeadInUD = new QSpinBox;
  LeadInUD->setObjectName("LeadInUD");
  LeadInUD->setRange(0, korvane::ui::kMaxLeadInSeconds);
  LeadInUD->setSingleStep(60);
  LeadInUD->setValue(0);

  LV_queue = make_list_view(nullptr, "LV_queue", {0, 0, 500, 90}, {{"", 220}, {"", 400}});
  LV_queue->setSelectionBehavior(QAbstractItemView::SelectRows);
  LV_queue->setSelectionMode(QAbstractItemView::SingleSelection);
  LV_queue->horizontalHeader()->setStretchLastSection(true);
  QueueRemove1 = make_button(nullptr, "QueueRemove1", QString());
  QueueRetry1 = make_button(nullptr, "QueueRetry1", QString());

  Timeline1 = new korvane::ui::TimelineStrip;
  Timeline1->setObjectName("Timeline1");
  Timeline1->setMinimumSize(200, 54);
  Timeline1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  L_times = make_label(nullptr, "L_times", QString());
  L_programme = make_label(nullptr, "L_programme", QString());
  ProgrammeChoice1 = new QComboBox;
  ProgrammeChoice1->setObjectName("ProgrammeChoice1");
  ProgrammeChoice1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ProgrammeChoice1->setMinimumContentsLength(16);
  L_programme->setBuddy(ProgrammeChoice1);
  CutFrames1 = new korvane::ui::CutFramesView;
  CutFrames1->setObjectName("CutFrames1");
  Service1 = new korvane::ui::ServiceChoice;

  layOutPanel();
  createMenu();
  retranslateUi();

  // Tab order within the panel.
  const QList<QWidget*> tab_order = {Memo1, LV_Video, LV_Audio, LV_Merge, Button1, LV_contents,
                                     LV_TS_Property, chk_stop, Button2, LV_pid, mmresult, RBufferUD, LeadInUD, NoHead};
  for (qsizetype i = 1; i < tab_order.size(); ++i) setTabOrder(tab_order[i - 1], tab_order[i]);

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(LV_contents, &QTableWidget::cellClicked, this, [this](int row, int) { chooseSegment(size_t(row)); });
  connect(LV_contents, &QTableWidget::cellActivated, this, [this](int row, int) { chooseSegment(size_t(row)); });
  connect(Timeline1, &korvane::ui::TimelineStrip::segmentClicked, this,
          [this](int index) { chooseSegment(size_t(index)); });
  connect(ProgrammeChoice1, &QComboBox::activated, this, &TForm1::ProgrammeChoice1Change);
  connect(QueueRemove1, &QPushButton::clicked, this, &TForm1::QueueRemove1Click);
  connect(QueueRetry1, &QPushButton::clicked, this, &TForm1::QueueRetry1Click);
  connect(LV_queue, &QTableWidget::currentCellChanged, this, [this] { updateQueueButtons(); });
}

// The plain view: the recording and the output folder on top, the segments
// and positions beside the log, the gauge, the scan's bounds, then the strip
// and the pictures at the cut. The detail view's lists lie under a splitter
// and scroll when the window is too small for them.
void TForm1::layOutPanel() {
  auto row_of = [](std::initializer_list<QWidget*> widgets, bool stretch_after = true) {
    auto* row = new QHBoxLayout;
    for (QWidget* widget : widgets) row->addWidget(widget);
    if (stretch_after) row->addStretch(1);
    return row;
  };
  auto* plain = new QWidget;
  plain->setObjectName("PlainPart");
  auto* plain_column = new QVBoxLayout(plain);
  plain_column->setContentsMargins(0, 0, 0, 0);

  // The names shown may be long: they are cut at the window's edge and told whole in their tooltips.
  for (QLabel* label : {L_filename, L_hint, LB_OutFolder}) {
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(L_filename, 1);
  name_row->addWidget(L_hint, 1);
  // The recording's services beside its name, clear of the crowded menu bar.
  name_row->addWidget(Service1);
  plain_column->addLayout(name_row);
  auto* folder_row = new QHBoxLayout;
  folder_row->addWidget(Button2);
  folder_row->addWidget(LB_OutFolder, 1);
  plain_column->addLayout(folder_row);

  // The queue, between the folder and the views of the running recording.
  LV_queue->setMaximumHeight(120);
  LV_queue->setMinimumHeight(60);
  auto* queue_row = new QHBoxLayout;
  queue_row->addWidget(LV_queue, 1);
  QueueButtons1 = new QWidget;
  QueueButtons1->setObjectName("QueueButtons1");
  auto* queue_buttons = new QVBoxLayout(QueueButtons1);
  queue_buttons->setContentsMargins(0, 0, 0, 0);
  queue_buttons->addWidget(QueueRemove1);
  queue_buttons->addWidget(QueueRetry1);
  queue_buttons->addStretch(1);
  queue_row->addWidget(QueueButtons1);
  plain_column->addLayout(queue_row);
  LV_queue->setVisible(false);
  QueueButtons1->setVisible(false);

  TopSplitter1 = new QSplitter(Qt::Horizontal);
  TopSplitter1->setObjectName("TopSplitter1");
  TopSplitter1->setChildrenCollapsible(false);
  auto* left = new QWidget;
  auto* left_column = new QVBoxLayout(left);
  left_column->setContentsMargins(0, 0, 0, 0);
  LV_contents->setMinimumSize(160, 60);
  mmresult->setMinimumSize(160, 60);
  left_column->addWidget(LV_contents, 1);
  left_column->addWidget(mmresult, 1);
  TopSplitter1->addWidget(left);
  TopSplitter1->addWidget(Memo1);
  TopSplitter1->setStretchFactor(0, 2);
  TopSplitter1->setStretchFactor(1, 3);
  plain_column->addWidget(TopSplitter1, 1);
  plain_column->addWidget(Gauge1);
  QHBoxLayout* scan_row = row_of({Label1, RBufferUD, Label2});
  scan_row->insertSpacing(3, 12);
  scan_row->insertWidget(4, Label3);
  scan_row->insertWidget(5, LeadInUD);
  scan_row->insertWidget(6, NoHead);
  plain_column->addLayout(scan_row);

  // The band: the strip with the times under it, the pictures beside.
  auto* band = new QHBoxLayout;
  auto* strip_column = new QVBoxLayout;
  strip_column->addWidget(Timeline1);
  strip_column->addWidget(L_times);
  auto* programme_row = new QHBoxLayout;
  programme_row->addWidget(L_programme);
  programme_row->addWidget(ProgrammeChoice1, 1);
  strip_column->addLayout(programme_row);
  L_programme->setVisible(false);
  ProgrammeChoice1->setVisible(false);
  strip_column->addStretch(1);
  band->addLayout(strip_column, 3);
  band->addWidget(CutFrames1, 2);
  plain_column->addLayout(band);

  DetailPart1 = new QScrollArea;
  DetailPart1->setObjectName("DetailPart1");
  DetailPart1->setWidgetResizable(true);
  DetailPart1->setFrameShape(QFrame::NoFrame);
  auto* detail = new QWidget;
  auto* grid = new QGridLayout(detail);
  grid->setContentsMargins(0, 0, 0, 0);
  for (QWidget* list : std::initializer_list<QWidget*>{LV_pid, LV_Video, LV_Audio, LV_Merge, LV_TS_Property}) {
    list->setMinimumSize(200, 80);
  }
  auto* copy_column = new QVBoxLayout;
  copy_column->addWidget(chk_stop);
  copy_column->addWidget(Button1, 0, Qt::AlignLeft);
  copy_column->addStretch(1);
  grid->addLayout(copy_column, 0, 0);
  grid->addWidget(LV_pid, 0, 1);
  grid->addWidget(LV_Video, 1, 0);
  grid->addWidget(LV_Audio, 1, 1);
  grid->addWidget(LV_TS_Property, 2, 0);
  grid->addWidget(LV_Merge, 2, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  DetailPart1->setWidget(detail);
  DetailPart1->setVisible(false);

  Splitter1 = new QSplitter(Qt::Vertical);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setChildrenCollapsible(false);
  Splitter1->addWidget(plain);
  Splitter1->addWidget(DetailPart1);
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 1);
  auto* panel = new QVBoxLayout(Panel2);
  panel->setContentsMargins(8, 6, 8, 6);
  panel->addWidget(Splitter1);
}

// The bar: 開く…, P解析, 実行, 中止, 表示 (with 詳細) and バージョン.
void TForm1::createMenu() {
  auto add = [this](const char* name) {
    QAction* action = MainMenu1->addAction(QString());
    action->setObjectName(name);
    return action;
  };
  Open1 = add("Open1");
  Open1->setShortcut(QKeySequence::Open);
  P1 = add("P1");
  N1 = add("N1");
  InPlace1 = add("InPlace1");
  // The trim in place keeps one range of the recording: it needs a cut of its own.
  InPlace1->setEnabled(false);
  connect(N1, &QAction::changed, InPlace1, [this] { InPlace1->setEnabled(N1->isEnabled() && plan_.cuts()); });
  Stop1 = add("Stop1");
  Stop1->setEnabled(false);
  View1 = MainMenu1->addMenu(QString());
  View1->setObjectName("View1");
  Detail1 = View1->addAction(QString());
  Breaks1 = new korvane::ui::BreaksControl(Timeline1, View1, ini_path_, this);
  // Breaks found after the analysis may give a recording with nothing to cut
  // a programme to write without them.
  connect(Breaks1, &korvane::ui::BreaksControl::joinChanged, this, [this] {
    if (!busy() && !running_item_ && analysis_ && analysis_->ok() && plan_.path == input_path_) {
      N1->setEnabled(writable());
    }
  });
  Detail1->setObjectName("Detail1");
  Detail1->setCheckable(true);
  // 言語: as the system is set, or either language whatever it says. Each
  // language is named in its own words, so that it can be found in the other.
  Language1 = View1->addMenu(QString());
  Language1->setObjectName("Language1");
  auto* languages = new QActionGroup(this);
  auto add_language = [&](const char* name, const QString& text, const QString& code) {
    QAction* action = Language1->addAction(text);
    action->setObjectName(name);
    action->setCheckable(true);
    action->setData(code);
    languages->addAction(action);
    connect(action, &QAction::triggered, this, [this, code] { Language1Click(code); });
    return action;
  };
  LanguageSystem1 = add_language("LanguageSystem1", QString(), QString());
  add_language("LanguageJa1", QStringLiteral("日本語"), korvane::ui::kJapanese);
  add_language("LanguageEn1", QStringLiteral("English"), korvane::ui::kEnglish);
  N2 = add("N2");

  // The cut's choice sits in the bar's right corner, in view in both views.
  // It is no taller than the bar's items, so the bar keeps its height.
  const int bar_height = MainMenu1->sizeHint().height();
  auto* corner = new QWidget(MainMenu1);
  corner->setObjectName("CutCorner");
  auto* row = new QHBoxLayout(corner);
  row->setContentsMargins(0, 0, 4, 0);
  row->setSpacing(4);
  L_cut = new QLabel(corner);
  L_cut->setObjectName("L_cut");
  CutChoice1 = new QComboBox(corner);
  CutChoice1->setObjectName("CutChoice1");
  CutChoice1->addItem(QString());
  CutChoice1->addItem(QString());
  CutChoice1->setFixedHeight(std::max(16, bar_height - 2));
  L_cut->setBuddy(CutChoice1);
  row->addWidget(L_cut);
  row->addWidget(CutChoice1);
  MainMenu1->setCornerWidget(corner, Qt::TopRightCorner);

  connect(Open1, &QAction::triggered, this, &TForm1::Open1Click);
  connect(P1, &QAction::triggered, this, &TForm1::P1Click);
  connect(Service1, &korvane::ui::ServiceChoice::chosen, this, &TForm1::P1Click);
  connect(N1, &QAction::triggered, this, &TForm1::N1Click);
  connect(InPlace1, &QAction::triggered, this, &TForm1::InPlace1Click);
  connect(Stop1, &QAction::triggered, this, &TForm1::Stop1Click);
  connect(Detail1, &QAction::toggled, this, &TForm1::Detail1Click);
  connect(N2, &QAction::triggered, this, &TForm1::N2Click);
}

void TForm1::FormCreate() {
  const korvane::ui::WindowSettings settings = korvane::ui::read_settings(ini_path_);
  // A position outside 0..10240 is clamped by the spin box.
  RBufferUD->setValue(settings.read_buffer);
  LeadInUD->setValue(settings.lead_in_seconds);  // clamped to 0..7200 as the scan size is
  Detail1->setChecked(settings.detail);
  CutChoice1->setCurrentIndex(settings.cut_by_schedule ? 1 : 0);
  language_choice_ = settings.language;
  for (QAction* action : Language1->actions()) action->setChecked(action->data().toString() == language_choice_);
  language_.apply(korvane::ui::language_for(language_choice_));
  retranslateUi();  // at once; the change's event comes later, from the queue
  setOutFolder(settings.out_folder);
  open_folder_ = settings.open_folder;

  DetailPart1->setVisible(Detail1->isChecked());
  resize(openingSize(Detail1->isChecked()));
  if (settings.left != 0 || settings.top != 0) {
    move(settings.left, settings.top);  // applied as stored, even off screen
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centred as large as it opens.
    QRect placed({0, 0}, size());
    placed.moveCenter(screen->availableGeometry().center());
    move(placed.topLeft());
  }

  setAcceptDrops(true);
  P1->setEnabled(false);
  N1->setEnabled(false);
}

// Every text the window shows on its own, in the language shown; the
// catalogue's tools read them here.
void TForm1::retranslateUi() {
  L_hint->setText(tr("ここに録画ファイル (.ts, .m2ts) をドロップ、または 開く… (Ctrl+O)"));
  L_hint->adjustSize();
  LV_contents->horizontalHeaderItem(0)->setText(tr("書き出す番組(背景色がskyblue)"));
  Button2->setText(tr("出力先フォルダ"));
  Button2->setToolTip(tr("書き出したファイルを置くフォルダを選びます"));
  setCaption(Label1, tr("読み込みサイズ"));
  setCaption(Label2, tr("×1KB×パケットサイズ"));
  NoHead->setText(tr("PAT,PMTをコピーしない"));
  setCaption(Label3, tr("リードイン上限"));
  LeadInUD->setSuffix(tr(" 秒"));
  LeadInUD->setSpecialValueText(tr("なし"));  // 0: the scan is bounded by its size alone

  Open1->setText(tr("開く…"));
  P1->setText(tr("P解析"));
  N1->setText(tr("実行"));
  InPlace1->setText(tr("その場で切り詰め…"));
  Stop1->setText(tr("中止"));
  View1->setTitle(tr("表示"));
  Detail1->setText(tr("詳細"));
  Breaks1->retranslate();
  Service1->retranslate();
  Language1->setTitle(tr("言語"));
  LanguageSystem1->setText(tr("システムの設定に従う"));
  N2->setText(tr("バージョン"));
  // What each command does, where the pointer rests on it.
  const std::pair<QAction*, QString> tips[] = {
      {Open1, tr("録画ファイルを選んで開きます。複数選ぶと順に解析して書き出します")},
      {P1, tr("録画を解析してカット位置を決めます")},
      {N1, tr("解析したカット位置から録画を出力先フォルダに書き出します")},
      {InPlace1, tr("録画ファイルそのものから、切り出す範囲の外を削除します (元に戻せません)")},
      {Stop1, tr("実行中の解析または書き出しを止めます")},
  };
  for (const auto& [action, tip] : tips) {
    action->setToolTip(tip);
    action->setStatusTip(tip);
  }

  LV_queue->horizontalHeaderItem(0)->setText(tr("録画"));
  LV_queue->horizontalHeaderItem(1)->setText(tr("結果"));
  QueueRemove1->setText(tr("外す"));
  QueueRemove1->setToolTip(tr("選んだ録画を一覧から外します"));
  QueueRetry1->setText(tr("やり直す"));
  QueueRetry1->setToolTip(tr("選んだ録画をもう一度解析して書き出します"));
  if (!queue_.empty()) showQueue();

  L_programme->setText(tr("番組"));
  ProgrammeChoice1->setToolTip(tr("録画の番組情報にある番組: 選ぶとその番組を番組情報で切り出します"));

  L_cut->setText(tr("カット"));
  CutChoice1->setItemText(0, tr("音声・解像度の変化"));
  CutChoice1->setItemText(1, tr("番組情報"));
  CutChoice1->setToolTip(tr("P解析がカット位置を決める方法\n"
                            "音声・解像度の変化: 音声の形式や画面サイズが変わるところ\n"
                            "番組情報: 放送の番組情報 (EIT) にある番組の開始から終了まで。ない録画は音声・解像度の変化"));
}

void TForm1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::LanguageChange) return;
  retranslateUi();
  // What the last analysis shows in words.
  if (analysis_) {
    showPlan();
    showProgrammes();
  }
}

void TForm1::Language1Click(const QString& language) {
  language_choice_ = language;
  for (QAction* action : Language1->actions()) action->setChecked(action->data().toString() == language);
  const QString shown = korvane::ui::language_for(language);
  if (shown == language_.current()) return;
  language_.apply(shown);
  retranslateUi();
  if (analysis_) {
    showPlan();
    showProgrammes();
  }
}

void TForm1::FormDestroy() {
  const korvane::ui::WindowSettings settings{.top = pos().y(),
                                             .left = pos().x(),
                                             .read_buffer = RBufferUD->value(),
                                             .detail = Detail1->isChecked(),
                                             .lead_in_seconds = LeadInUD->value(),
                                             .cut_by_schedule = CutChoice1->currentIndex() == 1,
                                             .out_folder = out_folder_,
                                             .open_folder = open_folder_,
                                             .language = language_choice_};
  if (!korvane::ui::write_settings(ini_path_, settings)) {
    dialogs_->message(nullptr, "korvane", tr("設定ファイルを書き込めません。\n%1").arg(ini_path_));
  }
}

void TForm1::setDialogs(std::unique_ptr<korvane::ui::FormDialogs> dialogs) { dialogs_ = std::move(dialogs); }

// The plain view opens at kOuterSize; the detail view as large as
// kDetailSize where the screen has room for it, and never larger than the
// screen. Either may be resized or maximised from there.
QSize TForm1::openingSize(bool detail) const {
  QSize wanted = detail ? kDetailSize : kOuterSize;
  if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    // The frame is the window manager's, known once it has framed the window; a guess before.
    QSize frame = frameGeometry().size() - geometry().size();
    if (!isVisible() || frame.isEmpty()) frame = QSize(8, 30);
    wanted = wanted.boundedTo(screen->availableGeometry().size() - frame);
  }
  return wanted.expandedTo(minimumSizeHint());
}

void TForm1::Detail1Click(bool on) {
  DetailPart1->setVisible(on);
  if (isMaximized() || isFullScreen()) return;
  if (on) {
    plain_size_ = size();
    resize(size().expandedTo(openingSize(true)));
  } else {
    resize(plain_size_.isValid() ? plain_size_ : openingSize(false));
  }
  // Grown where it stood, the window may reach past the screen's bottom or
  // right edge; it moves back just enough to be seen whole.
  const QScreen* screen = this->screen();
  if (!isVisible() || !screen) return;
  const QRect room = screen->availableGeometry();
  const QRect frame = frameGeometry();
  const int left = std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
  const int top = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
  if (left != frame.left() || top != frame.top()) move(left, top);
}

// A close waits for the running command: an analysis is stopped and the
// window closes once it has returned, without its boxes; a write is worth a
// question first, since stopping it throws the copy away.
void TForm1::closeEvent(QCloseEvent* event) {
  if (phase_ == Phase::idle) {
    QMainWindow::closeEvent(event);
    closed_ = event->isAccepted();  // the queue starts nothing more
    return;
  }
  event->ignore();
  if (close_pending_ || asking_close_) return;
  if (phase_ != Phase::writing) {
    close_pending_ = true;
    requestStop();
    return;
  }
  asking_close_ = true;
  const bool yes = dialogs_->question(this, "korvane", tr("書き込み中です。中止して閉じますか？"));
  asking_close_ = false;
  if (yes) {
    close_pending_ = true;
    requestStop();
  }
  // The write may have returned while the question was open; its end was
  // kept until now. It runs from the queue, clear of this close.
  if (returned_while_asking_) {
    QMetaObject::invokeMethod(this, std::exchange(returned_while_asking_, nullptr), Qt::QueuedConnection);
  }
}
