// TForm1: korvane's one window. It holds the controls through which the user
// starts the analyse (P1) and write (N1) commands, and it is the engine's
// Reporter: the analysis and the writer fill its views through that
// interface while they run on the UI thread.
#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "analysis/clip_plan.h"
#include "analysis/reporter.h"
#include "ui/form_dialogs.h"
#include "ui/pump_gate.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QStyleOptionViewItem;
class QTableWidget;

class TForm1 : public QMainWindow, public korvane::Reporter {
  Q_OBJECT

 public:
  // The window's outer size, frame included where the system draws one.
  static constexpr QSize kOuterSize{540, 380};
  // Sky blue, the background of the segment that the write command takes.
  static constexpr unsigned kSkyBlue = 0xA6CAF0;

  // `ini_path` names the settings file; empty means korvane.ini beside the
  // program (or in ~/.config/korvane when that folder cannot be written).
  explicit TForm1(const QString& ini_path = QString(), QWidget* parent = nullptr);
  ~TForm1() override;  // runs FormDestroy

  // Controls, in the order the form declares them. The form owns them all.
  QPlainTextEdit* Memo1;
  QMenuBar* MainMenu1;
  QAction* N1;
  QStatusBar* StatusBar1;
  QTableWidget* LV_TS_Property;
  QLabel* L_filename;
  QCheckBox* chk_stop;
  QTableWidget* LV_pid;
  QTableWidget* LV_Video;
  QAction* P1;
  QLabel* Panel2;
  QTableWidget* LV_Audio;
  QTableWidget* LV_Merge;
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

  // Handlers.
  void N1Click();
  void FormCreate();
  void P1Click();
  void Button1Click();
  void Button2Click();
  void LV_contentsCustomDrawItem(QTableWidget* Sender, int Item, QStyleOptionViewItem& Option, bool& DefaultDraw);
  void FormDestroy();
  void N2Click();
  // Dropped files and folders, in the order they were dropped; also the
  // paths given on the command line.
  void FormDropFiles(const QStringList& paths);

  // What the analysis handed over, and where the last write put its clip.
  const korvane::ClipPlan& clipPlan() const { return plan_; }
  const std::string& lastOutputPath() const { return last_output_; }
  // True while the analyse or the write command runs.
  bool busy() const { return busy_; }
  const QString& iniPath() const { return ini_path_; }
  // Replaces the message boxes and the folder browser (tests, benchmarks).
  void setDialogs(std::unique_ptr<korvane::ui::FormDialogs> dialogs);

  // korvane::Reporter
  void log(std::string_view line) override;
  void gauge(int percent) override;
  void status(std::string_view text) override;
  void ts_property(std::string_view name, std::string_view value) override;
  void pid_rows(const std::vector<korvane::PidRow>& rows) override;
  void video_row(uint32_t index, const korvane::VideoRecord& record) override;
  void audio_row(uint32_t index, const korvane::AudioRecord& record) override;
  void merge_row(uint32_t index, const korvane::MergeRecord& record) override;
  void segment_row(std::string_view caption) override;
  void message(std::string_view text) override;
  void notice(std::string_view text) override;
  void pump() override;
  bool stop_requested() override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  class Command;  // the span of one running command

  void createControls();
  void fitOuterSize();
  void setCaption(QLabel* label, const QString& text);
  QStringList droppedPaths(const QDropEvent* event) const;
  void showGauge();

  korvane::ClipPlan plan_;
  std::string last_output_;
  QString ini_path_;
  std::unique_ptr<korvane::ui::FormDialogs> dialogs_;
  korvane::ui::PumpGate gate_;
  bool busy_ = false;
  bool close_pending_ = false;  // the user closed the window while busy
  bool stop_checked_ = false;   // chk_stop's state, kept for the scan's per-packet question
  int gauge_percent_ = 0;       // the gauge's latest value, shown when the queue next runs
};

// The program's one window, created by the entry point.
extern TForm1* Form1;
