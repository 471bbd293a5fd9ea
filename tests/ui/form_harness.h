// What the window tests share: boxes answered by the test, a form on a
// scratch settings file, commands run to their end, a hold on the writer
// between chunks, and real recordings made with ffmpeg.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ui/Unit1.h"
#include "ui/form_dialogs.h"

class QAbstractItemView;
class QTableWidget;

namespace korvane::ui::testing {

// One box the form asked for.
struct Box {
  enum Kind { Message, Notice, Question } kind;
  QWidget* owner;
  QString caption;
  QString text;
};

// The test's side of the form's boxes: every box is recorded and answered at
// once; `during_box` runs inside a box, before it is answered.
struct DialogScript {
  std::vector<Box> boxes;
  std::function<void(const Box&)> during_box;
  bool question_answer = false;  // Yes when true
  QString folder_answer;         // what the folder browser returns
  QString browser_title;
  QString browser_start;
  int browser_calls = 0;
  QList<QUrl> file_answer;  // what the file chooser returns
  QString file_start;
  int file_calls = 0;
};

class ScriptedDialogs : public FormDialogs {
 public:
  explicit ScriptedDialogs(DialogScript& script) : script_(script) {}
  void message(QWidget* owner, const QString& caption, const QString& text) override;
  void notice(const QString& caption, const QString& text) override;
  bool question(QWidget* owner, const QString& caption, const QString& text) override;
  QString chooseFolder(QWidget* owner, const QString& title, const QString& start) override;
  QList<QUrl> chooseFiles(QWidget* owner, const QString& title, const QString& start) override;

 private:
  void record(const Box& box);
  DialogScript& script_;
};

// A form whose settings live in `ini_path` and whose boxes go to `script`.
std::unique_ptr<TForm1> make_form(const QString& ini_path, DialogScript& script);

// Runs `start` (which begins a command, or not) and waits until the form
// reports a command's end; false when none ended within two minutes.
[[nodiscard]] bool run_command(TForm1& form, const std::function<void()>& start);
// P1Click / N1Click through their menu items, run to the end.
[[nodiscard]] bool run_analyse(TForm1& form);
[[nodiscard]] bool run_write(TForm1& form);

// The writer's clock for TForm1::setWriteTick that holds the copy after its
// first chunk until released: the writer reads its clock as the copy starts
// and after every chunk, on the command's thread.
class ChunkGate {
 public:
  ChunkGate();
  ~ChunkGate() { release(); }  // a test that fails while the copy is held must not leave it hanging
  ChunkGate(const ChunkGate&) = delete;
  ChunkGate& operator=(const ChunkGate&) = delete;
  std::function<uint32_t()> tick() const;
  // Waits (running the event loop) until the copy is held; false after two
  // minutes.
  [[nodiscard]] bool waitHeld() const;
  void release();

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable released_cv;
    int reads = 0;
    bool held = false;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};

// A drop of `urls` as a file manager sends it; true when the form took it.
bool drop_urls(TForm1& form, const QList<QUrl>& urls);

// The texts of a list view, row by row.
std::vector<QStringList> rows_of(const QAbstractItemView* view);
// The background drawn in row `row` of a list view, away from its text.
QColor cell_background(QTableWidget* view, int row);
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

// A recording built packet by packet with three layouts, each a second
// long on its video clock: 720x480 stereo, 1440x1080 5.1, 1440x1080 stereo.
// Each layout has a video record at its start and a PES start with a
// picture half a second later; the PMT is packet 1, the file 120 packets.
struct ThreeLayouts {
  static constexpr int kFirstVideo[3] = {20, 40, 60};  // packet index of each layout's first video record
  static constexpr int kPmtPacket = 1;
  static constexpr int kPackets = 120;
  static QByteArray bytes();
};

// `count` null packets, to lengthen a recording past its last event: the
// copy from the start then takes several chunks of 100000 packets.
QByteArray null_packets(int count);

// The 13-bit PID of the 188-byte packet at `pos`, -1 when there is none.
int pid_at(const QByteArray& file, qint64 pos);
bool payload_starts_at(const QByteArray& file, qint64 pos);

}  // namespace korvane::ui::testing
