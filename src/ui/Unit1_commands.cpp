// TForm1's commands: analyse, write, drops, the folder browser, the copy
// button and the version box.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBlock>
#include <QTimer>
#include <chrono>

#include "analysis/analyse.h"
#include "ui/Unit1.h"
#include "ui/list_views.h"
#include "writer/write_clip.h"

namespace {

// Everything up to and including the last '/'.
QString folder_of(const QString& path) { return path.left(path.lastIndexOf('/') + 1); }

QString with_trailing_slash(const QString& folder) { return folder.endsWith('/') ? folder : folder + '/'; }

std::string local_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

uint32_t tick_ms() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// While a command runs: it alone may run, both menu commands are off, and the
// message queue runs at most once per gate period. On the way out the window
// closes if the user asked it to meanwhile.
class TForm1::Command {
 public:
  explicit Command(TForm1& form) : form_(form) {
    form_.busy_ = true;
    form_.P1->setEnabled(false);
    form_.N1->setEnabled(false);
    form_.gate_.start();
  }
  ~Command() {
    form_.gate_.stop();
    form_.showGauge();
    form_.busy_ = false;
    if (form_.close_pending_) QTimer::singleShot(0, &form_, &QWidget::close);
  }
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

 private:
  TForm1& form_;
};

void TForm1::P1Click() {
  if (busy_) return;  // a second command never starts inside a running one
  Command command(*this);
  plan_ = korvane::ClipPlan{};
  Memo1->clear();
  mmresult->clear();
  for (QTableWidget* view : {LV_TS_Property, LV_pid, LV_Video, LV_Audio, LV_Merge, LV_contents}) view->setRowCount(0);
  plan_.path = local_path(L_filename->text());

  const korvane::AnalyseResult result =
      korvane::analyse_clip(plan_, static_cast<uint32_t>(RBufferUD->value()), *this);

  // Written whatever the result: a failed analysis shows two zero positions.
  for (const std::string& line : korvane::mmresult_lines(plan_)) {
    mmresult->appendPlainText(QString::fromStdString(line));
  }
  P1->setEnabled(true);
  N1->setEnabled(!result.no_video);
}

void TForm1::N1Click() {
  if (busy_) return;
  Command command(*this);
  Memo1->clear();
  korvane::WriteOptions options;
  options.out_folder = local_path(LB_OutFolder->text());
  const int rows = LV_contents->rowCount();
  options.segment_caption = rows > 0 ? korvane::ui::list_cell(LV_contents, rows - 1, 0).toStdString() : std::string();
  options.no_head = NoHead->isChecked();
  options.tick = tick_ms;
  last_output_.clear();
  korvane::write_clip(plan_, options, *this, &last_output_);
  P1->setEnabled(true);
  N1->setEnabled(true);
}

void TForm1::FormDropFiles(const QStringList& paths) {
  // Dropping a file enables the analyse command, so nothing is taken while a
  // command runs.
  if (busy_) return;
  for (const QString& path : paths) {
    if (QFileInfo(path).isDir()) {
      setCaption(LB_OutFolder, with_trailing_slash(path));
    } else {
      setCaption(L_filename, path);
      setCaption(LB_OutFolder, folder_of(path));
      P1->setEnabled(true);
      N1->setEnabled(false);
    }
  }
}

void TForm1::Button2Click() {
  // The browser opens in the input file's folder when there is one.
  const QString start = L_filename->text().isEmpty() ? QString() : folder_of(L_filename->text());
  const QString chosen = dialogs_->chooseFolder(this, "タイトル", start);
  if (!chosen.isEmpty()) setCaption(LB_OutFolder, with_trailing_slash(chosen));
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

void TForm1::N2Click() { dialogs_->message(this, "korvane", "korvane\n\nver 0.20"); }

void TForm1::setCaption(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

QStringList TForm1::droppedPaths(const QDropEvent* event) const {
  QStringList paths;
  if (!event->mimeData()->hasUrls()) return paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!busy_ && !droppedPaths(event).isEmpty()) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (!busy_ && !droppedPaths(event).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QStringList paths = droppedPaths(event);
  if (busy_ || paths.isEmpty()) return;
  FormDropFiles(paths);
  event->acceptProposedAction();
}
