/*
 * Drives the main window without a person at it and builds the recordings the suites feed it.
 * Dialogs are answered from a DialogScript, which also records what was asked; commands are
 * started through the form's own actions and awaited by their finishing signal. ChunkGate can hold
 * a running command at a known point so that a test can act in the middle of it. The rest reads
 * back what the views show and makes transport streams, either with ffmpeg or packet by packet.
 */
#include "form_harness.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>

#include "analysis/scan_fixtures.h"
#include "fixtures/pes_builder.h"
#include "fixtures/ts_builder.h"
#include "ui/list_views.h"

namespace korvane::ui::testing {

void ScriptedDialogs::record(const Box& box) {
  // Stored before the hook runs, so during_box finds its own box as the last in the list. The
  // dialog call returns only after the hook, as a modal box would.
  script_.boxes.push_back(box);
  if (script_.during_box) script_.during_box(box);
}

void ScriptedDialogs::message(QWidget* owner, const QString& caption, const QString& text) {
  record({Box::Message, owner, caption, text});
}

void ScriptedDialogs::notice(const QString& caption, const QString& text) {
  record({Box::Notice, nullptr, caption, text});
}

bool ScriptedDialogs::question(QWidget* owner, const QString& caption, const QString& text) {
  record({Box::Question, owner, caption, text});
  // Read after the hook has run, so during_box may still choose the answer.
  return script_.question_answer;
}

QString ScriptedDialogs::chooseFolder(QWidget*, const QString& title, const QString& start) {
  ++script_.browser_calls;
  script_.browser_title = title;
  script_.browser_start = start;
  return script_.folder_answer;
}

QList<QUrl> ScriptedDialogs::chooseFiles(QWidget*, const QString&, const QString& start) {
  ++script_.file_calls;
  script_.file_start = start;
  return script_.file_answer;
}

// The script is used by reference through the dialogs, so it must outlive the form. The scripted
// dialogs are in place before the caller can trigger anything.
std::unique_ptr<TForm1> make_form(const QString& ini_path, DialogScript& script) {
  auto form = std::make_unique<TForm1>(ini_path);
  form->setDialogs(std::make_unique<ScriptedDialogs>(script));
  return form;
}

namespace {
constexpr int kCommandTimeoutMs = 120000;
}

bool run_command(TForm1& form, const std::function<void()>& start) {
  // The spy must exist before the start, or a command that ends quickly would go unseen. wait()
  // looks only for a further signal, hence the check for one already caught.
  QSignalSpy finished(&form, &TForm1::commandFinished);
  start();
  // The end may already have come inside `start` (a box that waited for it).
  return !finished.isEmpty() || finished.wait(kCommandTimeoutMs);
}

bool run_analyse(TForm1& form) {
  // A disabled action ignores trigger(), so calling this without a recording waits out the whole
  // timeout and returns false.
  return run_command(form, [&form] { form.P1->trigger(); });
}

bool run_write(TForm1& form) {
  return run_command(form, [&form] { form.N1->trigger(); });
}

// The state is shared because the function from tick() is handed on and may outlive the gate.
ChunkGate::ChunkGate() : state_(std::make_shared<State>()) {}

std::function<uint32_t()> ChunkGate::tick() const {
  return [state = state_] {
    std::unique_lock lock(state->mutex);
    const int read = ++state->reads;
    // The first read returns 1000 without stopping. The second sets held and waits for release(),
    // then returns 2000; later reads pass straight through with 3000 and so on, whatever the real
    // time.
    if (read == 2) {  // the first read after a chunk
      state->held = true;
      // Waiting gives up the mutex, so waitHeld() and release() can take it meanwhile. If
      // release() came first, the condition already holds and nothing waits.
      state->released_cv.wait(lock, [&state] { return state->released; });
    }
    return uint32_t(read) * 1000;
  };
}

bool ChunkGate::waitHeld() const {
  // qWaitFor keeps handling events between its checks, so the form stays alive while the other
  // thread gets to the gate.
  return QTest::qWaitFor(
      [this] {
        const std::lock_guard lock(state_->mutex);
        return state_->held;
      },
      kCommandTimeoutMs);
}

void ChunkGate::release() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->released = true;
  }
  // Notified after the lock is gone, so the woken thread does not run straight into a held mutex.
  state_->released_cv.notify_all();
}

bool drop_urls(TForm1& form, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  // Qt delivers a drop to the widget that accepted the drag's entry.
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  enter.setAccepted(false);
  QCoreApplication::sendEvent(&form, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  drop.setAccepted(false);
  QCoreApplication::sendEvent(&form, &drop);
  return drop.isAccepted();
}

std::vector<QStringList> rows_of(const QAbstractItemView* view) {
  const QAbstractItemModel* model = view->model();
  std::vector<QStringList> rows;
  for (int r = 0; r < model->rowCount(); ++r) {
    QStringList row;
    for (int c = 0; c < model->columnCount(); ++c) row << model->index(r, c).data().toString();
    rows.push_back(row);
  }
  return rows;
}

QColor cell_background(QTableWidget* view, int row) {
  const QImage image = view->viewport()->grab().toImage();
  // The rectangle is in viewport coordinates, so the viewport is grabbed rather than the whole
  // table, whose headers would shift it. The row needs an item in column 0.
  const QRect cell = view->visualItemRect(view->item(row, 0));
  // Near the right end of the cell, clear of its text.
  return image.pixelColor(cell.right() - 4, cell.center().y());
}

QStringList lines_of(const QPlainTextEdit* memo) {
  QStringList lines;
  // An empty document still has one block, which would otherwise be returned as one empty line.
  if (memo->document()->isEmpty()) return lines;
  for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) lines << block.text();
  return lines;
}

QByteArray read_all(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

namespace {

bool run_ffmpeg(const QString& ffmpeg, const QString& size, int channels, const QString& out, QString* why) {
  QProcess process;
  // Makes one second of test picture and tone. -nostdin keeps ffmpeg from waiting for keys and -y
  // lets it overwrite an earlier part. With -g 15 at about 30 pictures a second, a full picture
  // comes at least every half second.
  process.start(ffmpeg, {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         QString("testsrc=size=%1:rate=30000/1001").arg(size), "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=48000", "-t", "1", "-ac", QString::number(channels), "-c:v",
                         "mpeg2video", "-g", "15", "-c:a", "aac", "-f", "mpegts", out});
  if (!process.waitForFinished(120000) || process.exitCode() != 0) {
    *why = "ffmpeg failed: " + QString::fromLocal8Bit(process.readAllStandardError());
    return false;
  }
  return true;
}

}  // namespace

std::optional<Recording> make_two_part_recording(const QString& folder, QString* why) {
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  if (ffmpeg.isEmpty()) {
    *why = "ffmpeg is not installed (scripts/setup-deps.sh installs it)";
    return std::nullopt;
  }
  const QDir dir(folder);
  const QString first = dir.filePath("part1.ts");
  const QString second = dir.filePath("part2.ts");
  if (!run_ffmpeg(ffmpeg, "720x480", 2, first, why) || !run_ffmpeg(ffmpeg, "1440x1080", 6, second, why)) {
    return std::nullopt;
  }
  const QByteArray head = read_all(first);
  // The second value is the byte position where the second part begins. Transport stream packets
  // have a fixed length, so the joined file stays in step across the seam.
  Recording recording{dir.filePath("rec.ts"), head.size()};
  write_all(recording.path, head + read_all(second));
  return recording;
}

// Lays out three segments: 720x480, then 1440x1080 with the audio changed from 2 to 6, then
// 1440x1080 with it back at 2, so the last two differ in sound alone. Times count 90000 to the
// second: at_tenths(5) decodes at 1000 + 5 * 9000 = 46000 and shows at 1000 + 7 * 9000 = 64000.
QByteArray ThreeLayouts::bytes() {
  namespace kt = korvane::testing;
  // Decoded at `tenths` tenths of a second and shown 200 ms later, as a
  // reordered picture is: the clock runs on the DTS.
  auto at_tenths = [](uint64_t tenths) { return korvane::fixtures::PesTimes{1000 + (tenths + 2) * 9000, 1000 + tenths * 9000}; };
  korvane::fixtures::PacketPlan plan;
  plan.at(0, kt::pat_packet()).at(kPmtPacket, kt::standard_pmt());
  plan.at(10, kt::aac_packet(kt::kAudioPid, 2));
  plan.at(kFirstVideo[0], kt::mpeg2_packet(kt::kVideoPid, 720, 480, at_tenths(0)));
  plan.at(30, kt::picture_packet(kt::kVideoPid, at_tenths(5)));
  plan.at(35, kt::aac_packet(kt::kAudioPid, 6));
  plan.at(kFirstVideo[1], kt::mpeg2_packet(kt::kVideoPid, 1440, 1080, at_tenths(10)));
  plan.at(50, kt::picture_packet(kt::kVideoPid, at_tenths(15)));
  plan.at(55, kt::aac_packet(kt::kAudioPid, 2));
  plan.at(kFirstVideo[2], kt::mpeg2_packet(kt::kVideoPid, 1440, 1080, at_tenths(20)));
  plan.at(70, kt::picture_packet(kt::kVideoPid, at_tenths(25)));
  const korvane::fixtures::Bytes bytes = plan.build(kPackets);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray null_packets(int count) {
  const korvane::fixtures::Bytes packet = korvane::fixtures::null_packet();
  QByteArray bytes;
  bytes.reserve(qsizetype(packet.size()) * count);
  for (int i = 0; i < count; ++i) bytes.append(reinterpret_cast<const char*>(packet.data()), qsizetype(packet.size()));
  return bytes;
}

int pid_at(const QByteArray& file, qint64 pos) {
  // A whole 188-byte packet must fit, which also keeps the two reads below inside the file. A
  // place without the sync byte 0x47 gives -1, which no real PID can be.
  if (pos < 0 || pos + 188 > file.size() || uint8_t(file[pos]) != 0x47) return -1;
  // The PID has 13 bits, the low five of the second byte and all of the third: bytes 0x41 0x00
  // give 0x100, or 256.
  return ((uint8_t(file[pos + 1]) & 0x1F) << 8) | uint8_t(file[pos + 2]);
}

bool payload_starts_at(const QByteArray& file, qint64 pos) {
  // Calling pid_at first guards the index. Bit 0x40 marks a packet where a new payload unit
  // starts, so a second byte of 0x41 counts and 0x01 does not.
  return pid_at(file, pos) >= 0 && (uint8_t(file[pos + 1]) & 0x40) != 0;
}

}  // namespace korvane::ui::testing
