#include "ui/form_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace korvane::ui {

namespace {

constexpr char kIniName[] = "korvane.ini";

bool can_write_beside(const QString& folder) {
  const QFileInfo dir(folder);
  if (!dir.isDir() || !dir.isWritable()) return false;
  const QFileInfo file(QDir(folder).filePath(kIniName));
  return !file.exists() || file.isWritable();
}

int read_int(const QSettings& ini, const char* key, int fallback) {
  bool ok = false;
  const int value = ini.value(key).toString().trimmed().toInt(&ok);
  return ok ? value : fallback;
}

}  // namespace

QString korvane_ini_path(const QString& program_dir, const QString& config_dir) {
  const QString folder = can_write_beside(program_dir) ? program_dir : config_dir;
  return QDir(folder).filePath(kIniName);
}

QString default_ini_path() {
  const QString config =
      QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("korvane");
  return korvane_ini_path(QCoreApplication::applicationDirPath(), config);
}

WindowSettings read_settings(const QString& path) {
  WindowSettings settings;
  if (!QFileInfo::exists(path)) return settings;
  const QSettings ini(path, QSettings::IniFormat);
  settings.top = read_int(ini, "position/Top", 0);
  settings.left = read_int(ini, "position/Left", 0);
  settings.read_buffer = read_int(ini, "setting/ReadBuffer", kDefaultReadBuffer);
  settings.detail = read_int(ini, "setting/Detail", 0) != 0;
  settings.lead_in_seconds = read_int(ini, "setting/LeadIn", 0);
  settings.cut_by_schedule = read_int(ini, "setting/Cut", 0) == 1;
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
  ini.sync();
  return ini.status() == QSettings::NoError;
}

}  // namespace korvane::ui
