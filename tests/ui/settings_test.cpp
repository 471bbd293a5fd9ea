// korvane.ini: the window's place, the scan length and the lead-in bound
// between runs, and where the file lives.
#include <QDir>
#include <QFile>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <unistd.h>

#include "form_harness.h"
#include "suites.h"
#include "ui/form_settings.h"

using namespace korvane::ui;
using namespace korvane::ui::testing;

namespace {

// Sets (or, with an empty value, unsets) an environment variable for a scope.
class EnvironmentChange {
 public:
  // The initialisers read the old state before the body changes anything, and they run in the
  // order the members are declared. The name is kept as a bare pointer, so it must outlive the
  // object; the callers pass string literals.
  EnvironmentChange(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
    if (value.isEmpty()) {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
  // had_ tells a variable that was set but empty from one that was not set at all; saved_ is empty
  // in both cases and could not decide which to bring back.
  ~EnvironmentChange() {
    if (had_) {
      qputenv(name_, saved_);
    } else {
      qunsetenv(name_);
    }
  }
  // A copy would put the saved value back a second time, perhaps after a later change to the same
  // variable.
  EnvironmentChange(const EnvironmentChange&) = delete;
  EnvironmentChange& operator=(const EnvironmentChange&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray saved_;
};

// Builds a rectangle of the window's opening size and moves its centre onto that of the primary
// screen's usable area. The result is compared exactly with the form's position, so the rounding
// of QRect matters here.
QPoint centred_place() {
  QRect placed(QPoint(), TForm1::kOuterSize);
  placed.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
  return placed.topLeft();
}

// Each test works on an ini file in a temporary folder of its own, declared before the form so
// that it outlives it: destroying a form writes the settings. script_ is the only state the tests
// share.
class SettingsTest : public QObject {
  Q_OBJECT

  DialogScript script_;

 private slots:
  // Runs before every test and every data row, so message boxes counted in script_ come from the
  // current one only.
  void init() { script_ = {}; }

  // place counts only where centred is false; the centred rows leave it as a default point. The
  // last two columns are the texts the window shows, with digit grouping and units, not the
  // numbers stored in the file.
  void startUp_data() {
    QTest::addColumn<QByteArray>("ini");  // empty: no file
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QString>("read_buffer");
    QTest::addColumn<QString>("lead_in");
    QTest::newRow("no file") << QByteArray() << true << QPoint() << "1,024" << "なし";
    QTest::newRow("Top=0 Left=0 is centred too")
        << QByteArray("[position]\nTop=0\nLeft=0\n[setting]\nReadBuffer=1024\n") << true << QPoint() << "1,024"
        << "なし";
    // One zero coordinate is a real place. Only the pair 0, 0, as in the row above, stands for no
    // place stored.
    QTest::newRow("Top=100 Left=0 is kept")
        << QByteArray("[position]\nTop=100\nLeft=0\n") << false << QPoint(0, 100) << "1,024" << "なし";
    QTest::newRow("a place off the desktop is kept")
        << QByteArray("[position]\nTop=-40\nLeft=5000\n") << false << QPoint(5000, -40) << "1,024" << "なし";
    QTest::newRow("ReadBuffer=2048 LeadIn=600")
        << QByteArray("[setting]\nReadBuffer=2048\nLeadIn=600\n") << true << QPoint() << "2,048" << "600 秒";
    // Top and Left both fail to parse and become 0 and 0, which is then centred like a missing
    // place.
    QTest::newRow("values that are not numbers read as defaults")
        << QByteArray("[position]\nTop=high\nLeft=\n[setting]\nReadBuffer=lots\nLeadIn=long\n") << true << QPoint()
        << "1,024" << "なし";
    QTest::newRow("values beyond the ranges stop at their ends")
        << QByteArray("[setting]\nReadBuffer=99999\nLeadIn=99999\n") << true << QPoint() << "10,240" << "7200 秒";
    QTest::newRow("a negative lead-in bound is off") << QByteArray("[setting]\nLeadIn=-5\n") << true << QPoint()
                                                     << "1,024" << "なし";
  }
  // The position is compared before show(), because a window manager may move the window once it
  // is mapped. The opening size is compared after exposure.
  void startUp() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, centred);
    QFETCH(QPoint, place);
    QFETCH(QString, read_buffer);
    QFETCH(QString, lead_in);
    QTemporaryDir dir;
    const QString path = dir.filePath("korvane.ini");
    if (!ini.isEmpty()) write_all(path, ini);
    auto form = make_form(path, script_);
    QCOMPARE(form->pos(), centred ? centred_place() : place);
    QCOMPARE(form->RBuffer->text(), read_buffer);
    QCOMPARE(form->LeadInUD->text(), lead_in);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Only the place is restored; the window opens at its opening size.
    QCOMPARE(form->size(), TForm1::kOuterSize);
    QVERIFY(!form->P1->isEnabled());
    QVERIFY(!form->N1->isEnabled());
    QVERIFY(form->acceptDrops());
  }

  // The inner block ends the form's life, and that is what writes the file; the checks after it
  // read what the destructor left. The number is stored plain, 3072, while the window shows 3,072.
  void writtenAtEveryExit() {
    QTemporaryDir dir;
    const QString path = dir.filePath("korvane.ini");
    write_all(path, "[setting]\nReadBuffer=2048\n");
    {
      auto form = make_form(path, script_);
      QCOMPARE(form->RBuffer->text(), "2,048");
      form->RBufferUD->stepUp();  // the user raises it to 3,072
      form->RBufferUD->stepUp();
      QCOMPARE(form->RBuffer->text(), "3,072");
      form->move(120, 80);
    }
    const QSettings written(path, QSettings::IniFormat);
    QCOMPARE(written.value("setting/ReadBuffer").toString(), "3072");
    QCOMPARE(written.value("position/Top").toString(), "80");
    QCOMPARE(written.value("position/Left").toString(), "120");
    // A failed write would have put a box in the script, as unwritableFileIsReported shows.
    QVERIFY(script_.boxes.empty());

    // The next start finds both again.
    auto again = make_form(path, script_);
    QCOMPARE(again->pos(), QPoint(120, 80));
    QCOMPARE(again->RBuffer->text(), "3,072");
  }

  // Three starts on one file: off by default and switched on, found on and switched off, then
  // found off. Each block must close before the next start, since the state reaches the file only
  // when the form is destroyed.
  void detailViewIsRemembered() {
    QTemporaryDir dir;
    const QString path = dir.filePath("korvane.ini");
    {
      auto form = make_form(path, script_);
      QVERIFY(!form->Detail1->isChecked());
      form->Detail1->trigger();
    }
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("setting/Detail").toString(), "1");
    {
      auto form = make_form(path, script_);
      QVERIFY(form->Detail1->isChecked());
      // isVisible() is true only for a part whose window is shown, so the form has to be shown
      // before DetailPart1 is checked.
      form->show();
      QVERIFY(QTest::qWaitForWindowExposed(form.get()));
      QVERIFY(form->DetailPart1->isVisible());
      form->Detail1->trigger();  // and off again for the next start
    }
    auto form = make_form(path, script_);
    QVERIFY(!form->Detail1->isChecked());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->size(), TForm1::kOuterSize);
  }

  // The folders are the system's bytes, a name that is no UTF-8 too; the
  // language is kept only when one was chosen.
  void foldersAndLanguageRoundTrip() {
    QTemporaryDir dir;
    const QString path = dir.filePath("korvane.ini");
    WindowSettings settings;
    // The byte 0x83 cannot begin a UTF-8 character, so a detour through decoded text would lose
    // it. Each escape is followed by a backslash or a slash, so none takes in a further hex digit.
    settings.out_folder = "/rec/\x83\x65\x83\x58\x83\x67/";
    settings.open_folder = "/home/u/録画/";
    settings.language = "en";
    QVERIFY(write_settings(path, settings));
    const WindowSettings read = read_settings(path);
    QCOMPARE(read.out_folder, settings.out_folder);
    QCOMPARE(read.open_folder, settings.open_folder);
    QCOMPARE(read.language, "en");
    // The file still holds "en" from the first write. Writing without a language must therefore
    // remove the key, not merely leave it out.
    settings.language.clear();
    QVERIFY(write_settings(path, settings));
    QVERIFY(!QSettings(path, QSettings::IniFormat).contains("setting/Language"));
    QCOMPARE(read_settings(path).language, QString());
  }

  // The form is destroyed as soon as it is made, so the file holds pure defaults. Top and Left are
  // checked by key alone, as the centred place depends on the screen.
  void createdWithBothSectionsWhenMissing() {
    QTemporaryDir dir;
    const QString path = dir.filePath("korvane.ini");
    make_form(path, script_).reset();
    const QByteArray text = read_all(path);
    QVERIFY2(text.contains("[position]") && text.contains("[setting]"), text.constData());
    for (const char* key : {"Top=", "Left=", "ReadBuffer=1024", "Detail=0", "LeadIn=0"}) QVERIFY2(text.contains(key), key);
    QVERIFY(text.indexOf("[position]") < text.indexOf("[setting]"));
  }

  void unwritableFileIsReported() {
    QTemporaryDir dir;
    // A folder where the file should be: nothing can write it.
    const QString path = dir.filePath("korvane.ini");
    QVERIFY(QDir(dir.path()).mkdir("korvane.ini"));
    make_form(path, script_).reset();
    // The count covers the form's whole life: starting on the unreadable path adds no box of its
    // own, and the failed write at exit adds exactly one.
    QCOMPARE(script_.boxes.size(), size_t(1));
    QVERIFY(script_.boxes[0].text.contains(path));
  }

  // Where Linux keeps a user's settings: $XDG_CONFIG_HOME, else ~/.config;
  // never beside the program, which installed is /usr/bin.
  void settingsLandInTheUsersConfigFolder_data() {
    QTest::addColumn<bool>("xdg_set");
    QTest::addColumn<QString>("expected");  // relative to the scratch folder
    QTest::newRow("XDG_CONFIG_HOME") << true << "xdg/korvane/korvane.ini";
    QTest::newRow("~/.config without XDG_CONFIG_HOME") << false << "home/.config/korvane/korvane.ini";
  }
  void settingsLandInTheUsersConfigFolder() {
    QFETCH(bool, xdg_set);
    QFETCH(QString, expected);
    QTemporaryDir scratch;
    const QDir root(scratch.path());
    // Both variables must be changed before default_ini_path() is asked. An empty value unsets
    // XDG_CONFIG_HOME, which leads to the ~/.config case.
    const EnvironmentChange xdg("XDG_CONFIG_HOME", xdg_set ? root.filePath("xdg").toLocal8Bit() : QByteArray());
    // HOME points into the scratch folder in both rows, so the test leaves the real user's
    // settings alone.
    const EnvironmentChange home("HOME", root.filePath("home").toLocal8Bit());
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("korvane.ini");
    const QString path = root.filePath(expected);
    QCOMPARE(default_ini_path(), path);
    {
      auto form = make_form(QString(), script_);  // the program's own choice, as main() makes it
      QCOMPARE(form->iniPath(), path);
      form->RBufferUD->setValue(2048);
    }
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("setting/ReadBuffer").toString(), "2048");
    QVERIFY2(!QFile::exists(beside), qPrintable(beside));
    QVERIFY(script_.boxes.empty());
    // The temporary form lives until the end of the statement, long enough for its text to be
    // read, and then writes the same value again.
    QCOMPARE(make_form(QString(), script_)->RBuffer->text(), "2,048");
  }

  // korvane.ini beside the program, from an earlier version, is read once:
  // moved into the config folder, or copied when the program's folder cannot
  // be changed, and never taken again once the config folder has its own.
  void oldSettingsAreTakenOverOnce_data() {
    QTest::addColumn<bool>("old_there");
    QTest::addColumn<bool>("new_there");
    QTest::addColumn<bool>("read_only");  // the program's folder, by its mode
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("read_buffer");  // what the window then shows
    QTest::newRow("moved when the config has none") << true << false << false << true << "2,048";
    QTest::newRow("the config's own file wins") << true << true << false << false << "512";
    QTest::newRow("copied from a folder that cannot be changed") << true << false << true << true << "2,048";
    QTest::newRow("nothing to take over") << false << false << false << false << "1,024";
  }
  void oldSettingsAreTakenOverOnce() {
    QFETCH(bool, old_there);
    QFETCH(bool, new_there);
    QFETCH(bool, read_only);
    QFETCH(bool, taken);
    QFETCH(QString, read_buffer);
    QTemporaryDir scratch;
    const QDir root(scratch.path());
    // config is not created here. Unless new_there is set, the take-over itself has to make
    // config/korvane before it can put the file there.
    root.mkpath("bin");
    const QString old = root.filePath("bin/korvane.ini");
    const QString path = korvane_ini_path(root.filePath("config"));
    QCOMPARE(path, root.filePath("config/korvane/korvane.ini"));
    if (old_there) write_all(old, "[setting]\nReadBuffer=2048\n");
    if (new_there) {
      root.mkpath("config/korvane");
      write_all(path, "[setting]\nReadBuffer=512\n");
    }
    if (read_only) {
      if (geteuid() == 0) QSKIP("root changes read-only folders; the ctest entry unprivileged.* runs this case");
      // Without write permission on the folder its file can still be read but not removed, which
      // leaves copying as the only way.
      QFile::setPermissions(root.filePath("bin"), QFile::ReadOwner | QFile::ExeOwner);
    }

    QCOMPARE(take_over_old_settings(root.filePath("bin"), path), taken);
    // The old file goes only when it was really moved. Moved: true && (false || false) is false.
    // The config's own file wins: true && (true || false) is true. Copied: true && (false || true)
    // is true.
    QCOMPARE(QFile::exists(old), old_there && (!taken || read_only));
    // This form also writes path when it is destroyed, so by the second take-over the config
    // folder has its own file even in the row that started with nothing.
    QCOMPARE(make_form(path, script_)->RBuffer->text(), read_buffer);
    // Once is enough: a second start takes nothing, whatever is left beside.
    QVERIFY(!take_over_old_settings(root.filePath("bin"), path));
    QCOMPARE(make_form(path, script_)->RBuffer->text(), read_buffer);
    // Removing the scratch folder needs write permission on bin again to delete what is left
    // inside.
    QFile::setPermissions(root.filePath("bin"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
};

}  // namespace

// SettingsTest is local to this file, so the runner gets it through this function as a plain
// QObject.
std::unique_ptr<QObject> make_settings_test() { return std::make_unique<SettingsTest>(); }

#include "settings_test.moc"
