#include "ui/entry.h"

#include <QDir>
#include <QMessageBox>
#include <QUrl>
#include <exception>

namespace korvane::ui {

namespace {

QString text_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QString();  // not an exception the program knows: shown without text
  }
}

}  // namespace

KorvaneApplication::KorvaneApplication(int& argc, char** argv, ExceptionDisplay display)
    : QApplication(argc, argv), display_(std::move(display)) {}

bool KorvaneApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    display_(text_of(std::current_exception()));
    return false;
  }
}

int guarded_run(const std::function<int()>& body, const ExceptionDisplay& display) {
  try {
    body();
  } catch (...) {
    display(text_of(std::current_exception()));
  }
  return 0;
}

void show_exception(const QString& text) {
  QMessageBox box(QMessageBox::Critical, "korvane", text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QStringList paths_from_arguments(const QStringList& arguments, const QString& working_dir) {
  QStringList paths;
  const QDir base(working_dir);
  for (const QString& argument : arguments) {
    if (argument.isEmpty()) continue;
    const QUrl url(argument);
    const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
    paths << QDir::cleanPath(base.absoluteFilePath(path));
  }
  return paths;
}

}  // namespace korvane::ui
