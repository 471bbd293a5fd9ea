// The entry point's guard, its options and the command line taken as a drop.
#include <QTest>
#include <stdexcept>

#include "suites.h"
#include "ts/trace.h"
#include "ui/entry.h"

using namespace korvane::ui;

namespace {

class EntryTest : public QObject {
  Q_OBJECT

 private slots:
  // The expected status is no column because it is 0 in every row; the rows differ in what is
  // thrown and which texts reach the user.
  void exceptionsAreShownAndTheRunEndsWithZero_data() {
    QTest::addColumn<int>("kind");  // 0 none, 1 std::exception, 2 anything else
    QTest::addColumn<int>("body_result");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("a normal run") << 0 << 0 << QStringList{};
    QTest::newRow("a run that returns non-zero still ends with 0") << 0 << 3 << QStringList{};
    QTest::newRow("a standard exception shows its text") << 1 << 0 << QStringList{"disk on fire"};
    // A list with one empty text is not an empty list: the user is still shown something, only
    // without words.
    QTest::newRow("any other exception shows an empty text") << 2 << 0 << QStringList{""};
  }
  void exceptionsAreShownAndTheRunEndsWithZero() {
    QFETCH(int, kind);
    QFETCH(int, body_result);
    QFETCH(QStringList, shown);
    QStringList seen;
    // The first function stands for the program's run and the second for the box that shows an
    // error. Collecting the texts checks both their content and how many times the box was asked
    // for.
    const int status = guarded_run(
        [&]() -> int {
          if (kind == 1) throw std::runtime_error("disk on fire");
          // An int has no what(), so it can be caught only by a handler for any type, and there is
          // no text to show.
          if (kind == 2) throw 42;
          return body_result;
        },
        [&](const QString& text) { seen << text; });
    QCOMPARE(status, 0);
    QCOMPARE(seen, shown);
  }

  void commandLinePaths_data() {
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArrayList>("paths");
    QTest::newRow("none") << QByteArrayList{} << QByteArrayList{};
    QTest::newRow("absolute") << QByteArrayList{"/rec/a.ts"} << QByteArrayList{"/rec/a.ts"};
    // Against /home/u, "../b.ts" climbs to /home/b.ts, "./c.ts" loses its dot and "sub/" loses its
    // closing slash.
    QTest::newRow("relative to the working folder")
        << QByteArrayList{"a.ts", "../b.ts", "sub/", "./c.ts"}
        << QByteArrayList{"/home/u/a.ts", "/home/b.ts", "/home/u/sub", "/home/u/c.ts"};
    QTest::newRow("file URLs") << QByteArrayList{"file:///rec/%E7%95%AA%E7%B5%84.ts"}
                               << QByteArrayList{"/rec/\xE7\x95\xAA\xE7\xB5\x84.ts"};
    QTest::newRow("names with spaces and colons")
        << QByteArrayList{"my rec: 1.ts"} << QByteArrayList{"/home/u/my rec: 1.ts"};
    QTest::newRow("empty arguments are skipped") << QByteArrayList{"", "/a.ts"} << QByteArrayList{"/a.ts"};
    // Shift-JIS bytes, which are no UTF-8, pass through unchanged.
    QTest::newRow("a name that is not UTF-8")
        << QByteArrayList{"\x83\x65\x83\x58\x83\x67.ts"} << QByteArrayList{"/home/u/\x83\x65\x83\x58\x83\x67.ts"};
    // Each escape stands for one byte, so %83%65 must become 0x83 0x65. Decoding by way of Unicode
    // text would damage a name that is not UTF-8.
    QTest::newRow("a file URL of such a name")
        << QByteArrayList{"file:///rec/%83%65%83%58%83%67.ts"} << QByteArrayList{"/rec/\x83\x65\x83\x58\x83\x67.ts"};
  }
  void commandLinePaths() {
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArrayList, paths);
    std::vector<std::string> in;
    for (const QByteArray& argument : arguments) in.push_back(argument.toStdString());
    std::vector<std::string> expected;
    for (const QByteArray& path : paths) expected.push_back(path.toStdString());
    // The working folder is passed in, so the result does not depend on where the tests are run.
    QCOMPARE(paths_from_arguments(in, "/home/u"), expected);
  }

  void traceIsAnOptionNotAFile() {
    std::string program = "korvane", trace = "--trace", a = "a.ts", b = "b.ts";
    // The option stands between two files, which shows that it is found in any place and that the
    // files keep their order around it.
    std::vector<char*> argv{program.data(), a.data(), trace.data(), b.data()};
    const WindowArguments with = window_arguments(int(argv.size()), argv.data());
    QVERIFY(with.trace);
    QCOMPARE(with.files, (std::vector<std::string>{"a.ts", "b.ts"}));
    // A count of 2 ends the arguments after a.ts although the array goes on to --trace, so the
    // count must be obeyed.
    const WindowArguments without = window_arguments(2, argv.data());
    QVERIFY(!without.trace);
    QCOMPARE(without.files, std::vector<std::string>{"a.ts"});
  }

  void helpAndVersionAreOptionsNotFiles_data() {
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::addColumn<int>("files");
    QTest::newRow("--help") << QByteArrayList{"--help"} << true << false << 0;
    QTest::newRow("-h beside a file") << QByteArrayList{"a.ts", "-h"} << true << false << 1;
    QTest::newRow("--version") << QByteArrayList{"--version"} << false << true << 0;
    // "--helpful.ts" begins with "--help" but is a file: an option must match as a whole word.
    QTest::newRow("neither") << QByteArrayList{"a.ts", "--helpful.ts"} << false << false << 2;
  }
  void helpAndVersionAreOptionsNotFiles() {
    QFETCH(QByteArrayList, arguments);
    QFETCH(bool, help);
    QFETCH(bool, version);
    QFETCH(int, files);
    std::vector<std::string> words{"korvane"};
    for (const QByteArray& argument : arguments) words.push_back(argument.toStdString());
    std::vector<char*> argv;
    // The pointers are taken only once words is complete, since a later push_back could move the
    // strings and leave them dangling.
    for (std::string& word : words) argv.push_back(word.data());
    const WindowArguments parsed = window_arguments(int(argv.size()), argv.data());
    QCOMPARE(parsed.help, help);
    QCOMPARE(parsed.version, version);
    QCOMPARE(int(parsed.files.size()), files);
  }

  void traceIsOffUnlessAsked() {
    set_window_trace(true);
    QCOMPARE(korvane::trace_sink(), stdout);
    // The sink is shared by the whole process, so this both checks switching off and keeps later
    // suites from tracing.
    set_window_trace(false);
    QVERIFY(korvane::trace_sink() == nullptr);
  }
};

}  // namespace

std::unique_ptr<QObject> make_entry_test() { return std::make_unique<EntryTest>(); }

#include "entry_test.moc"
