// File names as the window handles them: the bytes the system gave, kept as
// they are. A name copied from elsewhere need not be valid UTF-8 (a Shift-JIS
// name from a Windows share, say); a QString would turn such bytes into
// replacement characters and the file could no longer be opened. Paths are
// therefore carried as std::string and turned into text only to be shown.
#pragma once

#include <QString>
#include <QUrl>
#include <string>

namespace korvane::ui {

// The raw path of a local file URL: its percent-encoded path decoded to
// bytes. "" when the URL is not a local file.
std::string local_path_of(const QUrl& url);

// A path as text, invalid bytes shown as replacement characters.
QString shown_path(const std::string& path);

// A path typed or chosen as text, in the system's encoding.
std::string local_path(const QString& path);

// True when `path` names a folder (following links).
bool is_folder(const std::string& path);

// `folder` ending with one '/'.
std::string with_trailing_slash(const std::string& folder);

}  // namespace korvane::ui
