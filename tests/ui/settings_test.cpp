// korvane.ini: the window's place and the scan length between runs.
#include <QDir>
#include <QFile>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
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

QPoint centred_place() {
  QRect placed(QPoint(), TForm1::kOuterSize);
  placed.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
  return placed.topLeft();
}

class SettingsTest : public QObject {
  Q_OBJECT

  DialogScript script_;

 private slots:
  void init() { script_ = {}; }

  void startUp_data() {
    QTest::addColumn<QByteArray>("ini");  // empty: no file
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QString>("read_buffer");
    QTest::newRow("no file") << QByteArray() << true << QPoint() << "1,024";
    QTest::newRow("Top=0 Left=0 is centred too")
        << QByteArray("[position]\nTop=0\nLeft=0\n[setting]\nReadBuffer=1024\n") << true << QPoint() << "1,024";
    QTest::newRow("Top=100 Left=0 is kept")
        << QByteArray("[position]\nTop=100\nLeft=0\n") << false << QPoint(0, 100) << "1,024";
    QTest::newRow("a place off the desktop is kept")
        << QByteArray("[position]\nTop=-40\nLeft=5000\n") << false << QPoint(5000, -40) << "1,024";
    QTest::newRow("ReadBuffer=2048") << QByteArray("[setting]\nReadBuffer=2048\n") << true << QPoint() << "2,048";
    QTest::newRow("values that are not numbers read as defaults")
        << QByteArray("[position]\nTop=high\nLeft=\n[setting]\nReadBuffer=lots\n") << true << QPoint() << "1,024";
    QTest::newRow("a scan length beyond the range stops at its end")
        << QByteArray("[setting]\nReadBuffer=99999\n") << true << QPoint() << "10,240";
  }
  void startUp() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, centred);
    QFETCH(QPoint, place);
    QFETCH(QString, read_buffer);
    QTemporaryDir dir;
    const QString path = dir.filePath("korvane.ini");
    if (!ini.isEmpty()) write_all(path, ini);
    auto form = make_form(path, script_);
    QCOMPARE(form->pos(), centred ? centred_place() : place);
    QCOMPARE(form->RBuffer->text(), read_buffer);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Only the place is restored; the size is always the working size.
    QCOMPARE(form->frameGeometry().size(), QSize(540, 380));
    QVERIFY(!form->P1->isEnabled());
    QVERIFY(!form->N1->isEnabled());
    QVERIFY(form->acceptDrops());
  }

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
    QVERIFY(script_.boxes.empty());

    // The next start finds both again.
    auto again = make_form(path, script_);
    QCOMPARE(again->pos(), QPoint(120, 80));
    QCOMPARE(again->RBuffer->text(), "3,072");
  }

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
      form->show();
      QVERIFY(QTest::qWaitForWindowExposed(form.get()));
      QCOMPARE(form->Panel2->size(), TForm1::kPanelSize);
      form->Detail1->trigger();  // and off again for the next start
    }
    auto form = make_form(path, script_);
    QVERIFY(!form->Detail1->isChecked());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(form->frameGeometry().size(), QSize(540, 380));
  }

  void createdWithBothSectionsWhenMissing() {
    QTemporaryDir dir;
    const QString path = dir.filePath("korvane.ini");
    make_form(path, script_).reset();
    const QByteArray text = read_all(path);
    QVERIFY2(text.contains("[position]") && text.contains("[setting]"), text.constData());
    for (const char* key : {"Top=", "Left=", "ReadBuffer=1024", "Detail=0"}) QVERIFY2(text.contains(key), key);
    QVERIFY(text.indexOf("[position]") < text.indexOf("[setting]"));
  }

  void unwritableFileIsReported() {
    QTemporaryDir dir;
    // A folder where the file should be: nothing can write it.
    const QString path = dir.filePath("korvane.ini");
    QVERIFY(QDir(dir.path()).mkdir("korvane.ini"));
    make_form(path, script_).reset();
    QCOMPARE(script_.boxes.size(), size_t(1));
    QVERIFY(script_.boxes[0].text.contains(path));
  }

  void fileBesideTheProgramOrInTheUsersConfig_data() {
    QTest::addColumn<QString>("program_dir");  // relative to the scratch folder
    QTest::addColumn<bool>("read_only");        // made read-only by its mode
    QTest::addColumn<QString>("expected_dir");
    QTest::newRow("a writable program folder") << "bin" << false << "bin";
    QTest::newRow("a read-only program folder") << "bin" << true << "config/korvane";
    QTest::newRow("a program folder that cannot exist") << "file/bin" << false << "config/korvane";
  }
  void fileBesideTheProgramOrInTheUsersConfig() {
    QFETCH(QString, program_dir);
    QFETCH(bool, read_only);
    QFETCH(QString, expected_dir);
    QTemporaryDir scratch;
    const QDir root(scratch.path());
    write_all(root.filePath("file"), "a file, not a folder");
    root.mkpath("bin");
    if (read_only) {
      if (geteuid() == 0) QSKIP("root writes into read-only folders; the ctest entry unprivileged.* runs this case");
      QFile::setPermissions(root.filePath("bin"), QFile::ReadOwner | QFile::ExeOwner);
    }
    const QString config = root.filePath("config/korvane");
    const QString path = korvane_ini_path(root.filePath(program_dir), config);
    QCOMPARE(path, QDir(root.filePath(expected_dir)).filePath("korvane.ini"));

    // The window keeps its settings there, creating the folder if need be.
    {
      auto form = make_form(path, script_);
      form->RBufferUD->setValue(512);
    }
    QVERIFY(QFile::exists(path));
    QCOMPARE(make_form(path, script_)->RBuffer->text(), "512");
    QFile::setPermissions(root.filePath("bin"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void defaultPathIsBesideTheTestProgram() {
    // This program's folder (the build tree) can be written.
    QCOMPARE(default_ini_path(), QDir(QCoreApplication::applicationDirPath()).filePath("korvane.ini"));
  }
};

}  // namespace

std::unique_ptr<QObject> make_settings_test() { return std::make_unique<SettingsTest>(); }

#include "settings_test.moc"
