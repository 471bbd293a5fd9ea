// The program's entry: the application object that shows what an event
// handler throws, the guard around the whole run, and the command line.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <functional>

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

// Paths named on the command line (by a desktop's "Exec=korvane %F" or by
// hand), made absolute and taken as dropped; file:// URLs are accepted too.
QStringList paths_from_arguments(const QStringList& arguments, const QString& working_dir);

}  // namespace korvane::ui
