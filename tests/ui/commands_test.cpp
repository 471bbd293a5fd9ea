// The analyse and write commands as the window runs them, on a recording
// made by ffmpeg: every view, the two positions, the clip's bytes, and what
// the window refuses while a command runs.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <map>

#include "fixtures/ts_builder.h"
#include "form_harness.h"
#include "suites.h"

using namespace korvane::ui::testing;

namespace {

constexpr int kVideoPid = 0x100;  // ffmpeg's first elementary PID
constexpr int kAudioPid = 0x101;
constexpr int kPmtPid = 0x1000;

uint32_t hex_value(const QString& text) {
  bool ok = false;
  const uint32_t value = text.toUInt(&ok, 16);
  return ok ? value : 0xFFFFFFFF;
}

QString twelve_digits(uint32_t pos) { return QString("%1").arg(pos, 12, 16, QChar('0')).toUpper(); }

// The packet holds an MPEG-2 sequence header start code.
bool holds_sequence_header(const QByteArray& file, qint64 pos) {
  return file.mid(pos, 188).contains(QByteArray::fromHex("000001B3"));
}

// A recording without any video record: PAT, a PMT naming one MPEG-2 stream
// that never appears, and null packets.
QByteArray recording_without_video() {
  namespace fx = korvane::fixtures;
  fx::Bytes bytes = fx::psi_packet(0, fx::pat_section(1, {{1, kPmtPid}}));
  fx::append(bytes, fx::psi_packet(kPmtPid, fx::pmt_section(1, kVideoPid, {{0x02, kVideoPid, {}}})));
  for (int i = 0; i < 3000; ++i) fx::append(bytes, fx::null_packet());
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

class CommandsTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  std::optional<Recording> rec_;
  QString why_;
  QByteArray file_;
  DialogScript script_;
  std::unique_ptr<TForm1> form_;

  void analyse(const QString& path) {
    form_->FormDropFiles({path});
    QVERIFY(form_->P1->isEnabled());
    form_->P1->trigger();
  }

 private slots:
  void initTestCase() {
    rec_ = make_two_part_recording(scratch_.path(), &why_);
    if (rec_) file_ = read_all(rec_->path);
  }
  void init() {
    script_ = {};
    form_ = make_form(scratch_.filePath("korvane.ini"), script_);
  }
  void cleanup() { form_.reset(); }

  void analysisFillsEveryView() {
    if (!rec_) QSKIP(qPrintable(why_));
    int gauge_under_box = -1;
    script_.during_box = [this, &gauge_under_box](const Box&) { gauge_under_box = form_->Gauge1->value(); };
    analyse(rec_->path);
    // The gauge moves only when the queue runs, but the closing box must
    // still show it full.
    QCOMPARE(gauge_under_box, 100);
    const qint64 boundary = rec_->first_part_size;

    // Closed by the box without an owner, captioned korvane; two audio
    // records, so no caution line.
    QCOMPARE(script_.boxes.size(), size_t(1));
    QCOMPARE(script_.boxes[0].kind, Box::Notice);
    QCOMPARE(script_.boxes[0].caption, "korvane");
    QCOMPARE(script_.boxes[0].text, "解析が終わりました");

    const std::vector<QStringList> properties{{"Packet Size", "188"}, {"headerdummy", "0"}, {"taildummy", "0"},
                                              {"dummylength", "0"}, {"filesize", QString::number(file_.size())}};
    QCOMPARE(rows_of(form_->LV_TS_Property), properties);

    // The PMT's two streams, described and both checked (the audio PID is
    // the video's companion: same PID with the low four bits cleared).
    const auto pids = rows_of(form_->LV_pid);
    QCOMPARE(pids.size(), size_t(2));
    QCOMPARE(pids[0].mid(0, 2), (QStringList{"0002", "0100"}));
    QVERIFY2(pids[0][2].startsWith("MPEG2 720x480 "), qPrintable(pids[0][2]));
    QCOMPARE(pids[1].mid(0, 2), (QStringList{"000f", "0101"}));
    QVERIFY2(pids[1][2].contains("48000Hz"), qPrintable(pids[1][2]));
    for (int r = 0; r < 2; ++r) QCOMPARE(form_->LV_pid->item(r, 0)->checkState(), Qt::Checked);

    // Video records: one per sequence header, at packets of the video PID
    // that start a payload, with the picture size of their part.
    const auto video = rows_of(form_->LV_Video);
    QVERIFY(video.size() >= 2);
    std::map<uint32_t, QStringList> video_at;
    int first_part = 0;
    for (size_t i = 0; i < video.size(); ++i) {
      const QStringList& row = video[i];
      QCOMPARE(row[0], QString::number(i));
      QVERIFY2(row[1].startsWith("0x") && row[1].mid(2) == row[1].mid(2).toUpper(), qPrintable(row[1]));
      const uint32_t pos = hex_value(row[1].mid(2));
      QCOMPARE(pos % 188, 0u);
      QCOMPARE(pid_at(file_, pos), kVideoPid);
      QVERIFY(payload_starts_at(file_, pos));
      QVERIFY(holds_sequence_header(file_, pos));
      QCOMPARE(row[2], QString::number(kVideoPid));
      const bool first = pos < boundary;
      first_part += first;
      QCOMPARE(row.mid(3), first ? QStringList({"720", "480"}) : QStringList({"1440", "1080"}));
      if (i > 0) QVERIFY(pos > hex_value(video[i - 1][1].mid(2)));
      video_at[pos] = row;
    }
    QVERIFY(first_part > 0 && first_part < int(video.size()));

    // Audio records: stereo from the first part, 5.1 from the second.
    const auto audio = rows_of(form_->LV_Audio);
    QCOMPARE(audio.size(), size_t(2));
    const uint32_t stereo_at = hex_value(audio[0][1].mid(2));
    const uint32_t surround_at = hex_value(audio[1][1].mid(2));
    QCOMPARE(audio[0][0], "0");
    QCOMPARE(audio[1][0], "1");
    QVERIFY(stereo_at < boundary && surround_at >= boundary);
    for (const QStringList& row : audio) {
      QCOMPARE(pid_at(file_, hex_value(row[1].mid(2))), kAudioPid);
      QCOMPARE(row[2], QString::number(kAudioPid));
    }
    QCOMPARE(audio[0][3], "2");
    QCOMPARE(audio[1][3], "6");

    // Merged: every video record after the first audio record, with the
    // channel layout in force there.
    const auto merged = rows_of(form_->LV_Merge);
    std::vector<QStringList> expected_merge;
    for (const auto& [pos, row] : video_at) {
      if (pos < stereo_at) continue;
      const QString ch = pos > surround_at ? "6" : "2";
      expected_merge.push_back({QString::number(expected_merge.size()), row[1], "1", row[3], row[4], ch});
    }
    QCOMPARE(merged, expected_merge);

    // Segments: one per run of merged records of equal size and layout; the
    // last, the one written, is the 5.1 part.
    std::vector<QStringList> segments;
    QStringList run;
    for (const QStringList& row : expected_merge) {
      if (row.mid(3) == run) continue;
      run = row.mid(3);
      segments.push_back({QString("%1x%2 %3ch").arg(run[0], run[1], run[2] == "6" ? "5.1" : run[2])});
    }
    QCOMPARE(rows_of(form_->LV_contents), segments);
    QCOMPARE(segments.back(), QStringList{"1440x1080 5.1ch"});

    // The start: the first video record after the switch to 5.1; the PMT:
    // the last PMT packet before it.
    const korvane::ClipPlan& plan = form_->clipPlan();
    QCOMPARE(plan.startpos, video_at.upper_bound(surround_at)->first);
    uint32_t last_pmt = 0;
    for (qint64 pos = 0; pos < plan.startpos; pos += 188) {
      if (payload_starts_at(file_, pos) && file_.mid(pos + 4, 2) == QByteArray::fromHex("0002")) last_pmt = uint32_t(pos);
    }
    QVERIFY(last_pmt > 0);
    QCOMPARE(plan.pmtpos, last_pmt);
    QCOMPARE(pid_at(file_, plan.pmtpos), kPmtPid);
    QCOMPARE(lines_of(form_->mmresult), (QStringList{"PMT書き出し位置", twelve_digits(plan.pmtpos), "ビデオ書き出し位置",
                                                    twelve_digits(plan.startpos)}));

    const QStringList log = lines_of(form_->Memo1);
    QCOMPARE(log.first(), "TS基本情報収集");
    QCOMPARE(log.last(), "終了");
    QCOMPARE(form_->Gauge1->value(), 0);
    QVERIFY(form_->StatusPanels[0]->text().isEmpty());
    QVERIFY(form_->P1->isEnabled());
    QVERIFY(form_->N1->isEnabled());
    QVERIFY(!form_->busy());

    // A second analysis starts from empty views.
    form_->P1->trigger();
    QCOMPARE(rows_of(form_->LV_Video), video);
    QCOMPARE(rows_of(form_->LV_contents), segments);
    QCOMPARE(lines_of(form_->mmresult).size(), 4);
  }

  void writeCopiesFromTheStart_data() {
    QTest::addColumn<bool>("no_head");
    QTest::newRow("NoHead checked: the tail alone") << true;
    QTest::newRow("NoHead unchecked: PAT and PMT in front") << false;
  }
  void writeCopiesFromTheStart() {
    QFETCH(bool, no_head);
    if (!rec_) QSKIP(qPrintable(why_));
    analyse(rec_->path);
    const korvane::ClipPlan plan = form_->clipPlan();
    QVERIFY(plan.startpos > 0);
    QTemporaryDir out;
    form_->FormDropFiles({out.path()});
    form_->NoHead->setChecked(no_head);
    form_->N1->trigger();

    const QString clip = QDir(out.path()).filePath("rec(1440x1080 5.1ch).ts");
    QCOMPARE(QString::fromStdString(form_->lastOutputPath()), clip);
    QByteArray expected = file_.mid(plan.startpos);
    if (!no_head) expected = file_.left(188) + file_.mid(plan.pmtpos, 188) + expected;
    const QByteArray written = read_all(clip);
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);

    QCOMPARE(script_.boxes.size(), size_t(2));
    QCOMPARE(script_.boxes[1].kind, Box::Notice);
    QCOMPARE(script_.boxes[1].caption, "korvane");
    QCOMPARE(script_.boxes[1].text, "出力が終わりました");
    const QStringList log = no_head ? QStringList{"開始", "Start", "終了"}
                                    : QStringList{"開始", "PAT OK", "PMT OK", "Start", "終了"};
    QCOMPARE(lines_of(form_->Memo1), log);
    QCOMPARE(form_->Gauge1->value(), 0);
    QVERIFY(form_->StatusPanels[0]->text().isEmpty());
    QVERIFY(form_->P1->isEnabled());
    QVERIFY(form_->N1->isEnabled());
  }

  void failedAnalyses_data() {
    QTest::addColumn<QByteArray>("content");  // null: no file at all
    QTest::addColumn<QString>("message");     // empty: no box
    QTest::addColumn<bool>("write_on");
    QTest::addColumn<int>("property_rows");
    QTest::newRow("a path that cannot be opened") << QByteArray() << "" << true << 0;
    QTest::newRow("a file of 100 bytes")
        << QByteArray(100, '\x47') << "[MPEG2-TS]ファイルサイズが小さいので処理できません。" << true << 0;
    QTest::newRow("no video record") << recording_without_video() << "MPEG2 VIDEOがありません" << false << 5;
  }
  void failedAnalyses() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(bool, write_on);
    QFETCH(int, property_rows);
    QTemporaryDir dir;
    const QString path = dir.filePath("case.ts");
    if (!content.isNull()) write_all(path, content);
    analyse(path);
    if (message.isEmpty()) {
      QVERIFY(script_.boxes.empty());
    } else {
      QCOMPARE(script_.boxes.size(), size_t(1));
      QCOMPARE(script_.boxes[0].kind, Box::Message);
      QCOMPARE(script_.boxes[0].owner, form_.get());
      QCOMPARE(script_.boxes[0].caption, "korvane");
      QCOMPARE(script_.boxes[0].text, message);
    }
    QCOMPARE(lines_of(form_->mmresult),
             (QStringList{"PMT書き出し位置", "000000000000", "ビデオ書き出し位置", "000000000000"}));
    QCOMPARE(form_->LV_TS_Property->rowCount(), property_rows);
    QCOMPARE(form_->LV_contents->rowCount(), 0);
    QVERIFY(form_->P1->isEnabled());
    QCOMPARE(form_->N1->isEnabled(), write_on);
  }

  void writeWithoutAnAnalysisIsRefused() {
    form_->N1Click();
    QCOMPARE(script_.boxes.size(), size_t(1));
    QCOMPARE(script_.boxes[0].text, "書き出す位置が解析されていません");
    QVERIFY(form_->lastOutputPath().empty());
  }

  void nothingElseStartsWhileACommandRuns() {
    if (!rec_) QSKIP(qPrintable(why_));
    const QString other = scratch_.filePath("other.ts");
    write_all(other, "x");
    bool checked = false;
    script_.during_box = [&](const Box&) {
      if (checked) return;
      checked = true;
      // Inside the analysis: both commands are off, and neither they nor a
      // drop get through.
      QVERIFY(form_->busy());
      QVERIFY(!form_->P1->isEnabled());
      QVERIFY(!form_->N1->isEnabled());
      form_->P1Click();
      form_->N1Click();
      form_->FormDropFiles({other});
      QVERIFY(!form_->P1->isEnabled());
    };
    analyse(rec_->path);
    QVERIFY(checked);
    QCOMPARE(script_.boxes.size(), size_t(1));  // no second analysis, no write
    QCOMPARE(form_->L_filename->text(), rec_->path);
    QVERIFY(form_->lastOutputPath().empty());
    QVERIFY(form_->P1->isEnabled());
    QVERIFY(form_->N1->isEnabled());
  }

  void closingDuringACommandWaitsForItsEnd_data() {
    QTest::addColumn<bool>("during_write");
    QTest::newRow("during the analysis") << false;
    QTest::newRow("during the write") << true;
  }
  void closingDuringACommandWaitsForItsEnd() {
    QFETCH(bool, during_write);
    if (!rec_) QSKIP(qPrintable(why_));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    QTemporaryDir out;
    if (during_write) {
      analyse(rec_->path);
      form_->FormDropFiles({out.path()});
    }
    const size_t boxes_before = script_.boxes.size();
    bool still_open = false;
    script_.during_box = [&](const Box&) {
      form_->close();
      still_open = form_->isVisible();
    };
    if (during_write) {
      form_->N1->trigger();
    } else {
      analyse(rec_->path);
    }
    QVERIFY(still_open);
    QCOMPARE(script_.boxes.size(), boxes_before + 1);
    QVERIFY(form_->stop_requested());
    QTRY_VERIFY(!form_->isVisible());
    if (during_write) {
      // The clip was closed whole before the window went.
      const QByteArray clip = read_all(QString::fromStdString(form_->lastOutputPath()));
      QCOMPARE(clip.size(), file_.size() - qsizetype(form_->clipPlan().startpos));
    }
  }
};

}  // namespace

std::unique_ptr<QObject> make_commands_test() { return std::make_unique<CommandsTest>(); }

#include "commands_test.moc"
