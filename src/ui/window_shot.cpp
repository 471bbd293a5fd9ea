// Draws docs/window.png: opens the window on the current display, takes the
// recording named on the command line as if dropped, runs the analysis with
// its closing box answered, and once it has ended saves what the screen shows
// of the window.
//   korvane-window-shot RECORDING.ts OUT.png [--detail] [--schedule] [--maximised] [--queue] [--view-menu]
// --detail draws it with 表示 > 詳細 on: the whole panel, lists included.
// --maximised draws it filling the screen.
// --queue drops three copies of the recording at once and draws the window
// once the queue has written them (into a scratch folder).
// --schedule analyses with the cut by 番組情報 (the broadcast's schedule).
// --view-menu draws it with the 表示 menu open over it.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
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
  QList<QUrl> chooseFiles(QWidget*, const QString&, const QString&) override { return {}; }

 private:
  static void print(const QString& caption, const QString& text) {
    std::printf("[%s] %s\n", qPrintable(caption), qPrintable(text));
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  bool detail = false;
  bool schedule = false;
  bool maximised = false;
  bool queue = false;
  bool view_menu = false;
  bool known = argc >= 3;
  for (int i = 3; i < argc; ++i) {
    const QString flag(argv[i]);
    detail = detail || flag == "--detail";
    schedule = schedule || flag == "--schedule";
    maximised = maximised || flag == "--maximised";
    queue = queue || flag == "--queue";
    view_menu = view_menu || flag == "--view-menu";
    known = known && (flag == "--detail" || flag == "--schedule" || flag == "--maximised" || flag == "--queue" ||
                      flag == "--view-menu");
  }
  if (!known) {
    std::fprintf(stderr,
                 "usage: korvane-window-shot RECORDING.ts OUT.png [--detail] [--schedule] [--maximised] [--queue] "
                 "[--view-menu]\n");
    return 2;
  }
  korvane::ui::set_window_trace(false);  // as the window runs without --trace
  korvane::preview::quiet_library_log();
  const QString ini = QDir::temp().filePath("korvane-window-shot.ini");
  QFile::remove(ini);
  auto form = std::make_unique<TForm1>(ini);
  form->setDialogs(std::make_unique<AnswerAll>());
  if (maximised) {
    form->showMaximized();
  } else {
    form->show();
  }
  if (detail) form->Detail1->trigger();
  if (schedule) form->CutChoice1->setCurrentIndex(1);
  const QString recording = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir scratch;
  int status = 1;
  auto grab_now = [&] {
    const QRect frame = form->frameGeometry();
    const QPixmap shot = form->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    status = shot.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    std::printf("window %dx%d at %d,%d\n", frame.width(), frame.height(), frame.x(), frame.y());
    QApplication::quit();
  };
  // The menu is a window of its own over the form: opened, then drawn a moment later.
  auto grab = [&] {
    if (!view_menu) return grab_now();
    const QRect item = form->MainMenu1->actionGeometry(form->View1->menuAction());
    form->View1->popup(form->MainMenu1->mapToGlobal(item.bottomLeft()));
    QTimer::singleShot(500, grab_now);
  };
  // Half a second after the analysis has ended, every view has painted.
  // Four pictures take longer to decode than two.
  if (queue) {
    QStringList dropped{scratch.path()};
    for (const char* name : {"monday.ts", "tuesday.ts", "wednesday.ts"}) {
      QFile::copy(recording, scratch.filePath(name));
      dropped << scratch.filePath(name);
    }
    QObject::connect(form.get(), &TForm1::queueFinished, [&] { QTimer::singleShot(500, grab); });
    form->FormDropFiles(dropped);
  } else {
    form->FormDropFiles(QStringList{recording});
    QObject::connect(form.get(), &TForm1::commandFinished, [&] { QTimer::singleShot(schedule ? 3000 : 500, grab); });
    form->P1Click();
  }
  QApplication::exec();
  form.reset();
  QFile::remove(ini);
  return status;
}
