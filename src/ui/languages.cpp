/*
 * Picks the language and installs the matching translators on the application, which the text
 * lookups then go through. window_text and stage_text give back the source text when no installed
 * catalogue has it, so Japanese needs no entries of its own. The stage table only marks its lines
 * for the translation tools; a new engine line needs an entry there and in the English catalogue.
 */
#include "ui/languages.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include "texts/text_lookup.h"

namespace korvane::ui {

namespace {

// The engine's stage lines, as it reports them; the window looks each up
// whole. The engine knows nothing of languages.
[[maybe_unused]] constexpr const char* kStageLines[] = {
    QT_TRANSLATE_NOOP("korvane::Stages", "TS基本情報収集"),
    QT_TRANSLATE_NOOP("korvane::Stages", "パケット読み込み"),
    QT_TRANSLATE_NOOP("korvane::Stages", "PAT解析"),
    QT_TRANSLATE_NOOP("korvane::Stages", "PMT解析"),
    QT_TRANSLATE_NOOP("korvane::Stages", "ストリーム解析"),
    QT_TRANSLATE_NOOP("korvane::Stages", "Video情報整理"),
    QT_TRANSLATE_NOOP("korvane::Stages", "Audio情報整理"),
    QT_TRANSLATE_NOOP("korvane::Stages", "PMT情報整理"),
    QT_TRANSLATE_NOOP("korvane::Stages", "Videoリスト出力"),
    QT_TRANSLATE_NOOP("korvane::Stages", "Audioリスト出力"),
    QT_TRANSLATE_NOOP("korvane::Stages", "Audio切り替え解析"),
    QT_TRANSLATE_NOOP("korvane::Stages", "Video切り替え解析"),
    QT_TRANSLATE_NOOP("korvane::Stages", "PMT検索"),
    QT_TRANSLATE_NOOP("korvane::Stages", "終了"),
    QT_TRANSLATE_NOOP("korvane::Stages", "開始"),
};

}  // namespace

QString language_for(const QString& chosen, const QLocale& locale) {
  if (chosen == kJapanese || chosen == kEnglish) return chosen;
  return locale.language() == QLocale::Japanese ? kJapanese : kEnglish;
}

WindowLanguage::~WindowLanguage() { remove(); }

void WindowLanguage::remove() {
  if (own_in_) QCoreApplication::removeTranslator(&own_);
  if (qt_in_) QCoreApplication::removeTranslator(&qt_);
  own_in_ = qt_in_ = false;
}

// Removing first keeps the previous language's catalogue from staying installed beside the new
// one. current_ is set before anything is loaded, so current() names the requested language even
// when this returns false.
bool WindowLanguage::apply(const QString& language) {
  remove();
  current_ = language;
  // The texts are written in Japanese: Japanese needs only Qt's own
  // catalogue, English only the window's (Qt's texts are English).
  if (language == kJapanese) {
    // A Qt catalogue that cannot be loaded is not reported as a failure, since the window's own
    // texts are Japanese without it.
    if (qt_.load(QLocale(QLocale::Japanese), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      qt_in_ = QCoreApplication::installTranslator(&qt_);
    }
    return true;
  }
  if (!own_.load(":/i18n/korvane_" + language + ".qm")) return false;
  own_in_ = QCoreApplication::installTranslator(&own_);
  return own_in_;
}

std::string window_text(const char* context, const char* text) {
  return QCoreApplication::translate(context, text).toStdString();
}

// The line is copied because a string_view need not end in a null character, which translate
// relies on.
QString stage_text(std::string_view line) {
  const std::string text(line);
  return QCoreApplication::translate("korvane::Stages", text.c_str());
}

}  // namespace korvane::ui
