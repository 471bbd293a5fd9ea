/*
 * Locates, takes over, reads and writes the window's INI file through QSettings.
 * settings_path_for_program gives the path that read_settings and write_settings can then share.
 * The takeover has to come before the first write to that path, because a file already there rules
 * it out. Reading and writing spell out the same keys separately, so a key changed in one must
 * change in the other.
 */
#include "ui/form_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace korvane::ui {

namespace {

constexpr char kIniName[] = "korvane.ini";

// Goes through text so that stray blanks can be trimmed. A missing key gives an empty string,
// which toInt rejects just as it does "12px" or a number too large for int; all of these end in
// the fallback.
int read_int(const QSettings& ini, const char* key, int fallback) {
  bool ok = false;
  const int value = ini.value(key).toString().trimmed().toInt(&ok);
  return ok ? value : fallback;
}

}  // namespace

QString korvane_ini_path(const QString& config_dir) { return QDir(config_dir).filePath(QString("korvane/") + kIniName); }

QString default_ini_path() {
  return korvane_ini_path(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

bool take_over_old_settings(const QString& program_dir, const QString& ini_path) {
  const QString old = QDir(program_dir).filePath(kIniName);
  if (QFileInfo::exists(ini_path) || !QFileInfo(old).isFile()) return false;
  if (!QDir().mkpath(QFileInfo(ini_path).absolutePath())) return false;
  // rename fails across file systems (/usr and /home, say); a copy then
  // stands in for it, and the old file is removed where that is allowed.
  if (QFile::rename(old, ini_path)) return true;
  if (!QFile::copy(old, ini_path)) return false;
  QFile::remove(old);
  return true;
}

QString settings_path_for_program() {
  const QString path = default_ini_path();
  take_over_old_settings(QCoreApplication::applicationDirPath(), path);
  return path;
}

WindowSettings read_settings(const QString& path) {
  WindowSettings settings;
  if (!QFileInfo::exists(path)) return settings;
  const QSettings ini(path, QSettings::IniFormat);
  settings.top = read_int(ini, "position/Top", 0);
  settings.left = read_int(ini, "position/Left", 0);
  settings.read_buffer = read_int(ini, "setting/ReadBuffer", kDefaultReadBuffer);
  // Any non-zero number turns the detail view on, but only exactly 1 picks the schedule cut: a 2
  // reads as true for Detail and as false for Cut.
  settings.detail = read_int(ini, "setting/Detail", 0) != 0;
  settings.lead_in_seconds = read_int(ini, "setting/LeadIn", 0);
  settings.cut_by_schedule = read_int(ini, "setting/Cut", 0) == 1;
  settings.out_folder = ini.value("setting/OutFolder").toByteArray().toStdString();
  settings.open_folder = ini.value("setting/OpenFolder").toByteArray().toStdString();
  settings.language = ini.value("setting/Language").toString();
  return settings;
}

bool write_settings(const QString& path, const WindowSettings& settings) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings ini(path, QSettings::IniFormat);
  ini.setValue("position/Top", settings.top);
  ini.setValue("position/Left", settings.left);
  ini.setValue("setting/ReadBuffer", settings.read_buffer);
  ini.setValue("setting/Detail", settings.detail ? 1 : 0);
  ini.setValue("setting/LeadIn", settings.lead_in_seconds);
  ini.setValue("setting/Cut", settings.cut_by_schedule ? 1 : 0);
  // Byte arrays keep a name that is not valid UTF-8 as it is.
  ini.setValue("setting/OutFolder", QByteArray::fromStdString(settings.out_folder));
  ini.setValue("setting/OpenFolder", QByteArray::fromStdString(settings.open_folder));
  // setValue leaves the other keys of an existing file alone, so an empty language has to remove
  // its key, or an earlier choice would survive.
  if (settings.language.isEmpty()) {
    ini.remove("setting/Language");
  } else {
    ini.setValue("setting/Language", settings.language);
  }
  // Forces the write now; without it status() would be asked before a failed write could show.
  ini.sync();
  return ini.status() == QSettings::NoError;
}

}  // namespace korvane::ui
