// TForm1: korvane's one window. It holds the controls through which the user
// starts the analyse (P1) and write (N1) commands. A command runs on a thread
// of its own; the window only shows what it reports, at most once a frame,
// and fills its views from the record the command returns.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analyse.h"
#include "analysis/clip_plan.h"
#include "ui/cut_thumbnails.h"
#include "ui/form_dialogs.h"
#include "ui/languages.h"
#include "ui/list_filler.h"
#include "ui/service_choice.h"
#include "ui/window_listener.h"
#include "writer/write_clip.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QSplitter;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QStyleOptionViewItem;
class QTableView;
class QTableWidget;

namespace korvane::ui {
class BreaksControl;
class CutFramesView;
class RecordListModel;
class TimelineStrip;
}  // namespace korvane::ui

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // The window's size as it opens, plain and with the detail view: the
  // detail view fits a 1366x768 screen, and both may be resized from there.
  static constexpr QSize kOuterSize{640, 540};
  static constexpr QSize kDetailSize{800, 700};
  // Sky blue, the background of the segment that the write command takes.
  static constexpr unsigned kSkyBlue = 0xA6CAF0;

  // `ini_path` names the settings file; empty means korvane.ini in the
  // user's configuration folder (form_settings.h: settings_path_for_program).
  explicit TForm1(const QString& ini_path = QString(), QWidget* parent = nullptr);
  ~TForm1() override;  // stops a running command, then runs FormDestroy

  // Controls, in the order the form declares them. The form owns them all.
  QPlainTextEdit* Memo1;
  QMenuBar* MainMenu1;
  QAction* N1;
  QAction* InPlace1;  // 実行 on the recording itself, once confirmed
  QStatusBar* StatusBar1;
  QTableWidget* LV_TS_Property;
  QLabel* L_filename;
  QCheckBox* chk_stop;
  QTableWidget* LV_pid;
  QTableView* LV_Video;
  QAction* P1;
  QFrame* Panel2;
  QTableView* LV_Audio;
  QTableView* LV_Merge;
  QPushButton* Button1;
  QProgressBar* Gauge1;
  QTableWidget* LV_contents;
  QPushButton* Button2;
  QLabel* LB_OutFolder;
  QPlainTextEdit* mmresult;
  QAction* N2;
  QLabel* Label1;
  QLineEdit* RBuffer;  // the edit box inside RBufferUD
  QLabel* Label2;
  QSpinBox* RBufferUD;
  QCheckBox* NoHead;
  QLabel* StatusPanels[3];  // the three panels of StatusBar1
  QAction* Open1;    // 開く…: a recording chosen in a file dialog, taken as dropped
  QAction* Stop1;    // 中止: stops the running command
  QMenu* View1;      // 表示
  QAction* Detail1;  // 表示 > 詳細: the detail view's lists under the plain view
  QMenu* Language1;  // 表示 > 言語: the system's language, 日本語 or English
  QAction* LanguageSystem1;
  QLabel* L_hint;    // where the file name will show, until there is one
  QLabel* Label3;    // リードイン上限
  QSpinBox* LeadInUD;  // the lead-in bound in seconds; 0 (shown as なし) is off
  korvane::ui::TimelineStrip* Timeline1;
  QLabel* L_times;   // time and decimal offset of the two positions in mmresult
  korvane::ui::CutFramesView* CutFrames1;
  // How P解析 cuts, at the right of the menu bar beside the commands:
  // 音声・解像度の変化 (the layout rule) or 番組情報 (the broadcast's schedule
  // when the recording carries one, else the rule). Remembered between runs.
  QComboBox* CutChoice1;
  QLabel* L_cut;  // カット, the combo box's caption
  korvane::ui::ServiceChoice* Service1;  // the service followed, and the choice of another
  // The commercial breaks over Timeline1, and 表示 > CMを除いて書き出す.
  korvane::ui::BreaksControl* Breaks1;
  // The programmes the recording's EIT announces (present and following),
  // once an analysis asked for the schedule found them: choosing one cuts
  // that programme by the schedule.
  QLabel* L_programme;
  QComboBox* ProgrammeChoice1;
  // Beside the status panels: which cut the last analysis took and, when
  // there is nothing to cut, why.
  QLabel* L_cutStatus;
  // The layout's parts: the plain view over the detail view's lists, and
  // the segments and positions beside the log.
  QSplitter* Splitter1;
  QSplitter* TopSplitter1;
  QScrollArea* DetailPart1;
  // The queue: one row per recording taken several at a time, its outcome
  // beside it, shown while it has rows; 外す and やり直す act on the current row.
  QTableWidget* LV_queue;
  QWidget* QueueButtons1;
  QPushButton* QueueRemove1;
  QPushButton* QueueRetry1;

  // Handlers.
  void N1Click();
  void InPlace1Click();
  void FormCreate();
  void P1Click();
  void Button1Click();
  void Button2Click();
  void LV_contentsCustomDrawItem(QTableWidget* Sender, int Item, QStyleOptionViewItem& Option, bool& DefaultDraw);
  void FormDestroy();
  void N2Click();
  void Open1Click();
  void Stop1Click();
  void Detail1Click(bool on);
  // Analyses again, cutting the programme at `index` of ProgrammeChoice1.
  void ProgrammeChoice1Change(int index);
  // "" follows the system's locale; remembered between runs.
  void Language1Click(const QString& language);
  // The language shown: korvane::ui::kJapanese or kEnglish.
  const QString& language() const { return language_.current(); }
  // Makes segment `index` of the last analysis the one written: the clip
  // starts at its first video record. Ignored while a command runs.
  void chooseSegment(size_t index);
  // Dropped files and folders, in the order they were dropped; also the
  // paths given on the command line. Paths are the system's bytes.
  void FormDropFiles(const std::vector<std::string>& paths);
  void FormDropFiles(const QStringList& paths);
  // Paths handed over from outside (the command line, a file manager): taken
  // as dropped, and a recording among them is analysed at once.
  void openFromOutside(const std::vector<std::string>& paths);
  // Recordings analysed and written in turn; they start at once when no
  // command runs. Several recordings dropped or opened together come here.
  void enqueue(const std::vector<std::string>& paths);
  // Whether a queued recording runs or waits.
  bool queueRunning() const;
  void QueueRemove1Click();
  void QueueRetry1Click();

  // What the analysis handed over, and where the last write put its clip.
  const korvane::ClipPlan& clipPlan() const { return plan_; }
  // The cut P解析 asks for, as CutChoice1 reads.
  korvane::CutChoice cutChoice() const;
  // Whether plan_ is the broadcast schedule's: the analysis took it and no
  // segment has been chosen since.
  bool scheduledPlan() const;
  // Whether 実行 has something to write: a cut, or the programme without its breaks.
  bool writable() const;
  // The segment the user chose; none while the rule's choice stands.
  std::optional<size_t> chosenSegment() const { return chosen_; }
  const std::string& lastOutputPath() const { return last_output_; }
  // The recording and the output folder as bytes, as the commands get them.
  const std::string& inputPath() const { return input_path_; }
  const std::string& outFolder() const { return out_folder_; }
  // True from the start of a command until its boxes are closed.
  bool busy() const { return phase_ != Phase::idle; }
  const QString& iniPath() const { return ini_path_; }
  // Replaces the message boxes and the choosers (tests, benchmarks).
  void setDialogs(std::unique_ptr<korvane::ui::FormDialogs> dialogs);
  // The writer's millisecond clock, read as the copy starts and after every
  // chunk, on the command's thread; tests hold a copy between chunks with it.
  void setWriteTick(std::function<uint32_t()> tick) { write_tick_ = std::move(tick); }

 signals:
  // A command has ended: views filled, boxes closed, menus enabled again.
  void commandFinished();
  // The queue has no recording left waiting.
  void queueFinished();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  enum class Phase { idle, analysing, writing, finishing };
  enum class QueueState { waiting, analysing, writing, written, failed, stopped };
  struct QueueItem {
    std::string path;
    QueueState state = QueueState::waiting;
    QString outcome;  // once finished
  };

  void createControls();
  void createMenu();
  void retranslateUi();
  void layOutPanel();
  QSize openingSize(bool detail) const;
  void setCaption(QLabel* label, const QString& text);
  void setInput(const std::string& path);
  void setOutFolder(const std::string& folder);
  std::vector<std::string> droppedPaths(const QDropEvent* event) const;

  // A command's span on the window's side.
  void beginCommand(Phase phase);
  void endCommand(bool write_on);
  void requestStop();
  // The command's result arrives here, queued from its thread.
  void analysisReturned(std::shared_ptr<const korvane::Analysis> analysis, std::string path, std::string thrown);
  void startWrite(korvane::ClipWay way);
  void writeReturned(std::shared_ptr<const korvane::WriteResult> result, std::string thrown);
  // Shows what the listener holds: at once when a frame has passed since the
  // last time, else when it has.
  void progressArrived();
  void applyProgress();
  // Fills the views from a finished analysis: the record lists read it
  // through their models; the short lists are filled a slice at a time
  // (filler_).
  void showAnalysis(std::shared_ptr<const korvane::Analysis> analysis);
  void showStreams(const std::vector<korvane::StreamRow>& rows);
  // mmresult, the times beside it, the strip's marks and the sky-blue row,
  // from plan_ and chosen_.
  void showPlan();
  // L_cutStatus and the strip's note, from analysis_, plan_ and chosen_.
  void showCutStatus();
  // ProgrammeChoice1 from analysis_'s announced programmes.
  void showProgrammes();
  // The queue's steps (Unit1_queue.cpp).
  void runQueue();
  void queueAnalysed(const std::vector<std::string>& texts);
  void queueWritten(bool ok, bool stopped, const QString& text);
  void finishQueueItem(QueueState state, const QString& outcome);
  QString queueOutcome(size_t row) const;
  void showQueue();
  void updateQueueButtons();
  // Decodes the pictures at plan_'s cut on preview_worker_; a newer request
  // or a command supersedes it.
  void startPreview();
  void stopPreview();
  void previewReturned(uint64_t serial, std::shared_ptr<const korvane::ui::CutThumbnails> thumbnails);
  // The boxes that close a command; the gauge shows `gauge` meanwhile.
  void showBoxes(const std::vector<std::string>& messages, const std::string& notice, int gauge);

  korvane::ClipPlan plan_;
  std::shared_ptr<const korvane::Analysis> analysis_;  // the last analysis, for choosing a segment
  std::optional<size_t> chosen_;
  std::optional<uint16_t> event_choice_;  // the programme asked for; none: the one on air mid-recording
  std::vector<QueueItem> queue_;
  std::optional<size_t> running_item_;  // the queue's row the running command is for
  uint64_t preview_serial_ = 0;  // the request whose pictures the view waits for
  std::string last_output_;
  std::string input_path_;  // the recording, as the system named it
  std::string out_folder_;
  QString language_choice_;  // chosen in 表示 > 言語; "" follows the locale
  QSize plain_size_;  // the plain view's size before the detail view was turned on
  std::string open_folder_;  // where 開く… opens: the folder of the last recording taken
  QString ini_path_;
  std::unique_ptr<korvane::ui::FormDialogs> dialogs_;
  std::function<uint32_t()> write_tick_;

  Phase phase_ = Phase::idle;
  bool close_pending_ = false;  // the window closes once the command has ended
  bool asking_close_ = false;   // the close question is open
  bool closed_ = false;         // the window has closed
  std::function<void()> returned_while_asking_;  // a result that came in meanwhile
  QElapsedTimer last_frame_;
  QTimer frame_timer_;
  korvane::ui::ListFiller filler_;
  // The models of LV_Video, LV_Audio and LV_Merge; the window owns them.
  korvane::ui::RecordListModel* video_rows_;
  korvane::ui::RecordListModel* audio_rows_;
  korvane::ui::RecordListModel* merge_rows_;
  korvane::ui::WindowListener listener_;
  korvane::ui::WindowLanguage language_;
  std::stop_source stop_;
  // Last: joined before anything they use goes.
  std::jthread preview_worker_;  // stopped through its own stop source
  std::jthread worker_;
};

// The program's one window, created by the entry point.
extern TForm1* Form1;
