// The window's two languages: Japanese, in which its texts are written, and
// English from the catalogue built with it. A Japanese locale shows Japanese,
// any other English, unless the user chose one (表示 > 言語). Qt's own
// dialogs follow through Qt's catalogue of the same language.
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>
#include <string>
#include <string_view>

namespace korvane::ui {

inline const QString kJapanese = QStringLiteral("ja");
inline const QString kEnglish = QStringLiteral("en");

// The language shown: `chosen` when it is one of the two, else the locale's.
QString language_for(const QString& chosen, const QLocale& locale = QLocale::system());

// The catalogues of one language, installed on the application while it lives.
class WindowLanguage {
 public:
  WindowLanguage() = default;
  ~WindowLanguage();
  WindowLanguage(const WindowLanguage&) = delete;
  WindowLanguage& operator=(const WindowLanguage&) = delete;

  // Shows `language` (kJapanese or kEnglish) from now on; Qt sends every
  // widget a LanguageChange event. False when the window's catalogue could not
  // be loaded (English then shows the Japanese texts).
  bool apply(const QString& language);
  const QString& current() const { return current_; }

 private:
  void remove();
  QTranslator own_;
  QTranslator qt_;
  bool own_in_ = false;
  bool qt_in_ = false;
  QString current_;
};

// The front ends' fixed texts (texts/text_lookup.h) in the language shown.
std::string window_text(const char* context, const char* text);
// A line the engine reports as its stages, in the language shown.
QString stage_text(std::string_view line);

}  // namespace korvane::ui
