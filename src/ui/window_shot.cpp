// Draws docs/window.png: opens the window on the current display, takes the
// recording named on the command line as if dropped, runs the analysis with
// its closing box answered, and once it has ended saves what the screen shows
// of the window.
//   korvane-window-shot RECORDING.ts OUT.png [--detail]
// --detail draws it with 表示 > 詳細 on: the whole panel, lists included.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "preview/library_log.h"
#include "ui/Unit1.h"
#include "ui/entry.h"

namespace {

class AnswerAll : public korvane::ui::FormDialogs {
 public:
  void message(QWidget*, const QString& caption, const QString& text) override { print(caption, text); }
  void notice(const QString& caption, const QString& text) override { print(caption, text); }
  bool question(QWidget*, const QString&, const QString&) override { return false; }
  QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  QUrl chooseFile(QWidget*, const QString&, const QString&) override { return {}; }

 private:
  static void print(const QString& caption, const QString& text) {
    std::printf("[%s] %s\n", qPrintable(caption), qPrintable(text));
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool detail = argc == 4 && QString(argv[3]) == "--detail";
  if (argc != 3 && !detail) {
    std::fprintf(stderr, "usage: korvane-window-shot RECORDING.ts OUT.png [--detail]\n");
    return 2;
  }
  korvane::ui::set_window_trace(false);  // as the window runs without --trace
  korvane::preview::quiet_library_log();
  const QString ini = QDir::temp().filePath("korvane-window-shot.ini");
  QFile::remove(ini);
  auto form = std::make_unique<TForm1>(ini);
  form->setDialogs(std::make_unique<AnswerAll>());
  form->show();
  if (detail) form->Detail1->trigger();
  form->FormDropFiles(QStringList{QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]))});
  int status = 1;
  auto grab = [&] {
    const QRect frame = form->frameGeometry();
    const QPixmap shot = form->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    status = shot.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    std::printf("window %dx%d at %d,%d\n", frame.width(), frame.height(), frame.x(), frame.y());
    QApplication::quit();
  };
  // Half a second after the analysis has ended, every view has painted.
  QObject::connect(form.get(), &TForm1::commandFinished, [&] { QTimer::singleShot(500, grab); });
  form->P1Click();
  QApplication::exec();
  form.reset();
  QFile::remove(ini);
  return status;
}
