// The entry point's guard and the command line taken as a drop.
#include <QTest>
#include <stdexcept>

#include "suites.h"
#include "ui/entry.h"

using namespace korvane::ui;

namespace {

class EntryTest : public QObject {
  Q_OBJECT

 private slots:
  void exceptionsAreShownAndTheRunEndsWithZero_data() {
    QTest::addColumn<int>("kind");  // 0 none, 1 std::exception, 2 anything else
    QTest::addColumn<int>("body_result");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("a normal run") << 0 << 0 << QStringList{};
    QTest::newRow("a run that returns non-zero still ends with 0") << 0 << 3 << QStringList{};
    QTest::newRow("a standard exception shows its text") << 1 << 0 << QStringList{"disk on fire"};
    QTest::newRow("any other exception shows an empty text") << 2 << 0 << QStringList{""};
  }
  void exceptionsAreShownAndTheRunEndsWithZero() {
    QFETCH(int, kind);
    QFETCH(int, body_result);
    QFETCH(QStringList, shown);
    QStringList seen;
    const int status = guarded_run(
        [&]() -> int {
          if (kind == 1) throw std::runtime_error("disk on fire");
          if (kind == 2) throw 42;
          return body_result;
        },
        [&](const QString& text) { seen << text; });
    QCOMPARE(status, 0);
    QCOMPARE(seen, shown);
  }

  void commandLinePaths_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("absolute") << QStringList{"/rec/a.ts"} << QStringList{"/rec/a.ts"};
    QTest::newRow("relative to the working folder")
        << QStringList{"a.ts", "../b.ts", "sub/"} << QStringList{"/home/u/a.ts", "/home/b.ts", "/home/u/sub"};
    QTest::newRow("file URLs") << QStringList{"file:///rec/%E7%95%AA%E7%B5%84.ts"} << QStringList{"/rec/番組.ts"};
    QTest::newRow("names with spaces and colons")
        << QStringList{"my rec: 1.ts"} << QStringList{"/home/u/my rec: 1.ts"};
    QTest::newRow("empty arguments are skipped") << QStringList{"", "/a.ts"} << QStringList{"/a.ts"};
  }
  void commandLinePaths() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    QCOMPARE(paths_from_arguments(arguments, "/home/u"), paths);
  }
};

}  // namespace

std::unique_ptr<QObject> make_entry_test() { return std::make_unique<EntryTest>(); }

#include "entry_test.moc"
