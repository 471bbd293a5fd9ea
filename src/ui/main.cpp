// korvane: the window program. Paths given on the command line are taken as
// if they had been dropped on the window.
#include <QDir>
#include <memory>

#include "ts/trace.h"
#include "ui/Unit1.h"
#include "ui/entry.h"

int main(int argc, char** argv) {
  using namespace korvane::ui;
  KorvaneApplication app(argc, argv, show_exception);
  QApplication::setApplicationName("korvane");
  QApplication::setDesktopFileName("korvane");
  korvane::set_trace_sink(stdout);  // diagnostic trace lines; the window never shows them

  return guarded_run(
      [&] {
        auto form = std::make_unique<TForm1>();
        Form1 = form.get();
        Form1->show();
        QStringList arguments;
        for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        Form1->FormDropFiles(paths_from_arguments(arguments, QDir::currentPath()));
        QApplication::exec();
        form.reset();  // runs FormDestroy, which writes the settings
        Form1 = nullptr;
        return 0;
      },
      show_exception);
}
