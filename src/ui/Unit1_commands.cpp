// TForm1's commands: analyse, write and stop, drops and the file dialog, the
// folder browser, the copy button and the version box.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBlock>
#include <exception>

#include "analysis/analyse.h"
#include "texts/box_texts.h"
#include "ui/Unit1.h"
#include "ui/cut_frames_view.h"
#include "ui/languages.h"
#include "ui/list_views.h"
#include "ui/local_paths.h"
#include "ui/record_list_model.h"
#include "ui/timeline_strip.h"
#include "writer/clip_name.h"
#include "ui/breaks_control.h"
#include "writer/join_clip.h"
#include "writer/write_clip.h"

using korvane::ui::local_path;
using korvane::ui::shown_path;
using korvane::ui::with_trailing_slash;

namespace {

// What an exception out of the engine leaves for the window to show: the
// command ends as failed with the exception's text.
std::string what_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void set_unchecked(QCheckBox* box) {
  const QSignalBlocker quiet(box);
  box->setChecked(false);
}

}  // namespace

// While a command runs it alone may run: both menu commands, 開く… and drops
// are off, and 中止 is on.
void TForm1::beginCommand(Phase phase) {
  phase_ = phase;
  P1->setEnabled(false);
  N1->setEnabled(false);
  Open1->setEnabled(false);
  Stop1->setEnabled(true);
  set_unchecked(chk_stop);
  stop_ = std::stop_source();
  stopPreview();  // the command reads the recording, or replaces the analysis, itself
  listener_.take();  // anything an earlier command left unshown
  Memo1->clear();
}

void TForm1::endCommand(bool write_on) {
  Gauge1->setValue(0);
  set_unchecked(chk_stop);
  Stop1->setEnabled(false);
  phase_ = Phase::idle;
  P1->setEnabled(true);
  N1->setEnabled(write_on);
  Open1->setEnabled(true);
  emit commandFinished();
  if (close_pending_) {
    close_pending_ = false;
    close();
  }
}

void TForm1::requestStop() {
  if (phase_ != Phase::analysing && phase_ != Phase::writing) return;
  stop_.request_stop();
  Stop1->setEnabled(false);  // asked once; the command ends at its next check
  if (!chk_stop->isChecked()) {
    const QSignalBlocker quiet(chk_stop);
    chk_stop->setChecked(true);
  }
}

void TForm1::Stop1Click() { requestStop(); }

void TForm1::P1Click() {
  if (busy()) return;  // a second command never starts inside a running one
  beginCommand(Phase::analysing);
  plan_ = korvane::ClipPlan{};
  analysis_.reset();
  chosen_.reset();
  mmresult->clear();
  L_times->clear();
  L_cutStatus->clear();
  Timeline1->setNote(QString());
  ProgrammeChoice1->clear();
  ProgrammeChoice1->setVisible(false);
  L_programme->setVisible(false);
  Timeline1->setAnalysis(nullptr, plan_);
  Breaks1->clear();
  CutFrames1->clear();
  LV_pid->setRowCount(0);  // a handful of rows, which the scan fills as it goes
  for (QTableWidget* view : {LV_TS_Property, LV_contents}) filler_.clear(view);
  for (korvane::ui::RecordListModel* list : {video_rows_, audio_rows_, merge_rows_}) list->setAnalysis(nullptr);

  const std::string path = input_path_;
  korvane::AnalyseOptions options;
  options.scan_units = static_cast<uint32_t>(RBufferUD->value());
  options.lead_in_seconds = LeadInUD->value();
  options.cut = cutChoice();
  options.service = Service1->wanted();
  if (options.cut != korvane::CutChoice::rule) options.event_id = event_choice_;
  worker_ = std::jthread([this, path, options, stop = stop_.get_token()] {
    korvane::Analysis analysis;
    std::string thrown;
    try {
      analysis = korvane::analyse_clip(path, options, listener_, stop);
    } catch (...) {
      analysis = korvane::Analysis{};
      thrown = what_of(std::current_exception());
    }
    auto result = std::make_shared<const korvane::Analysis>(std::move(analysis));
    QMetaObject::invokeMethod(
        this, [this, result, path, thrown] { analysisReturned(result, path, thrown); }, Qt::QueuedConnection);
  });
}

void TForm1::analysisReturned(std::shared_ptr<const korvane::Analysis> analysis, std::string path,
                              std::string thrown) {
  worker_.join();
  phase_ = Phase::finishing;
  Stop1->setEnabled(false);
  applyProgress();
  plan_ = korvane::plan_of(*analysis, path);
  analysis_ = analysis;
  Service1->setServices(analysis->services);
  showAnalysis(analysis);
  // The pictures at the cut come on a worker of their own once the command
  // has ended: neither the window nor the next command waits on the decoder.
  const bool preview = analysis->ok() && !analysis->stopped;

  // The boxes come once every list is in, as they did when the lists were
  // filled before the closing box.
  filler_.whenDone([this, analysis, path, preview, thrown] {
    std::vector<std::string> texts = korvane::analysis_box_texts(*analysis, path, korvane::ui::window_text);
    if (!thrown.empty()) texts.push_back(thrown);
    if (running_item_) {
      // A queued recording's boxes go into its row; it is written next.
      queueAnalysed(texts);
      endCommand(false);
      return;
    }
    showBoxes(texts, korvane::analysis_notice(*analysis, korvane::ui::window_text),
              analysis->ok() ? 100 : Gauge1->value());
    if (preview && !close_pending_) startPreview();
    if (preview && !close_pending_) Breaks1->start(analysis, plan_);
    // With nothing to cut there is nothing to write; the status says why.
    endCommand(analysis->outcome != korvane::AnalysisOutcome::no_video && writable());
  });
}

void TForm1::N1Click() { startWrite(korvane::ClipWay::share); }

// Something to write: a cut of the recording, or its programme without the breaks found.
bool TForm1::writable() const { return plan_.cuts() || Breaks1->joinPlan(plan_).has_value(); }

// Trimming the recording itself cannot be undone: asked first, No the default.
void TForm1::InPlace1Click() {
  if (busy() || !N1->isEnabled() || !plan_.cuts()) return;
  if (!dialogs_->question(this, "korvane", QString::fromStdString(korvane::in_place_question(plan_.path, korvane::ui::window_text)))) return;
  startWrite(korvane::ClipWay::in_place);
}

void TForm1::startWrite(korvane::ClipWay way) {
  if (busy()) return;
  beginCommand(Phase::writing);
  korvane::WriteOptions options;
  options.way = way;
  options.out_folder = out_folder_;
  // The segment chosen names the clip; else the schedule's cut is named after
  // the segment it starts in, the rule's after the last row.
  const int rows = LV_contents->rowCount();
  if (chosen_) {
    options.segment_caption = analysis_->segments[*chosen_].caption;
  } else if (analysis_ && analysis_->cut == korvane::CutUsed::schedule) {
    if (const std::optional<size_t> named = korvane::naming_segment(*analysis_)) {
      options.segment_caption = analysis_->segments[*named].caption;
    }
  } else if (rows > 0) {
    options.segment_caption = korvane::ui::list_cell(LV_contents, rows - 1, 0).toStdString();
  }
  options.no_head = NoHead->isChecked();
  options.tick = write_tick_;
  last_output_.clear();

  // The trim in place keeps the one range, breaks and all.
  std::optional<korvane::JoinPlan> join =
      way == korvane::ClipWay::in_place ? std::nullopt : Breaks1->joinPlan(plan_);
  worker_ = std::jthread([this, plan = plan_, join = std::move(join), options, stop = stop_.get_token()] {
    korvane::WriteResult written;
    std::string thrown;
    try {
      written = join ? korvane::write_joined_clip(*join, options, listener_, stop)
                     : korvane::write_clip(plan, options, listener_, stop);
    } catch (...) {
      written = korvane::WriteResult{};
      thrown = what_of(std::current_exception());
    }
    auto result = std::make_shared<const korvane::WriteResult>(std::move(written));
    QMetaObject::invokeMethod(
        this, [this, result, thrown] { writeReturned(result, thrown); }, Qt::QueuedConnection);
  });
}

void TForm1::writeReturned(std::shared_ptr<const korvane::WriteResult> result, std::string thrown) {
  if (asking_close_) {
    // The close question decides first whether the boxes still show.
    returned_while_asking_ = [this, result, thrown] { writeReturned(result, thrown); };
    return;
  }
  worker_.join();
  phase_ = Phase::finishing;
  Stop1->setEnabled(false);
  applyProgress();
  if (result->ok()) {
    last_output_ = result->output;
    Memo1->appendPlainText(shown_path(result->output));
  }
  std::vector<std::string> texts;
  if (result->fault) texts.push_back(korvane::fault_box_text(result->fault, plan_.path, korvane::ui::window_text));
  if (!thrown.empty()) texts.push_back(thrown);
  // A recording trimmed in place no longer has the analysed positions.
  const bool trimmed = result->ok() && result->output == plan_.path;
  if (running_item_) {
    const bool stopped = result->fault.kind == korvane::FaultKind::stopped;
    const QString failure = texts.empty() ? QString() : QString::fromStdString(texts.back());
    // The clip's name; the log has its whole path.
    queueWritten(result->ok(), stopped, result->ok() ? QFileInfo(shown_path(result->output)).fileName() : failure);
    endCommand(!trimmed && writable());
    return;
  }
  const std::string notice = result->ok() ? korvane::ui::window_text("korvane::BoxTexts", korvane::kWriteNotice) : "";
  showBoxes(texts, notice, result->ok() ? 100 : Gauge1->value());
  endCommand(!trimmed && writable());
}

korvane::CutChoice TForm1::cutChoice() const {
  return CutChoice1->currentIndex() == 1 ? korvane::CutChoice::automatic : korvane::CutChoice::rule;
}

bool TForm1::scheduledPlan() const {
  return analysis_ && analysis_->ok() && analysis_->cut == korvane::CutUsed::schedule && analysis_->schedule &&
         !chosen_;
}

// A chosen segment is the rule's kind of cut: its clip runs to the end of
// the file (plan_of_segment sets no end).
void TForm1::chooseSegment(size_t index) {
  if (busy() || !analysis_ || !analysis_->ok() || index >= analysis_->segments.size()) return;
  if (chosen_ == index) return;
  chosen_ = index;
  plan_ = korvane::plan_of_segment(*analysis_, plan_.path, index);
  // A segment is the rule's kind of cut, and the choice says so.
  if (CutChoice1->currentIndex() != 0) {
    const QSignalBlocker quiet(CutChoice1);
    CutChoice1->setCurrentIndex(0);
  }
  N1->setEnabled(writable());
  showPlan();
  startPreview();
}

void TForm1::FormDropFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (!korvane::ui::is_folder(path)) files.push_back(path);
  }
  // Several recordings, or more while a queue runs, join the queue; its
  // recordings are written to the output folder a folder among them sets.
  if (files.size() > 1 || (!files.empty() && queueRunning())) {
    if (!busy()) {
      for (const std::string& path : paths) {
        if (korvane::ui::is_folder(path)) setOutFolder(with_trailing_slash(path));
      }
      if (out_folder_.empty()) setOutFolder(korvane::folder_of(files.front()));
    } else if (!queueRunning()) {
      return;
    }
    open_folder_ = korvane::folder_of(files.back());
    enqueue(files);
    return;
  }
  // Dropping a file enables the analyse command, so nothing is taken while a
  // command runs.
  if (busy()) return;
  for (const std::string& path : paths) {
    if (korvane::ui::is_folder(path)) {
      setOutFolder(with_trailing_slash(path));
    } else {
      setInput(path);
      open_folder_ = korvane::folder_of(path);
      // A folder chosen, dropped or remembered stays; the recording's own
      // folder stands in until there is one.
      if (out_folder_.empty()) setOutFolder(open_folder_);
      P1->setEnabled(true);
      N1->setEnabled(false);
    }
  }
}

void TForm1::ProgrammeChoice1Change(int index) {
  if (busy() || !analysis_ || index < 0 || size_t(index) >= analysis_->schedule_events.size()) return;
  event_choice_ = analysis_->schedule_events[size_t(index)].event_id;
  // A programme is the schedule's cut, and the choice says so.
  if (CutChoice1->currentIndex() != 1) CutChoice1->setCurrentIndex(1);
  P1Click();
}

void TForm1::openFromOutside(const std::vector<std::string>& paths) {
  FormDropFiles(paths);
  if (!input_path_.empty() && P1->isEnabled() && !busy()) P1Click();
}

void TForm1::FormDropFiles(const QStringList& paths) {
  std::vector<std::string> local;
  for (const QString& path : paths) local.push_back(local_path(path));
  FormDropFiles(local);
}

void TForm1::setInput(const std::string& path) {
  if (path != input_path_) event_choice_.reset();  // another recording's programmes are others
  input_path_ = path;
  Service1->reset();
  setCaption(L_filename, shown_path(path));
  L_hint->setVisible(path.empty());
}

void TForm1::setOutFolder(const std::string& folder) {
  out_folder_ = folder;
  setCaption(LB_OutFolder, shown_path(folder));
}

void TForm1::Open1Click() {
  if (busy()) return;
  const QString start = shown_path(open_folder_);
  std::vector<std::string> chosen;
  for (const QUrl& url : dialogs_->chooseFiles(this, tr("録画ファイルを開く"), start)) {
    std::string path = korvane::ui::local_path_of(url);
    if (!path.empty()) chosen.push_back(std::move(path));
  }
  // Several go into the queue, as when dropped.
  if (!chosen.empty()) FormDropFiles(chosen);
}

void TForm1::Button2Click() {
  // The browser opens in the output folder, else the input file's.
  const std::string start = out_folder_.empty() ? korvane::folder_of(input_path_) : out_folder_;
  const QString chosen = dialogs_->chooseFolder(this, tr("出力先フォルダを選ぶ"), shown_path(start));
  if (!chosen.isEmpty()) setOutFolder(with_trailing_slash(local_path(chosen)));
}

void TForm1::Button1Click() {
  // Every line of the log, each ended by a line break; an empty log gives an
  // empty text.
  QString text;
  if (!Memo1->document()->isEmpty()) {
    for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next()) {
      text += block.text() + '\n';
    }
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(text);
}

// The version is the project's (CMakeLists.txt), as korvane-cli --version and the package give it.
void TForm1::N2Click() { dialogs_->message(this, "korvane", "korvane\n\nver " KORVANE_VERSION); }

void TForm1::setCaption(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

std::vector<std::string> TForm1::droppedPaths(const QDropEvent* event) const {
  std::vector<std::string> paths;
  if (!event->mimeData()->hasUrls()) return paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    std::string path = korvane::ui::local_path_of(url);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

// While a queue runs, recordings dropped join it.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if ((!busy() || queueRunning()) && !droppedPaths(event).empty()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if ((!busy() || queueRunning()) && !droppedPaths(event).empty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = droppedPaths(event);
  if ((busy() && !queueRunning()) || paths.empty()) return;
  FormDropFiles(paths);
  event->acceptProposedAction();
}
