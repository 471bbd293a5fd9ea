// The window's two languages: the catalogue holds a finished English text
// for every text the sources mark, and nothing else; the window shows
// English or Japanese as the locale or the user's choice says, all of it.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QXmlStreamReader>
#include <map>

#include "form_harness.h"
#include "suites.h"
#include "ui/breaks_control.h"
#include "ui/cut_frames_view.h"
#include "ui/service_choice.h"
#include "ui/languages.h"
#include "ui/timeline_strip.h"

using namespace korvane::ui;
using namespace korvane::ui::testing;

namespace {

// One entry of a .ts file. `type` is the raw attribute, and a missing attribute reads as the empty
// string, so an entry counts as finished only when `type` is empty and `translation` is not.
struct Message {
  QString translation;
  QString type;  // "" when finished; unfinished, vanished, obsolete
};
// (context, source) -> translation, as a .ts file holds them.
using Catalogue = std::map<std::pair<QString, QString>, Message>;

// Reads the file as a stream and relies on the order of a .ts file: a context's name precedes its
// messages, and a message's source precedes its translation. `error` is written only on failure,
// so the caller passes an empty string and must check it, because the entries read so far are
// returned even then. Two messages with the same context and source share one key, and the later
// one wins.
Catalogue read_catalogue(const QString& path, QString* error) {
  Catalogue catalogue;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = "cannot open " + path;
    return catalogue;
  }
  QXmlStreamReader xml(&file);
  QString context;
  QString source;
  Message message;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    // readElementText() consumes the element up to its end tag and reports an error if it meets a
    // child element, so a translation with nested plural forms would end the loop as a failed
    // reading.
    if (xml.name() == u"name") {
      context = xml.readElementText();
    } else if (xml.name() == u"message") {
      // Cleared so that a message without a source cannot be filed under the previous message's
      // text.
      source.clear();
      message = {};
    } else if (xml.name() == u"source") {
      source = xml.readElementText();
    } else if (xml.name() == u"translation") {
      // The attribute has to be read before the text: readElementText() moves the reader to the
      // end tag, where there are no attributes.
      message.type = xml.attributes().value("type").toString();
      message.translation = xml.readElementText();
      catalogue[{context, source}] = message;
    }
  }
  // atEnd() also turns true after a parse error, so this check tells a complete reading from one
  // cut short.
  if (xml.hasError()) *error = xml.errorString();
  return catalogue;
}

// Any kana or kanji, or a full-width form.
const QRegularExpression kJapaneseScript("[\\x{3040}-\\x{30FF}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]");

// Keeps a whole text as soon as one character falls in the ranges, so a half-translated "Cut カット"
// is returned in full.
QStringList japanese_in(const QStringList& texts) {
  QStringList found;
  for (const QString& text : texts) {
    if (text.contains(kJapaneseScript)) found << text;
  }
  return found;
}

class LanguageTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  // Declared before `form_` and so destroyed after it, since the form's dialogs hold a reference
  // to this script.
  DialogScript script_;
  std::unique_ptr<TForm1> form_;

  QString ini() const { return scratch_.filePath("korvane.ini"); }
  // Starts from an empty settings file so that an earlier test's choice does not leak in; an empty
  // `language` leaves the key absent. The temporary QSettings is destroyed at the end of its
  // statement, which writes the file before the form reads it.
  void makeFormIn(const QString& language) {
    QFile::remove(ini());
    if (!language.isEmpty()) QSettings(ini(), QSettings::IniFormat).setValue("setting/Language", language);
    form_ = make_form(ini(), script_);
  }

  // The texts the window shows on its own, without a recording.
  QStringList ownTexts() const {
    QStringList texts{form_->L_hint->text(),
                      form_->Button2->text(),
                      form_->Label1->text(),
                      form_->Label2->text(),
                      form_->Label3->text(),
                      form_->LeadInUD->text(),
                      form_->L_cut->text(),
                      form_->CutChoice1->itemText(0),
                      form_->CutChoice1->itemText(1),
                      form_->CutChoice1->toolTip(),
                      form_->LV_contents->horizontalHeaderItem(0)->text()};
    // actions() lists a widget's direct entries only, not those inside a submenu, so two texts of
    // the language menu are read by name further down.
    for (QAction* action : form_->MainMenu1->actions()) texts << action->text() << action->toolTip();
    for (QAction* action : form_->View1->actions()) texts << action->text() << action->toolTip();
    texts << form_->LanguageSystem1->text() << form_->Language1->title();
    for (const QLabel* label : form_->Service1->findChildren<QLabel*>()) texts << label->text();
    texts << form_->Service1->list()->toolTip();
    return texts;
  }

 private slots:
  void init() { script_ = {}; }
  // Qt Test runs this after a failed test too, so a check that returns early leaves no form behind
  // for the next test.
  void cleanup() { form_.reset(); }

  // lupdate run over the sources now finds exactly what the catalogue holds,
  // each with a finished translation that keeps the source's placeholders.
  void catalogueIsComplete() {
    // lupdate rewrites the file it is given, so it works on a copy. QFile::copy refuses to
    // overwrite, hence the removal, and it carries the permissions over, so a read-only catalogue
    // would give a copy lupdate cannot write.
    const QString fresh = scratch_.filePath("fresh.ts");
    QFile::remove(fresh);
    QVERIFY(QFile::copy(KORVANE_TS_FILE, fresh));
    QFile::setPermissions(fresh, QFile::ReadOwner | QFile::WriteOwner);
    QProcess lupdate;
    // Starting from the copy lets lupdate carry the existing translations over; a text new in the
    // sources is added as unfinished, and -no-obsolete drops those the sources no longer mark.
    // Comparing the result with the kept file therefore shows differences in both directions.
    lupdate.start(KORVANE_LUPDATE,
                  {"-silent", "-I", KORVANE_SOURCE_DIR, "-locations", "none", "-no-obsolete", "-source-language", "ja",
                   "-target-language", "en", QString("@") + KORVANE_TRANSLATED_LIST, "-ts", fresh});
    QVERIFY(lupdate.waitForFinished(60000));
    QCOMPARE(lupdate.exitCode(), 0);

    QString error;
    const Catalogue kept = read_catalogue(KORVANE_TS_FILE, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const Catalogue found = read_catalogue(fresh, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(found.size() > 100);  // the window's texts, not an empty reading
    QStringList missing;
    QStringList unfinished;
    // A text that is new in the sources lands in both lists. The lists are reported after the
    // loops, so one failure names all the texts concerned.
    for (const auto& [key, message] : found) {
      if (!kept.count(key)) missing << key.first + ": " + key.second;
      if (!message.type.isEmpty() || message.translation.isEmpty()) unfinished << key.first + ": " + key.second;
      for (int n = 1; n <= 3; ++n) {
        // arg() replaces the "%1" inside "%%1" and leaves the first percent sign: n = 2 gives
        // "%2". Only presence is compared, not the number of uses. An untranslated text with a
        // placeholder already fails here, before the lists are reported.
        const QString mark = QString("%%1").arg(n);
        QVERIFY2(key.second.contains(mark) == message.translation.contains(mark), qPrintable(key.second));
      }
      QVERIFY2(!message.translation.contains(kJapaneseScript), qPrintable(message.translation));
    }
    QStringList stale;
    for (const auto& [key, message] : kept) {
      if (!found.count(key)) stale << key.first + ": " + key.second;
    }
    QVERIFY2(missing.isEmpty(), qPrintable("not in the catalogue: " + missing.join(" | ")));
    QVERIFY2(unfinished.isEmpty(), qPrintable("untranslated: " + unfinished.join(" | ")));
    QVERIFY2(stale.isEmpty(), qPrintable("in the catalogue, gone from the sources: " + stale.join(" | ")));
  }

  void languageFollowsTheLocaleUnlessChosen_data() {
    // An empty `chosen` stands for no choice by the user.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a Japanese locale") << ""
                                       << "ja_JP"
                                       << "ja";
    QTest::newRow("an English locale") << ""
                                       << "en_US"
                                       << "en";
    QTest::newRow("any other locale") << ""
                                      << "de_DE"
                                      << "en";
    QTest::newRow("the C locale") << ""
                                  << "C"
                                  << "en";
    QTest::newRow("English chosen under Japanese") << "en"
                                                   << "ja_JP"
                                                   << "en";
    QTest::newRow("Japanese chosen under German") << "ja"
                                                  << "de_DE"
                                                  << "ja";
    // The Japanese locale matters here: under any other, falling back to the locale and falling
    // back to English would give the same answer.
    QTest::newRow("an unknown choice follows the locale") << "fr"
                                                          << "ja_JP"
                                                          << "ja";
  }
  void languageFollowsTheLocaleUnlessChosen() {
    QFETCH(QString, chosen);
    QFETCH(QString, locale);
    QFETCH(QString, shown);
    // The rule is called directly with a locale, so the rows need neither a window nor a change of
    // the process's own locale.
    QCOMPARE(language_for(chosen, QLocale(locale)), shown);
  }

  // Qt's own dialogs speak the window's language: its buttons' words come
  // from Qt's Japanese catalogue, and go with English.
  void qtsOwnTextsFollow() {
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm")) {
      QSKIP("Qt's Japanese catalogue is not installed (qt6-translations-l10n)");
    }
    makeFormIn("ja");
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "キャンセル");
    form_->findChild<QAction*>("LanguageEn1")->trigger();
    // translate() returns the source text when no installed catalogue has it, so "Cancel" shows
    // that the Japanese one no longer answers.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
  }

  void englishWindowShowsNoJapanese() {
    makeFormIn("en");
    QCOMPARE(form_->language(), kEnglish);
    QCOMPARE(japanese_in(ownTexts()), QStringList{});
    // Exact words as well, because the check for Japanese script would also pass on empty texts.
    QCOMPARE(form_->P1->text(), "Analyse");
    QCOMPARE(form_->N1->text(), "Write");
    QCOMPARE(form_->Button2->text(), "Output folder");
    QCOMPARE(form_->LeadInUD->text(), "none");

    // An analysis and a write: the log, the positions, the times, the
    // status, the strip's words and every box.
    const QString path = scratch_.filePath("rec.ts");
    write_all(path, ThreeLayouts::bytes());
    form_->FormDropFiles(QStringList{path, scratch_.path()});
    // Asks for the cut by schedule on a recording that has none, so the status must give the
    // reason and name the fallback; that longer text is compared below.
    form_->CutChoice1->setCurrentIndex(1);
    QVERIFY(run_analyse(*form_));
    QVERIFY(run_write(*form_));
    QStringList shown = lines_of(form_->Memo1) + lines_of(form_->mmresult);
    shown << form_->L_times->text() << form_->L_cutStatus->text() << form_->Timeline1->note();
    // Samples the tooltip every four pixels across the strip, so that the words for its different
    // places are collected without knowing where they lie.
    for (int x = 0; x < form_->Timeline1->width(); x += 4) shown << form_->Timeline1->toolTipAt(x);
    for (const Box& box : script_.boxes) shown << box.text;
    QCOMPARE(japanese_in(shown), QStringList{});
    QCOMPARE(lines_of(form_->mmresult)[0], "PMT write position");
    QCOMPARE(form_->L_cutStatus->text(),
             "No programme schedule (the recording carries no schedule (EIT)): cut by "
             "audio and picture-size changes");
    QCOMPARE(script_.boxes.back().text, "The clip has been written");
  }

  // The choice switches at once, texts already shown included, and is
  // remembered; 日本語 shows the texts as they are written.
  void choiceSwitchesAndIsRemembered() {
    makeFormIn("");
    QCOMPARE(form_->language(), kJapanese);  // the tests run under a Japanese locale
    QVERIFY(form_->LanguageSystem1->isChecked());
    const QString path = scratch_.filePath("rec.ts");
    write_all(path, ThreeLayouts::bytes());
    form_->FormDropFiles(QStringList{path});
    QVERIFY(run_analyse(*form_));
    // The cut choice is left at its default here, so the status carries no remark about a missing
    // schedule.
    QCOMPARE(form_->L_cutStatus->text(), "音声・解像度の変化でカット");

    form_->findChild<QAction*>("LanguageEn1")->trigger();
    // Delivers the events the switch has queued, so the widgets have taken their new texts before
    // these are read.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(form_->language(), kEnglish);
    QCOMPARE(form_->P1->text(), "Analyse");
    QCOMPARE(form_->L_cutStatus->text(), "Cut by audio and picture-size changes");
    QCOMPARE(lines_of(form_->mmresult)[2], "Video write position");
    QCOMPARE(form_->CutFrames1->AfterCaption->text(), "After cut");
    QCOMPARE(form_->Breaks1->DropBreaks1->text(), "Write Without Commercials");
    QCOMPARE(form_->Service1->findChild<QLabel*>()->text(), "Service");
    // The form is closed before the file is read, so that anything it saves on closing is
    // included.
    form_.reset();
    QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("setting/Language").toString(), "en");

    // Not makeFormIn(), which would delete the settings file whose remembered choice is being
    // tested.
    form_ = make_form(ini(), script_);
    QCOMPARE(form_->language(), kEnglish);
    QVERIFY(form_->findChild<QAction*>("LanguageEn1")->isChecked());
    form_->findChild<QAction*>("LanguageJa1")->trigger();
    QCoreApplication::sendPostedEvents();
    const QStringList japanese{"開く…", "P解析", "実行", "その場で切り詰め…", "中止", "表示", "バージョン"};
    QStringList texts;
    for (QAction* action : form_->MainMenu1->actions()) texts << action->text();
    // Comparing the whole list also catches an entry added, lost or moved in the menu bar.
    QCOMPARE(texts, japanese);
    QCOMPARE(form_->L_hint->text(), "ここに録画ファイル (.ts, .m2ts) をドロップ、または 開く… (Ctrl+O)");
    QCOMPARE(form_->CutFrames1->AfterCaption->text(), "カット後");
    QCOMPARE(form_->Breaks1->DropBreaks1->text(), "CMを除いて書き出す");
    QCOMPARE(form_->Service1->findChild<QLabel*>()->text(), "サービス");
    // Back to the system's: the key goes.
    form_->LanguageSystem1->trigger();
    form_.reset();
    // The key itself must be gone: contains() would still be true for a key stored with an empty
    // value.
    QVERIFY(!QSettings(ini(), QSettings::IniFormat).contains("setting/Language"));
  }
};

}  // namespace

// The test class is local to this source, so other sources obtain it through this function, as a
// plain QObject that the caller owns.
std::unique_ptr<QObject> make_language_test() { return std::make_unique<LanguageTest>(); }

#include "language_test.moc"
