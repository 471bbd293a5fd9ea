// The window's commands on a large recording, timed, with the longest time
// the event loop went without running. Boxes are answered at once.
//   korvane-window-bench RECORDING SCAN_UNITS OUT_FOLDER
// prints
//   analyse <seconds> <longest stall ms> <startpos> <cpu seconds>
//   write <seconds> <longest stall ms> <clip bytes> <cpu seconds>
// (cpu: user and system time of the process over the command, which a busy
// machine disturbs less than the elapsed time)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>

#include <cstdio>
#include <memory>

#include "ts/trace.h"
#include "ui/Unit1.h"

namespace {

class AnswerAll : public korvane::ui::FormDialogs {
 public:
  void message(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "box: %s\n", qPrintable(text));
  }
  void notice(const QString&, const QString&) override {}
  QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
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
  void lap() { longest_ = std::max(longest_, clock_.nsecsElapsed()); clock_.restart(); }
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

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: korvane-window-bench RECORDING SCAN_UNITS OUT_FOLDER\n");
    return 2;
  }
  korvane::set_trace_sink(nullptr);  // as korvane-cli runs without --trace
  QTemporaryDir settings;
  TForm1 form(settings.filePath("korvane.ini"));
  form.setDialogs(std::make_unique<AnswerAll>());
  form.show();
  QApplication::processEvents();
  form.RBufferUD->setValue(QString(argv[2]).toInt());
  // A first analysis on the recording's first 8 MB loads what a fresh window
  // loads once (fonts, first paint of every view), so that the timed run
  // measures the analysis rather than the window's start-up.
  QTemporaryDir warm;
  {
    QFile in(QString::fromLocal8Bit(argv[1]));
    QFile head(warm.filePath("head.ts"));
    if (in.open(QIODevice::ReadOnly) && head.open(QIODevice::WriteOnly)) head.write(in.read(8 << 20));
  }
  form.FormDropFiles({warm.filePath("head.ts")});
  form.P1Click();
  form.FormDropFiles({QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath()});

  StallMeter meter;
  QElapsedTimer clock;
  meter.start();
  double cpu = cpu_seconds();
  clock.start();
  form.P1Click();
  double seconds = double(clock.nsecsElapsed()) / 1e9;
  cpu = cpu_seconds() - cpu;
  std::printf("analyse %.3f %.1f %u %.3f\n", seconds, meter.stop(), form.clipPlan().startpos, cpu);
  std::fflush(stdout);
  if (form.clipPlan().startpos == 0) return 1;

  form.FormDropFiles({QDir(QString::fromLocal8Bit(argv[3])).absolutePath()});
  meter.start();
  cpu = cpu_seconds();
  clock.start();
  form.N1Click();
  seconds = double(clock.nsecsElapsed()) / 1e9;
  cpu = cpu_seconds() - cpu;
  const double stall = meter.stop();
  const qint64 clip = QFileInfo(QString::fromStdString(form.lastOutputPath())).size();
  std::printf("write %.3f %.1f %lld %.3f\n", seconds, stall, static_cast<long long>(clip), cpu);
  QFile::remove(QString::fromStdString(form.lastOutputPath()));
  return 0;
}
