// The commercial breaks in the window, on a recording ffmpeg makes: 6.3 s of
// speech, a break of two 15 s spots (each with a short silence at its head
// and tail), 6 s of speech. The break is drawn over the strip, its pictures
// open on a click, and the remembered choice writes the programme without it.
#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QCheckBox>
#include <QTest>

#include "form_harness.h"
#include "suites.h"
#include "ui/breaks_control.h"
#include "ui/timeline_strip.h"

using namespace korvane::ui::testing;

namespace {

constexpr double kBreakStart = 6.3;
constexpr double kBreakEnd = 36.3;
constexpr double kGop = 12 * 1001.0 / 24000.0;

bool make_break_recording(const QString& path, QString* why) {
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  if (ffmpeg.isEmpty()) {
    *why = "ffmpeg is not installed (scripts/setup-deps.sh installs it)";
    return false;
  }
  const QString speech = "0.25*sin(2*PI*(180+40*sin(2*PI*0.7*t))*t)*(0.55+0.45*sin(2*PI*4*t))";
  const QString spot = "0.3*sin(2*PI*600*t)*(0.7+0.3*sin(2*PI*2*t))";
  auto piece = [](const QString& expr, double seconds, int n) {
    return QString("aevalsrc=%1|%1:s=48000:d=%2[a%3];").arg(expr).arg(seconds).arg(n);
  };
  // Speech, then each spot: 0.2 s of silence, its sound, 0.3 s of silence.
  const QString filter = piece(speech, kBreakStart, 0) + piece("0", 0.2, 1) + piece(spot, 14.5, 2) +
                         piece("0", 0.5, 3) + piece(spot, 14.5, 4) + piece("0", 0.3, 5) + piece(speech, 6, 6) +
                         "[a0][a1][a2][a3][a4][a5][a6]concat=n=7:v=0:a=1[out]";
  QProcess run;
  run.start(ffmpeg, {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                     "color=c=gray:size=176x480:rate=24000/1001:duration=42.3", "-filter_complex", filter, "-map",
                     "0:v", "-map", "[out]", "-c:v", "mpeg2video", "-g", "12", "-b:v", "100k", "-c:a", "aac",
                     "-f", "mpegts", path});
  if (!run.waitForFinished(120000) || run.exitCode() != 0) {
    *why = "ffmpeg failed: " + QString::fromUtf8(run.readAllStandardError());
    return false;
  }
  return true;
}

class BreaksWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  DialogScript script_;
  std::unique_ptr<TForm1> form_;

 private slots:
  void init() {
    script_ = {};
    form_ = make_form(scratch_.filePath("korvane.ini"), script_);
  }
  void cleanup() { form_.reset(); }

  void breakDrawnShownAndLeftOut() {
    const QString rec = scratch_.filePath("rec.ts");
    QString why;
    if (!make_break_recording(rec, &why)) QSKIP(qPrintable(why));
    form_->FormDropFiles(QStringList{rec});
    QVERIFY(run_analyse(*form_));
    korvane::ui::BreaksOverlay* overlay = form_->Breaks1->overlay();
    QTRY_COMPARE_WITH_TIMEOUT(overlay->breaks().size(), size_t(1), 60000);
    const korvane::FoundBreak b = overlay->breaks()[0];
    QCOMPARE(b.spots, (std::vector<int>{15, 15}));

    // Drawn where its bytes lie on the strip's bar, the whole recording here.
    const korvane::ui::TimelineStrip* strip = form_->Timeline1;
    const QRect bar = strip->barRect();
    const qint64 size = QFileInfo(rec).size();
    QCOMPARE(strip->length(), uint64_t(size));
    const int middle = bar.left() + 1 + int(double(b.startpos + b.endpos) / 2 * (bar.width() - 2) / double(size));
    QCOMPARE(overlay->breakAt(middle), std::optional<size_t>(0));
    QCOMPARE(overlay->breakAt(bar.left() + 2), std::optional<size_t>());
    // Its span by the recipe, within a GOP, on the video clock (PTS from
    // the first picture, which ffmpeg puts at the audio's start).
    const double seconds_in = double(b.start_pts - form_->Breaks1->firstPts()) / 90000;
    QVERIFY2(std::abs(seconds_in - kBreakStart) <= kGop + 0.01, qPrintable(QString::number(seconds_in)));
    const double seconds_out = double(b.end_pts - form_->Breaks1->firstPts()) / 90000;
    QVERIFY2(std::abs(seconds_out - kBreakEnd) <= kGop + 0.01, qPrintable(QString::number(seconds_out)));

    // A click opens its pictures: the programme and the break either side of both ends.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(middle, bar.center().y()));
    QDialog* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = form_->findChild<QDialog*>("BreakPictures")) != nullptr, 60000);
    int pictures = 0;
    for (const QLabel* label : box->findChildren<QLabel*>()) pictures += label->pixmap().isNull() ? 0 : 1;
    QCOMPARE(pictures, 4);
    box->close();

    // The choice is remembered, and the clip is the recording without the
    // break. The recording starts with its programme, so only the choice
    // gives 実行 something to write; the trim in place keeps one range.
    QVERIFY(!form_->N1->isEnabled());
    form_->Breaks1->DropBreaks1->setChecked(true);
    QVERIFY(form_->N1->isEnabled());
    QVERIFY(!form_->InPlace1->isEnabled());
    QCOMPARE(QSettings(form_->iniPath(), QSettings::IniFormat).value("setting/DropBreaks").toInt(), 1);
    form_->NoHead->setChecked(true);
    QVERIFY(run_write(*form_));
    QCOMPARE(QFileInfo(form_->lastOutputPath().c_str()).size(), size - qint64(b.endpos - b.startpos));
    DialogScript again;
    const std::unique_ptr<TForm1> next = make_form(form_->iniPath(), again);
    QVERIFY(next->Breaks1->DropBreaks1->isChecked());
  }
};

}  // namespace

std::unique_ptr<QObject> make_breaks_window_test() { return std::make_unique<BreaksWindowTest>(); }

#include "breaks_window_test.moc"
