#include "ui/form_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace korvane::ui {

namespace {

void show_box(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // engine texts may hold '<' and newlines
  box.exec();
}

}  // namespace

void QtFormDialogs::message(QWidget* owner, const QString& caption, const QString& text) {
  show_box(owner, caption, text);
}

void QtFormDialogs::notice(const QString& caption, const QString& text) { show_box(nullptr, caption, text); }

QString QtFormDialogs::chooseFolder(QWidget* owner, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
}

}  // namespace korvane::ui
