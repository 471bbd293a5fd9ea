// The window's listener: a command's reports from its own thread become one
// wake of the window, and the window takes the latest of everything.
#include <QTest>
#include <atomic>
#include <thread>

#include "suites.h"
#include "ui/window_listener.h"

using korvane::CopyProgress;
using korvane::StreamRow;
using korvane::ui::ProgressUpdate;
using korvane::ui::WindowListener;

namespace {

class WindowListenerTest : public QObject {
  Q_OBJECT

 private slots:
  void wakesOnceUntilTaken() {
    std::atomic<int> wakes = 0;
    WindowListener listener([&wakes] { ++wakes; });
    // A scan's worth of reports from the command's thread.
    std::thread command([&listener] {
      listener.stage("TS基本情報収集");
      for (int percent = 0; percent <= 100; ++percent) listener.gauge(percent);
      listener.streams({StreamRow{0x02, 0x0100, {}, false}});
      listener.streams({StreamRow{0x02, 0x0100, "MPEG2 720x480", true}});
      const CopyProgress progress{1000, 2500, 0};
      listener.copied(&progress);
      listener.stage("ストリーム解析");
    });
    command.join();
    QCOMPARE(wakes.load(), 1);

    const ProgressUpdate update = listener.take();
    QCOMPARE(update.stages, (std::vector<std::string>{"TS基本情報収集", "ストリーム解析"}));
    QCOMPARE(update.gauge, std::optional<int>(100));
    QCOMPARE(update.status, std::optional<std::string>("経過 0m01s"));
    QVERIFY(update.streams.has_value());
    QCOMPARE(update.streams->size(), size_t(1));
    QCOMPARE(update.streams->front().description, "MPEG2 720x480");
    QVERIFY(update.streams->front().checked);

    // Taken, it holds nothing; the next report wakes the window again.
    const ProgressUpdate empty = listener.take();
    QVERIFY(empty.stages.empty() && !empty.gauge && !empty.status && !empty.streams);
    listener.gauge(0);
    QCOMPARE(wakes.load(), 2);
    QCOMPARE(listener.take().gauge, std::optional<int>(0));
  }
};

}  // namespace

std::unique_ptr<QObject> make_window_listener_test() { return std::make_unique<WindowListenerTest>(); }

#include "window_listener_test.moc"
