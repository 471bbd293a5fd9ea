/*
 * Guards the program against escaping exceptions and reads its command line. notify catches what
 * an event handler throws, guarded_run what escapes the rest of the run, and both pass the text
 * from text_of to an ExceptionDisplay. window_arguments sorts the raw arguments into flags and
 * files, and paths_from_arguments makes such names into absolute paths.
 */
#include "ui/entry.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QUrl>
#include <cstring>
#include <exception>
#include <filesystem>

#include "ts/trace.h"
#include "ui/local_paths.h"

namespace korvane::ui {

namespace {

// Rethrows the stored exception, as its type can only be told by catching it.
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

// QApplication keeps the reference to argc, so argc and argv must outlive this object.
KorvaneApplication::KorvaneApplication(int& argc, char** argv, ExceptionDisplay display)
    : QApplication(argc, argv), display_(std::move(display)) {}

bool KorvaneApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    display_(text_of(std::current_exception()));
    // The handler did not finish, so the event is reported as not handled, and the event loop goes
    // on.
    return false;
  }
}

int guarded_run(const std::function<int()>& body, const ExceptionDisplay& display) {
  try {
    // The number body returns is dropped: a body that returns 3 still gives 0.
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

WindowArguments window_arguments(int argc, char** argv) {
  WindowArguments arguments;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--trace") == 0) {
      arguments.trace = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      arguments.help = true;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      arguments.version = true;
    } else {
      // Unknown options land here too: "--trace a.ts -x" sets trace and leaves "a.ts" and "-x" as
      // files.
      arguments.files.emplace_back(argv[i]);
    }
  }
  return arguments;
}

QString window_usage() {
  return QCoreApplication::translate(
      "korvane::ui",
      "使い方: korvane [オプション] [出力先フォルダ] [録画ファイル...]\n"
      "\n"
      "録画 (MPEG-2 TS) から番組の部分を切り出すウィンドウを開きます。\n"
      "録画ファイルを 1 つ渡すとすぐに解析します。複数渡すと順に解析して書き出します。\n"
      "フォルダを渡すとそこが出力先になります。\n"
      "\n"
      "オプション:\n"
      "  -h, --help    この説明を表示して終了\n"
      "  --version     バージョンを表示して終了\n"
      "  --trace       解析の詳細を標準出力に書く\n");
}

// KORVANE_VERSION must be a string literal, since it is joined to its neighbours at compile time.
QString window_version() { return QStringLiteral("korvane " KORVANE_VERSION "\n"); }

void set_window_trace(bool on) { set_trace_sink(on ? stdout : nullptr); }

std::vector<std::string> paths_from_arguments(const std::vector<std::string>& arguments,
                                              const std::string& working_dir) {
  std::vector<std::string> paths;
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    std::string path = argument;
    if (argument.rfind("file:", 0) == 0) {
      const std::string from_url = local_path_of(QUrl::fromEncoded(QByteArray::fromStdString(argument)));
      // A "file:" argument that yields no local path is kept as a plain name.
      if (!from_url.empty()) path = from_url;
    }
    // std::filesystem::path holds the bytes on this system; no decoding.
    std::filesystem::path full = std::filesystem::path(working_dir) / path;
    // An absolute path replaces working_dir in the join. With "/data/in", "../rec/a.ts" becomes
    // "/data/rec/a.ts" and "/mnt/./b/" becomes "/mnt/b", while "/" stays whole. This works on the
    // text alone, so symbolic links are not resolved.
    std::string clean = full.lexically_normal().native();
    if (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    paths.push_back(std::move(clean));
  }
  return paths;
}

}  // namespace korvane::ui
