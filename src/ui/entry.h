// The program's entry: the application object that shows what an event
// handler throws, the guard around the whole run, and the command line.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace korvane::ui {

// Shows an exception's text the way the application shows every exception.
using ExceptionDisplay = std::function<void(const QString& text)>;

// A QApplication whose event delivery shows an exception thrown by a handler
// and carries on, instead of letting it tear through Qt's event loop.
class KorvaneApplication : public QApplication {
 public:
  KorvaneApplication(int& argc, char** argv, ExceptionDisplay display);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  ExceptionDisplay display_;
};

// Runs `body`; an exception that escapes it is shown (std::exception with its
// text, anything else with an empty text) and the run still ends with 0.
int guarded_run(const std::function<int()>& body, const ExceptionDisplay& display);

// The message box that shows an exception.
void show_exception(const QString& text);

// The program's own arguments, once Qt has taken its options out of argv.
struct WindowArguments {
  bool trace = false;              // --trace: the engine's trace lines on standard output
  bool help = false;               // --help, -h: the usage, then exit
  bool version = false;            // --version: the version, then exit
  std::vector<std::string> files;  // everything else, byte for byte
};
WindowArguments window_arguments(int argc, char** argv);

// What --help and --version print, in the user's language.
QString window_usage();
QString window_version();

// The window's trace: off unless asked for. The benchmark calls this too, so
// that it measures the window as it ships.
void set_window_trace(bool on);

// Paths named on the command line (by a desktop's "Exec=korvane %F" or by
// hand), made absolute and taken as dropped; file:// URLs are accepted too.
// Paths stay bytes: a name need not be valid UTF-8.
std::vector<std::string> paths_from_arguments(const std::vector<std::string>& arguments,
                                              const std::string& working_dir);

}  // namespace korvane::ui
