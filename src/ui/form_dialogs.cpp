/*
 * Puts the window's messages, questions and file choices on Qt's own modal dialogs, each call
 * returning once the user has closed the dialog.
 */
#include "ui/form_dialogs.h"

#include <QCoreApplication>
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

// Without an owner the box stands as a window of its own, for use where there is no window to
// attach it to.
void QtFormDialogs::notice(const QString& caption, const QString& text) { show_box(nullptr, caption, text); }

bool QtFormDialogs::question(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);  // Enter alone must not throw a copy away
  // Any answer but Yes counts as a refusal.
  return box.exec() == QMessageBox::Yes;
}

QString QtFormDialogs::chooseFolder(QWidget* owner, const QString& title, const QString& start) {
  // Cancelling gives an empty string, which callers have to tell from a folder.
  return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
}

QList<QUrl> QtFormDialogs::chooseFiles(QWidget* owner, const QString& title, const QString& start) {
  // Cancelling gives an empty list. ";;" parts the two filters, and the patterns stay outside the
  // translated words, so a translation cannot alter them.
  return QFileDialog::getOpenFileUrls(owner, title, QUrl::fromLocalFile(start),
                                     QCoreApplication::translate("korvane::ui::FormDialogs", "録画ファイル") +
                                         " (*.ts *.m2ts *.mts);;" +
                                         QCoreApplication::translate("korvane::ui::FormDialogs", "すべてのファイル") +
                                         " (*)");
}

}  // namespace korvane::ui
