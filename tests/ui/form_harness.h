// What the window tests share: boxes answered by the test, a form on a
// scratch settings file, and real recordings made with ffmpeg.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/Unit1.h"
#include "ui/form_dialogs.h"

class QTableWidget;

namespace korvane::ui::testing {

// One box the form asked for.
struct Box {
  enum Kind { Message, Notice } kind;
  QWidget* owner;
  QString caption;
  QString text;
};

// The test's side of the form's boxes: every box is recorded and answered at
// once; `during_box` runs inside a box, while the command that asked waits.
struct DialogScript {
  std::vector<Box> boxes;
  std::function<void(const Box&)> during_box;
  QString folder_answer;  // what the folder browser returns
  QString browser_title;
  QString browser_start;
  int browser_calls = 0;
};

class ScriptedDialogs : public FormDialogs {
 public:
  explicit ScriptedDialogs(DialogScript& script) : script_(script) {}
  void message(QWidget* owner, const QString& caption, const QString& text) override;
  void notice(const QString& caption, const QString& text) override;
  QString chooseFolder(QWidget* owner, const QString& title, const QString& start) override;

 private:
  void record(const Box& box);
  DialogScript& script_;
};

// A form whose settings live in `ini_path` and whose boxes go to `script`.
std::unique_ptr<TForm1> make_form(const QString& ini_path, DialogScript& script);

// The texts of a list view, row by row.
std::vector<QStringList> rows_of(const QTableWidget* view);
// The lines of a memo.
QStringList lines_of(const class QPlainTextEdit* memo);

QByteArray read_all(const QString& path);
void write_all(const QString& path, const QByteArray& bytes);

// A recording as a tuner would leave it: a 720x480 MPEG-2 part with stereo
// AAC, then, byte for byte behind it, a 1440x1080 part with 5.1 AAC.
struct Recording {
  QString path;
  qint64 first_part_size = 0;
};
// Made with ffmpeg in `folder`; nullopt (with the reason in `why`) when
// ffmpeg is missing or fails.
std::optional<Recording> make_two_part_recording(const QString& folder, QString* why);

// The 13-bit PID of the 188-byte packet at `pos`, -1 when there is none.
int pid_at(const QByteArray& file, qint64 pos);
bool payload_starts_at(const QByteArray& file, qint64 pos);

}  // namespace korvane::ui::testing
