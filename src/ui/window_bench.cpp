// The window's commands on a large recording, timed, with the longest time
// the event loop went without running. Boxes are answered at once; the trace
// is set as the window sets it without --trace.
//   korvane-window-bench RECORDING SCAN_UNITS OUT_FOLDER
// prints
//   analyse <seconds> <longest stall ms> <startpos> <cpu seconds> <busiest event ms>
//   write <seconds> <longest stall ms> <clip bytes> <cpu seconds> <busiest event ms>
// seconds: from the menu command to the window's end of it, boxes included.
// cpu: user and system time of the process over the command, which a busy
// machine disturbs less than the elapsed time.
// busiest event: the most processor time the window's thread spent on one
// event, the window's own share of a stall; on a machine shared with other
// work a stall can be much longer while the thread waits for a processor.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

#include "preview/library_log.h"
#include "ui/Unit1.h"
#include "ui/entry.h"

namespace {

// Times every event the window's thread handles by that thread's processor
// clock, which stands still while the thread waits for a processor.
class EventClockApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    const qint64 start = thread_cpu_ns();
    const bool handled = QApplication::notify(receiver, event);
    const qint64 spent = thread_cpu_ns() - start;
    // Boxes are answered at once here, so no event runs a loop of its own
    // whose events it would count twice.
    busiest_ns_ = std::max(busiest_ns_, spent);
    return handled;
  }
  // The longest since the last call, in milliseconds.
  double takeBusiest() { return double(std::exchange(busiest_ns_, 0)) / 1e6; }

 private:
  static qint64 thread_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }
  qint64 busiest_ns_ = 0;
};

class AnswerAll : public korvane::ui::FormDialogs {
 public:
  void message(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "box: %s\n", qPrintable(text));
  }
  void notice(const QString&, const QString&) override {}
  bool question(QWidget*, const QString&, const QString&) override { return false; }
  QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  QList<QUrl> chooseFiles(QWidget*, const QString&, const QString&) override { return {}; }
};

// A timer due every millisecond: it fires only when the event loop runs, so
// the longest time between two firings is the longest stall.
class StallMeter {
 public:
  StallMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { lap(); });
  }
  void start() {
    longest_ = 0;
    clock_.start();
    timer_.start();
  }
  double stop() {
    lap();
    timer_.stop();
    return double(longest_) / 1e6;
  }

 private:
  void lap() {
    longest_ = std::max(longest_, clock_.nsecsElapsed());
    clock_.restart();
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Run {
  double seconds;
  double stall_ms;
  double cpu;
  double busiest_ms;
};

// Starts a command as its menu item does and runs the event loop until the
// window has ended it.
Run run_command(EventClockApplication& app, TForm1& form, void (TForm1::*command)(), StallMeter& meter) {
  QEventLoop loop;
  QObject::connect(&form, &TForm1::commandFinished, &loop, &QEventLoop::quit);
  QElapsedTimer clock;
  meter.start();
  app.takeBusiest();
  const double cpu = cpu_seconds();
  clock.start();
  (form.*command)();
  loop.exec();
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  return {seconds, meter.stop(), cpu_seconds() - cpu, app.takeBusiest()};
}

}  // namespace

int main(int argc, char** argv) {
  EventClockApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: korvane-window-bench RECORDING SCAN_UNITS OUT_FOLDER\n");
    return 2;
  }
  korvane::ui::set_window_trace(false);  // what main() sets without --trace
  korvane::preview::quiet_library_log();
  QTemporaryDir settings;
  TForm1 form(settings.filePath("korvane.ini"));
  form.setDialogs(std::make_unique<AnswerAll>());
  form.show();
  QApplication::processEvents();
  form.RBufferUD->setValue(QString(argv[2]).toInt());
  StallMeter meter;

  // A first analysis on the recording's first 8 MB loads what a fresh window
  // loads once (fonts, first paint of every view), so that the timed run
  // measures the analysis rather than the window's start-up.
  QTemporaryDir warm;
  {
    QFile in(QString::fromLocal8Bit(argv[1]));
    QFile head(warm.filePath("head.ts"));
    if (in.open(QIODevice::ReadOnly) && head.open(QIODevice::WriteOnly)) head.write(in.read(8 << 20));
  }
  form.FormDropFiles(QStringList{warm.filePath("head.ts")});
  run_command(app, form, &TForm1::P1Click, meter);
  form.FormDropFiles(QStringList{QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath()});

  const Run analysed = run_command(app, form, &TForm1::P1Click, meter);
  std::printf("analyse %.3f %.1f %llu %.3f %.1f\n", analysed.seconds, analysed.stall_ms,
              static_cast<unsigned long long>(form.clipPlan().startpos), analysed.cpu, analysed.busiest_ms);
  std::fflush(stdout);
  if (form.clipPlan().startpos == 0) return 1;

  form.FormDropFiles(QStringList{QDir(QString::fromLocal8Bit(argv[3])).absolutePath()});
  const Run written = run_command(app, form, &TForm1::N1Click, meter);
  const qint64 clip = QFileInfo(QString::fromStdString(form.lastOutputPath())).size();
  std::printf("write %.3f %.1f %lld %.3f %.1f\n", written.seconds, written.stall_ms, static_cast<long long>(clip),
              written.cpu, written.busiest_ms);
  QFile::remove(QString::fromStdString(form.lastOutputPath()));
  return form.lastOutputPath().empty() ? 1 : 0;
}
