// korvane: the window program. Paths given on the command line are taken as
// if they had been dropped on the window; --trace sends the engine's trace
// lines to standard output.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "preview/library_log.h"
#include "ui/Unit1.h"
#include "ui/entry.h"
#include "ui/form_settings.h"
#include "ui/languages.h"

int main(int argc, char** argv) {
  using namespace korvane::ui;
  // --help and --version answer on the terminal, with no display needed.
  if (const WindowArguments asked = window_arguments(argc, argv); asked.help || asked.version) {
    QCoreApplication terminal(argc, argv);
    WindowLanguage language;
    language.apply(language_for(read_settings(default_ini_path()).language));
    const QString text = asked.help ? window_usage() : window_version();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
  }
  KorvaneApplication app(argc, argv, show_exception);
  QApplication::setApplicationName("korvane");
  // The desktop entry is installed under the application's id.
  QApplication::setDesktopFileName(KORVANE_APP_ID);
  // Qt has taken its own options out of argv by now.
  const WindowArguments arguments = window_arguments(argc, argv);
  set_window_trace(arguments.trace);
  // The preview says what went wrong in its own words, in the window.
  korvane::preview::quiet_library_log();

  return guarded_run(
      [&] {
        auto form = std::make_unique<TForm1>();
        Form1 = form.get();
        Form1->show();
        std::error_code error;
        const std::string working_dir = std::filesystem::current_path(error).native();
        Form1->openFromOutside(paths_from_arguments(arguments.files, working_dir));
        QApplication::exec();
        form.reset();  // stops a running command, then FormDestroy writes the settings
        Form1 = nullptr;
        return 0;
      },
      show_exception);
}
