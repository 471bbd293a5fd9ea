// The analyse and write commands as the window runs them, on a recording
// made by ffmpeg: every view, the two positions, the clip's bytes, the boxes
// of recordings that cannot be read, what the window refuses while a command
// runs, and a recording whose name is not UTF-8.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/ts_builder.h"
#include "form_harness.h"
#include "suites.h"
#include "ui/entry.h"

using namespace korvane::ui::testing;

namespace {

constexpr int kVideoPid = 0x100;  // ffmpeg's first elementary PID
constexpr int kAudioPid = 0x101;
constexpr int kPmtPid = 0x1000;

uint64_t hex_value(const QString& text) {
  bool ok = false;
  const uint64_t value = text.toULongLong(&ok, 16);
  return ok ? value : ~uint64_t{0};
}

QString twelve_digits(uint64_t pos) { return QString("%1").arg(pos, 12, 16, QChar('0')).toUpper(); }

// The packet holds an MPEG-2 sequence header start code.
bool holds_sequence_header(const QByteArray& file, qint64 pos) {
  return file.mid(pos, 188).contains(QByteArray::fromHex("000001B3"));
}

// The PTS in the PES header that starts in the packet at `pos`.
int64_t pts_at(const QByteArray& file, qint64 pos) {
  const auto* p = reinterpret_cast<const uint8_t*>(file.constData() + pos);
  const int adaptation_field_control = (p[3] >> 4) & 3;
  const uint8_t* pes = p + 4 + ((adaptation_field_control & 2) ? 1 + p[4] : 0);
  const uint8_t* t = pes + 9;  // after PES_header_data_length
  return (int64_t(t[0] & 0x0E) << 29) | (int64_t(t[1]) << 22) | (int64_t(t[2] & 0xFE) << 14) | (int64_t(t[3]) << 7) |
         (t[4] >> 1);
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
    form_->FormDropFiles(QStringList{path});
    QVERIFY(form_->P1->isEnabled());
    QVERIFY(run_analyse(*form_));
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
    // The gauge shows the window's latest frame, but the closing box must
    // still show it full.
    QCOMPARE(gauge_under_box, 100);
    const auto boundary = uint64_t(rec_->first_part_size);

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
    std::map<uint64_t, QStringList> video_at;
    int first_part = 0;
    for (size_t i = 0; i < video.size(); ++i) {
      const QStringList& row = video[i];
      QCOMPARE(row[0], QString::number(i));
      QVERIFY2(row[1].startsWith("0x") && row[1].mid(2) == row[1].mid(2).toUpper(), qPrintable(row[1]));
      const uint64_t pos = hex_value(row[1].mid(2));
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
    const uint64_t stereo_at = hex_value(audio[0][1].mid(2));
    const uint64_t surround_at = hex_value(audio[1][1].mid(2));
    QCOMPARE(audio[0][0], "0");
    QCOMPARE(audio[1][0], "1");
    QVERIFY(stereo_at < boundary && surround_at >= boundary);
    for (const QStringList& row : audio) {
      QCOMPARE(pid_at(file_, hex_value(row[1].mid(2))), kAudioPid);
      QCOMPARE(row[2], QString::number(kAudioPid));
    }
    QCOMPARE(audio[0][3], "2");
    QCOMPARE(audio[1][3], "6");

    // Merged: every video record with the channel layout in force when it
    // is shown, that of the last audio record whose PTS is at most 50 ms
    // after its own. The second part's timestamps start again, so across
    // the join the layout is the one before it in the file.
    const auto merged = rows_of(form_->LV_Merge);
    std::vector<QStringList> expected_merge;
    auto shown_by = [this](uint64_t audio_pos, uint64_t video_pos) {
      return pts_at(file_, qint64(audio_pos)) <= pts_at(file_, qint64(video_pos)) + 4500;
    };
    // Both parts start at the same time: the join steps back.
    QVERIFY(pts_at(file_, qint64(surround_at)) < pts_at(file_, qint64(stereo_at)) + 1000);
    for (const auto& [pos, row] : video_at) {
      if (pos < boundary && !shown_by(stereo_at, pos)) continue;
      const QString ch = pos > surround_at && shown_by(surround_at, pos) ? "6" : "2";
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
    uint64_t last_pmt = 0;
    for (qint64 pos = 0; uint64_t(pos) < plan.startpos; pos += 188) {
      if (payload_starts_at(file_, pos) && file_.mid(pos + 4, 2) == QByteArray::fromHex("0002")) last_pmt = uint64_t(pos);
    }
    QVERIFY(last_pmt > 0);
    QCOMPARE(plan.pmtpos, std::optional<uint64_t>(last_pmt));
    QCOMPARE(pid_at(file_, qint64(last_pmt)), kPmtPid);
    QCOMPARE(lines_of(form_->mmresult), (QStringList{"PMT書き出し位置", twelve_digits(last_pmt), "ビデオ書き出し位置",
                                                    twelve_digits(plan.startpos)}));

    const QStringList log = lines_of(form_->Memo1);
    QCOMPARE(log.first(), "TS基本情報収集");
    QCOMPARE(log.last(), "終了");
    QCOMPARE(form_->Gauge1->value(), 0);
    QVERIFY(form_->StatusPanels[0]->text().isEmpty());
    QVERIFY(form_->P1->isEnabled());
    QVERIFY(form_->N1->isEnabled());
    QVERIFY(!form_->Stop1->isEnabled());
    QVERIFY(!form_->busy());

    // A second analysis starts from empty views.
    QVERIFY(run_analyse(*form_));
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
    form_->FormDropFiles(QStringList{out.path()});
    form_->NoHead->setChecked(no_head);
    QVERIFY(run_write(*form_));

    const QString clip = QDir(out.path()).filePath("rec(1440x1080 5.1ch).ts");
    QCOMPARE(QString::fromStdString(form_->lastOutputPath()), clip);
    QByteArray expected = file_.mid(qsizetype(plan.startpos));
    if (!no_head) {
      // The recording's last PAT unit before the start (ffmpeg's PAT fits in
      // one packet), read from the bytes.
      qsizetype pat = -1;
      for (qsizetype at = 0; at + 188 <= qsizetype(plan.startpos); at += 188) {
        if (uint8_t(file_[at]) == 0x47 && (uint8_t(file_[at + 1]) & 0x5F) == 0x40 && file_[at + 2] == 0 &&
            file_[at + 4] == 0 && file_[at + 5] == 0) {
          pat = at;
        }
      }
      QVERIFY(pat >= 0);
      expected = file_.mid(pat, 188) + file_.mid(qsizetype(*plan.pmtpos), 188) + expected;
    }
    const QByteArray written = read_all(clip);
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);

    QCOMPARE(script_.boxes.size(), size_t(2));
    QCOMPARE(script_.boxes[1].kind, Box::Notice);
    QCOMPARE(script_.boxes[1].caption, "korvane");
    QCOMPARE(script_.boxes[1].text, "出力が終わりました");
    // The log ends with where the clip went.
    const QStringList log = no_head ? QStringList{"開始", "Start", "終了", clip}
                                    : QStringList{"開始", "PAT OK", "PMT OK", "Start", "終了", clip};
    QCOMPARE(lines_of(form_->Memo1), log);
    QCOMPARE(form_->Gauge1->value(), 0);
    QVERIFY(form_->StatusPanels[0]->text().isEmpty());
    QVERIFY(form_->P1->isEnabled());
    QVERIFY(form_->N1->isEnabled());
  }

  // その場で切り詰め… asks first; No leaves the recording alone, Yes turns
  // it into null, PAT and PMT units ahead of its own bytes from the start,
  // and 実行 waits for a new analysis of what is left.
  void inPlaceAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
  }
  void inPlaceAsksFirst() {
    QFETCH(bool, yes);
    if (!rec_) QSKIP(qPrintable(why_));
    QTemporaryDir dir;
    const QString path = dir.filePath("rec.ts");
    write_all(path, file_);
    analyse(path);
    const korvane::ClipPlan plan = form_->clipPlan();
    QVERIFY(plan.startpos > 0);
    QVERIFY(form_->InPlace1->isEnabled());
    script_.boxes.clear();
    script_.question_answer = yes;
    if (yes) {
      QVERIFY(run_command(*form_, [this] { form_->InPlace1->trigger(); }));
    } else {
      form_->InPlace1->trigger();
    }
    QVERIFY(!script_.boxes.empty());
    QCOMPARE(script_.boxes[0].kind, Box::Question);
    QVERIFY2(script_.boxes[0].text.contains(path), qPrintable(script_.boxes[0].text));
    const QByteArray now = read_all(path);
    if (!yes) {
      QCOMPARE(script_.boxes.size(), size_t(1));
      QVERIFY(now == file_);
      QVERIFY(form_->N1->isEnabled());
      return;
    }
    const QByteArray kept = file_.mid(qsizetype(plan.startpos));
    QVERIFY(now.size() > kept.size());
    QVERIFY(now.endsWith(kept));
    for (qsizetype pos = 0; pos < now.size() - kept.size(); pos += 188) {
      const int pid = pid_at(now, pos);
      QVERIFY2(pid == 0 || pid == kPmtPid || pid == 0x1FFF, qPrintable(QString::number(pid)));
    }
    QCOMPARE(QString::fromStdString(form_->lastOutputPath()), path);
    QCOMPARE(script_.boxes.back().text, "出力が終わりました");
    QVERIFY(!form_->N1->isEnabled());
    QVERIFY(!form_->InPlace1->isEnabled());
  }

  void failedAnalyses_data() {
    QTest::addColumn<QByteArray>("content");  // null: no file at all
    QTest::addColumn<QString>("message");     // the box's text
    QTest::addColumn<int>("property_rows");
    QTest::newRow("a path that cannot be opened")
        << QByteArray() << QString("ファイルを開けません: %1\n") + std::strerror(ENOENT) << 0;
    QTest::newRow("a file of 100 bytes")
        << QByteArray(100, '\x47') << "[MPEG2-TS]ファイルサイズが小さいので処理できません。" << 0;
    QTest::newRow("no video record") << recording_without_video() << "MPEG2 VIDEOがありません" << 5;
  }
  void failedAnalyses() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(int, property_rows);
    QTemporaryDir dir;
    QString path = dir.filePath("case.ts");
    if (!content.isNull()) write_all(path, content);
    message.replace("%1", path);
    analyse(path);
    QCOMPARE(script_.boxes.size(), size_t(1));
    QCOMPARE(script_.boxes[0].kind, Box::Message);
    QCOMPARE(script_.boxes[0].owner, form_.get());
    QCOMPARE(script_.boxes[0].caption, "korvane");
    QCOMPARE(script_.boxes[0].text, message);
    QCOMPARE(lines_of(form_->mmresult),
             (QStringList{"PMT書き出し位置", "000000000000", "ビデオ書き出し位置", "000000000000"}));
    QCOMPARE(form_->LV_TS_Property->rowCount(), property_rows);
    QCOMPARE(form_->LV_contents->rowCount(), 0);
    QVERIFY(form_->P1->isEnabled());
    // No analysis, no cut: nothing to write.
    QVERIFY(!form_->N1->isEnabled());
  }

  // What is not a regular file is refused at once, whoever would write to
  // it: a FIFO without a writer and a device end with the box, not a hang.
  void notARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a device") << "device";
  }
  void notARegularFile() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = "/dev/null";
    if (kind == "fifo") {
      path = dir.filePath("pipe.ts");
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    analyse(path);
    QCOMPARE(script_.boxes.size(), size_t(1));
    const QString prefix = "ファイルを開けません: " + path + "\n";
    QVERIFY2(script_.boxes[0].text.startsWith(prefix), qPrintable(script_.boxes[0].text));
    QVERIFY(script_.boxes[0].text.size() > prefix.size());  // and why
    QVERIFY(form_->P1->isEnabled());
  }

  void writeWithoutAnAnalysisIsRefused() {
    QVERIFY(run_command(*form_, [this] { form_->N1Click(); }));
    QCOMPARE(script_.boxes.size(), size_t(1));
    QCOMPARE(script_.boxes[0].text, "書き出す位置が解析されていません");
    QVERIFY(form_->lastOutputPath().empty());
  }

  void nothingElseStartsWhileACommandRuns() {
    if (!rec_) QSKIP(qPrintable(why_));
    const QString other = scratch_.filePath("other.ts");
    write_all(other, "x");
    form_->FormDropFiles(QStringList{rec_->path});
    QVERIFY(run_command(*form_, [&] {
      form_->P1->trigger();
      // The analysis runs on: both commands and 開く… are off, 中止 is on, and
      // neither the commands nor a drop get through.
      QVERIFY(form_->busy());
      QVERIFY(!form_->P1->isEnabled());
      QVERIFY(!form_->N1->isEnabled());
      QVERIFY(!form_->Open1->isEnabled());
      QVERIFY(form_->Stop1->isEnabled());
      form_->P1Click();
      form_->N1Click();
      form_->FormDropFiles(QStringList{other});
      QVERIFY(!drop_urls(*form_, {QUrl::fromLocalFile(other)}));
      QVERIFY(!form_->P1->isEnabled());
    }));
    QCOMPARE(script_.boxes.size(), size_t(1));  // no second analysis, no write
    QCOMPARE(script_.boxes[0].text, "解析が終わりました");
    QCOMPARE(form_->L_filename->text(), rec_->path);
    QVERIFY(form_->lastOutputPath().empty());
    QVERIFY(form_->P1->isEnabled());
    QVERIFY(form_->N1->isEnabled());
    QVERIFY(form_->Open1->isEnabled());
    QVERIFY(!form_->Stop1->isEnabled());
  }

  // A name in Shift-JIS, as copied from a Windows share, is no UTF-8: the
  // window must hand the engine its bytes, however it shows them. Given on
  // the command line or dropped, the recording is analysed and written, and
  // the clip keeps the raw base name.
  void nameThatIsNotUtf8_data() {
    QTest::addColumn<bool>("dropped");
    QTest::newRow("on the command line") << false;
    QTest::newRow("dropped") << true;
  }
  void nameThatIsNotUtf8() {
    QFETCH(bool, dropped);
    if (!rec_) QSKIP(qPrintable(why_));
    const std::string base = "\x83\x65\x83\x58\x83\x67";  // テスト in Shift-JIS
    QTemporaryDir dir;
    QTemporaryDir out;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    const std::string raw = folder + "/" + base + ".ts";
    const std::string clip = QFile::encodeName(out.path()).toStdString() + "/" + base + "(1440x1080 5.1ch).ts";
    // QTemporaryDir cannot remove what it cannot name as text.
    struct RemovedAtEnd {
      std::vector<std::string> paths;
      ~RemovedAtEnd() {
        for (const std::string& path : paths) ::unlink(path.c_str());
      }
    } removed{{raw, clip}};
    const int fd = ::open(raw.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, file_.constData(), size_t(file_.size())), ssize_t(file_.size()));
    ::close(fd);

    if (dropped) {
      QByteArray encoded = "file://" + QByteArray::fromStdString(raw).toPercentEncoding("/");
      QVERIFY(drop_urls(*form_, {QUrl::fromEncoded(encoded)}));
    } else {
      form_->FormDropFiles(korvane::ui::paths_from_arguments({base + ".ts"}, folder));
    }
    QCOMPARE(form_->inputPath(), raw);
    QVERIFY(form_->P1->isEnabled());
    QVERIFY(run_analyse(*form_));
    QCOMPARE(script_.boxes.size(), size_t(1));
    QCOMPARE(script_.boxes[0].text, "解析が終わりました");
    QVERIFY(form_->clipPlan().startpos > 0);

    form_->FormDropFiles(QStringList{out.path()});
    QVERIFY(run_write(*form_));
    QCOMPARE(form_->lastOutputPath(), clip);
    struct stat info {};
    QCOMPARE(::stat(clip.c_str(), &info), 0);
    QCOMPARE(qint64(info.st_size), file_.size() - qint64(form_->clipPlan().startpos));
  }
};

}  // namespace

std::unique_ptr<QObject> make_commands_test() { return std::make_unique<CommandsTest>(); }

#include "commands_test.moc"
