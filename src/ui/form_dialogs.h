// The modal boxes, the file and folder choosers of the window, behind one
// interface so that a test (or the benchmark) can answer them without a
// person.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace korvane::ui {

class FormDialogs {
 public:
  virtual ~FormDialogs() = default;

  // The simple message box with an OK button: errors and notices inside a
  // command, and the version box. `owner` is the window.
  virtual void message(QWidget* owner, const QString& caption, const QString& text) = 0;
  // The box that closes a command: no owner window, one OK button.
  virtual void notice(const QString& caption, const QString& text) = 0;
  // A Yes/No question; true for Yes.
  virtual bool question(QWidget* owner, const QString& caption, const QString& text) = 0;
  // The folder browser; an empty result means Cancel or no file-system path.
  virtual QString chooseFolder(QWidget* owner, const QString& title, const QString& start) = 0;
  // The file chooser for recordings, one or several; none means Cancel. A
  // URL keeps the bytes of a name that is not valid UTF-8, which a QString
  // would not.
  virtual QList<QUrl> chooseFiles(QWidget* owner, const QString& title, const QString& start) = 0;
};

// The real thing: QMessageBox and QFileDialog.
class QtFormDialogs : public FormDialogs {
 public:
  void message(QWidget* owner, const QString& caption, const QString& text) override;
  void notice(const QString& caption, const QString& text) override;
  bool question(QWidget* owner, const QString& caption, const QString& text) override;
  QString chooseFolder(QWidget* owner, const QString& title, const QString& start) override;
  QList<QUrl> chooseFiles(QWidget* owner, const QString& title, const QString& start) override;
};

}  // namespace korvane::ui
