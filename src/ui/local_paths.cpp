#include "ui/local_paths.h"

#include <QByteArray>
#include <QFile>
#include <sys/stat.h>

namespace korvane::ui {

std::string local_path_of(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // FullyEncoded keeps bytes that are not UTF-8 as %XX, where the decoded
  // forms would already have replaced them.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return bytes.toStdString();
}

QString shown_path(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string local_path(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool is_folder(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string with_trailing_slash(const std::string& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + '/';
}

}  // namespace korvane::ui
