// The cut by the broadcast's schedule in the window: a recording built here
// packet by packet with a PCR, a TOT every five seconds and EIT p/f every
// second, analysed with 番組情報, shows the programme and both ends of its
// clip, and 実行 writes exactly those bytes; a chosen segment goes back to the
// rule's kind of cut; the choice outlives the window; and with
// 音声・解像度の変化 nothing differs from a window without the choice.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTest>

#include "analysis/scan_fixtures.h"
#include "fixtures/section_writer.h"
#include "form_harness.h"
#include "suites.h"
#include "ui/cut_frames_view.h"
#include "ui/timeline_strip.h"

using namespace korvane::ui::testing;
namespace kf = korvane::fixtures;
namespace kt = korvane::testing;

namespace {

constexpr qint64 kPacket = 188;
constexpr uint16_t kPcrPid = 0x01FF;  // a PID of its own, as broadcasts often have it
constexpr uint16_t kService = 1;
constexpr uint64_t kFirstPcr = 900000;
constexpr int kSeconds = 12;       // of recording, one block of packets each
constexpr int kPerSecond = 20;     // packets in a block
constexpr int kLayoutChange = 1;   // the block where 1440x1080 5.1 begins
constexpr unsigned kClock = 20 * 3600;  // the broadcast's clock at the first PCR
constexpr unsigned kProgrammeStart = kClock + 3;
constexpr uint32_t kProgrammeLength = 5;
// "ニュース" as ARIB 8-bit text: GL holds the kanji set at the start, so each
// letter is its JIS X 0208 code.
const kf::Bytes kAribName = {0x25, 0x4B, 0x25, 0x65, 0x21, 0x3C, 0x25, 0x39};

kf::Bytes pcr_packet(uint64_t base) {
  kf::PacketSpec header;
  header.pid = kPcrPid;
  header.adaptation_field_control = 2;
  header.adaptation = {0x10,  // PCR_flag
                     uint8_t(base >> 25), uint8_t(base >> 17), uint8_t(base >> 9), uint8_t(base >> 1),
                     uint8_t(((base & 1) << 7) | 0x7E), 0x00};
  return kf::make_packet(header);
}

kf::EitEventSpec event(uint16_t id, unsigned start, uint32_t length, const kf::Bytes& name) {
  kf::EitEventSpec e;
  e.event_id = id;
  e.start = kf::SiTime{2024, 3, 10, start};
  e.duration = length;
  e.language = "jpn";
  e.name = name;
  return e;
}

// Block k holds, in this order: a PCR at k seconds, a TOT (every fifth
// block), EIT p/f, an AAC header, a sequence header whose picture is shown
// 0.1 s after the PCR, and a picture half a second later. Event 1 is on air
// until the programme (event 2) starts at 20:00:03; event 3 follows it.
QByteArray scheduled_recording() {
  kf::PacketPlan plan;
  plan.at(0, kt::pat_packet());
  plan.at(1, kf::psi_packet(kt::kPmtPid, kf::pmt_section(kService, kPcrPid, {{kt::kMpeg2, kt::kVideoPid, {}},
                                                                               {kt::kAac, kt::kAudioPid, {}}})));
  uint8_t cc_tot = 0, cc_eit = 0;
  const kf::Bytes other = {0x25, 0x5B, 0x25, 0x39};  // not read: any two letters
  for (int k = 0; k < kSeconds; ++k) {
    uint32_t at = 10 + uint32_t(k) * kPerSecond;
    const uint64_t pcr = kFirstPcr + uint64_t(k) * 90000;
    plan.at(at++, pcr_packet(pcr));
    if (k % 5 == 0) {
      for (kf::Bytes& p : kf::section_packets(0x0014, {kf::tot_section({2024, 3, 10, kClock + unsigned(k)})}, cc_tot)) {
        plan.at(at++, std::move(p));
      }
    }
    const bool programme_on = kClock + unsigned(k) >= kProgrammeStart;
    const kf::EitEventSpec present = programme_on ? event(2, kProgrammeStart, kProgrammeLength, kAribName)
                                                  : event(1, kClock - 600, 603, other);
    const kf::EitEventSpec following = programme_on ? event(3, kProgrammeStart + kProgrammeLength, 600, other)
                                                    : event(2, kProgrammeStart, kProgrammeLength, kAribName);
    for (kf::Bytes& p : kf::section_packets(0x0012, {kf::eit_section(0x4E, kService, 0, {present}),
                                                     kf::eit_section(0x4E, kService, 1, {following})},
                                            cc_eit)) {
      plan.at(at++, std::move(p));
    }
    const bool hd = k >= kLayoutChange;
    plan.at(10 + uint32_t(k) * kPerSecond + 8, kt::aac_packet(kt::kAudioPid, hd ? 6 : 2));
    plan.at(10 + uint32_t(k) * kPerSecond + 10,
            kt::mpeg2_packet(kt::kVideoPid, hd ? 1440 : 720, hd ? 1080 : 480, kf::PesTimes{pcr + 9000}));
    plan.at(10 + uint32_t(k) * kPerSecond + 15, kt::picture_packet(kt::kVideoPid, kf::PesTimes{pcr + 9000 + 45000}));
  }
  const kf::Bytes bytes = plan.build(10 + kSeconds * kPerSecond);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

uint8_t byte(const QByteArray& file, qint64 at) { return uint8_t(file[at]); }
int bcd(uint8_t b) { return (b >> 4) * 10 + (b & 15); }

struct Expected {
  qint64 startpos = 0;
  std::optional<qint64> endpos;
  int64_t start_ms = 0;  // on the video clock: from the first video PES start's timestamp
  int64_t end_ms = 0;
};

// The schedule's cut read from the bytes: anchors where a TOT starts, on
// the clock interpolated by the byte between the PCRs before and after it;
// entry points where the video PID starts a PES packet holding a sequence
// header, at their PTS; the entry shown nearest the programme's start
// within a tenth of a second (else the last at or before it), and likewise
// at its end (else the first at or after it).
Expected expected_cut(const QByteArray& file, unsigned start_s = kProgrammeStart, unsigned length_s = kProgrammeLength) {
  struct Anchor {
    int64_t wall, stc;
  };
  std::vector<std::pair<qint64, int64_t>> entries, pcrs, tots;
  std::optional<int64_t> first_pts;
  for (qint64 at = 0; at + kPacket <= file.size(); at += kPacket) {
    const int pid = pid_at(file, at);
    const bool start = payload_starts_at(file, at);
    const bool adaptation = byte(file, at + 3) & 0x20;
    if (pid == kPcrPid && adaptation && byte(file, at + 4) >= 7 && (byte(file, at + 5) & 0x10)) {
      pcrs.push_back({at, (int64_t(byte(file, at + 6)) << 25) | (int64_t(byte(file, at + 7)) << 17) |
                              (int64_t(byte(file, at + 8)) << 9) | (int64_t(byte(file, at + 9)) << 1) |
                              (byte(file, at + 10) >> 7)});
    }
    if (pid == 0x0014 && start && byte(file, at + 5) == 0x73) {
      const qint64 t = at + 5;  // pointer_field 0: the section; UTC_time's BCD at bytes 5..7
      tots.push_back({at, bcd(byte(file, t + 5)) * 3600 + bcd(byte(file, t + 6)) * 60 + bcd(byte(file, t + 7))});
    }
    if (pid == kt::kVideoPid && start) {
      const qint64 pes = at + (adaptation ? 5 + byte(file, at + 4) : 4);
      const qint64 p = pes + 9;
      const int64_t pts = (int64_t(byte(file, p) & 0x0E) << 29) | (int64_t(byte(file, p + 1)) << 22) |
                          (int64_t(byte(file, p + 2) >> 1) << 15) | (int64_t(byte(file, p + 3)) << 7) |
                          (byte(file, p + 4) >> 1);
      if (!first_pts) first_pts = pts;
      if (file.mid(pes, kPacket - (pes - at)).contains(QByteArray("\x00\x00\x01\xB3", 4))) entries.push_back({at, pts});
    }
  }
  std::vector<std::pair<qint64, Anchor>> anchor_at;
  for (auto [at, seconds] : tots) {
    size_t after = 0;
    while (after < pcrs.size() && pcrs[after].first < at) ++after;
    if (after == 0 || after == pcrs.size()) continue;
    const auto [p0, b0] = pcrs[after - 1];
    const auto [p1, b1] = pcrs[after];
    const int64_t stc = b0 + int64_t(double(b1 - b0) * double(at - p0) / double(p1 - p0) + 0.5);
    anchor_at.push_back({at, Anchor{seconds * 90000, stc}});
  }
  auto wall = [&](qint64 pos, int64_t pts) {
    size_t k = 0;
    while (k + 1 < anchor_at.size() && anchor_at[k + 1].first <= pos) ++k;
    return anchor_at[k].second.wall + (pts - anchor_at[k].second.stc);
  };
  // The index of the boundary's entry point.
  auto boundary = [&](int64_t target, bool start) -> std::optional<size_t> {
    std::optional<size_t> nearest, fallback;
    for (size_t i = 0; i < entries.size(); ++i) {
      const int64_t w = wall(entries[i].first, entries[i].second);
      const int64_t off = std::abs(w - target);
      const int64_t best = nearest ? std::abs(wall(entries[*nearest].first, entries[*nearest].second) - target) : 0;
      if (off <= 9000 && (!nearest || off < best || (!start && off == best))) nearest = i;
      if (start ? w <= target : (w >= target && !fallback)) fallback = i;
    }
    return nearest ? nearest : fallback;
  };
  Expected e;
  const int64_t s = int64_t(start_s) * 90000;
  const int64_t end = s + int64_t(length_s) * 90000;
  if (const std::optional<size_t> i = boundary(s, true)) {
    e.startpos = entries[*i].first;
    e.start_ms = (entries[*i].second - *first_pts) / 90;
  }
  if (const std::optional<size_t> i = boundary(end, false)) {
    e.endpos = entries[*i].first;
    e.end_ms = (entries[*i].second - *first_pts) / 90;
  }
  return e;
}

QString offset(qint64 pos) { return QLocale(QLocale::English).toString(pos); }
QString twelve_digits(qint64 pos) { return QString("%1").arg(pos, 12, 16, QChar('0')).toUpper(); }
QString clock(int64_t ms) {
  return QString("00:00:%1.%2").arg(ms / 1000, 2, 10, QChar('0')).arg(ms % 1000, 3, 10, QChar('0'));
}

class ScheduleCutTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  QString path_;
  QByteArray file_;
  Expected expected_;
  DialogScript script_;
  std::unique_ptr<TForm1> form_;

  QString ini() const { return scratch_.filePath("korvane.ini"); }

  void analyseWith(int choice) {
    form_->CutChoice1->setCurrentIndex(choice);
    form_->FormDropFiles(QStringList{path_});
    QVERIFY(run_analyse(*form_));
  }

  // What the window shows for the layout rule's cut at the 1440x1080 5.1
  // segment: the same as before the choice existed.
  void checkRuleShown() {
    const qint64 start = (10 + kLayoutChange * kPerSecond + 10) * kPacket;
    QCOMPARE(form_->clipPlan().startpos, uint64_t(start));
    QCOMPARE(form_->clipPlan().endpos, std::nullopt);
    QCOMPARE(lines_of(form_->mmresult), (QStringList{"PMT書き出し位置", twelve_digits(kPacket), "ビデオ書き出し位置",
                                                     twelve_digits(start)}));
    QCOMPARE(form_->L_times->text(),
             QString("ビデオ 00:00:01.000  %1 バイト\nPMT 00:00:00.000  188 バイト").arg(offset(start)));
    QCOMPARE(form_->Timeline1->end(), std::nullopt);
    QVERIFY(!form_->Timeline1->columns().span);
    QCOMPARE(form_->Timeline1->length(), uint64_t(file_.size()));  // the whole file was scanned
  }

 private slots:
  void initTestCase() {
    path_ = scratch_.filePath("rec.ts");
    file_ = scheduled_recording();
    write_all(path_, file_);
    expected_ = expected_cut(file_);
    // The programme runs from 20:00:03 to 20:00:08; a TOT lies a twentieth
    // of a second of bytes after its PCR, so pictures are shown 0.05 s past
    // whole seconds: the cut is at the picture of 20:00:03.05, within a
    // tenth of the start, the end at that of 20:00:08.05, inside the file.
    QCOMPARE(expected_.startpos, (10 + 3 * kPerSecond + 10) * kPacket);
    QVERIFY(expected_.endpos && *expected_.endpos < file_.size());
  }
  void init() {
    script_ = {};
    QFile::remove(ini());
    form_ = make_form(ini(), script_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void choiceSitsInTheMenuBarsCorner() {
    QComboBox* choice = form_->CutChoice1;
    QCOMPARE(choice->count(), 2);
    QCOMPARE(choice->itemText(0), "音声・解像度の変化");
    QCOMPARE(choice->itemText(1), "番組情報");
    QCOMPARE(choice->currentIndex(), 0);  // the rule, unless remembered otherwise
    QCOMPARE(form_->cutChoice(), korvane::CutChoice::rule);
    QCOMPARE(form_->L_cut->text(), "カット");
    QWidget* corner = form_->MainMenu1->cornerWidget(Qt::TopRightCorner);
    QVERIFY(corner && corner->isAncestorOf(choice));
    QVERIFY(choice->isVisible());
    // Clear of the bar's last item, whole inside the bar, and the bar no
    // taller than its items make it.
    const QRect last = form_->MainMenu1->actionGeometry(form_->N2);
    const QRect box(choice->mapTo(form_->MainMenu1, QPoint()), choice->size());
    QVERIFY2(box.left() > last.right(), qPrintable(QString("%1 %2").arg(box.left()).arg(last.right())));
    QVERIFY(form_->MainMenu1->rect().contains(box));
    QVERIFY(form_->MainMenu1->height() <= last.height() + 4);
    // The whole text of the wider choice shows.
    QVERIFY(choice->width() >= choice->sizeHint().width());
  }

  void programmeShownAndItsBytesWritten() {
    analyseWith(1);
    QCOMPARE(form_->cutChoice(), korvane::CutChoice::automatic);
    QVERIFY(form_->scheduledPlan());
    const qint64 start = expected_.startpos;
    const qint64 end = *expected_.endpos;
    QCOMPARE(form_->clipPlan().startpos, uint64_t(start));
    QCOMPARE(form_->clipPlan().endpos, std::optional<uint64_t>(end));

    // Each end with the programme's scheduled time as broadcast, then the
    // picture's time on the video clock and its offset; the name and the
    // date in the tooltip.
    QCOMPARE(form_->L_times->text().split('\n'),
             (QStringList{QString("開始 20:00:03  %1  %2 バイト").arg(clock(expected_.start_ms), offset(start)),
                          QString("終了 20:00:08  %1  %2 バイト").arg(clock(expected_.end_ms), offset(end))}));
    QCOMPARE(form_->L_times->toolTip(), "ニュース\n放送 2024-03-10 20:00:03–20:00:08");
    QVERIFY(form_->L_times->geometry().right() < form_->CutFrames1->x());
    QCOMPARE(lines_of(form_->mmresult).mid(4), (QStringList{"書き出し終了位置", twelve_digits(end)}));
    QCOMPARE(lines_of(form_->mmresult).mid(2, 2), (QStringList{"ビデオ書き出し位置", twelve_digits(start)}));

    // The strip: the whole file, a mark at each end and the span between.
    const korvane::ui::TimelineStrip& strip = *form_->Timeline1;
    QCOMPARE(strip.length(), uint64_t(file_.size()));
    QCOMPARE(strip.cut(), std::optional<uint64_t>(start));
    QCOMPARE(strip.end(), std::optional<uint64_t>(end));
    const int inner = strip.barRect().width() - 2;
    const int start_x = int(start * inner / file_.size());
    const int end_x = int(end * inner / file_.size());
    QCOMPARE(strip.columns().cut_x, std::optional<int>(start_x));
    QCOMPARE(strip.columns().end_x, std::optional<int>(end_x));
    QCOMPARE(strip.columns().span, (std::optional<std::pair<int, int>>({start_x, end_x})));
    const QStringList tip = strip.toolTipAt(strip.barRect().left() + 1 + end_x).split('\n');
    QCOMPARE(tip, (QStringList{"終了位置", clock(expected_.end_ms), offset(end) + " バイト"}));
    // Nothing drawn in the band crosses another control.
    for (QWidget* a : std::initializer_list<QWidget*>{form_->Timeline1, form_->L_times, form_->CutFrames1}) {
      for (QWidget* b : std::initializer_list<QWidget*>{form_->Timeline1, form_->L_times, form_->CutFrames1}) {
        if (a != b) QVERIFY2(!a->geometry().intersects(b->geometry()), qPrintable(a->objectName() + b->objectName()));
      }
    }

    // 実行 writes [startpos, endpos), without the PAT and PMT ahead.
    QTemporaryDir out;
    form_->FormDropFiles(QStringList{out.path()});
    QVERIFY(run_write(*form_));
    const QByteArray written = read_all(QString::fromStdString(form_->lastOutputPath()));
    QCOMPARE(written.size(), end - start);
    QVERIFY(written == file_.mid(start, end - start));

    // A chosen segment is the rule's kind of cut: from its first video record
    // to the end of the file, and the window says so.
    form_->chooseSegment(0);
    QVERIFY(!form_->scheduledPlan());
    QCOMPARE(form_->clipPlan().endpos, std::nullopt);
    QVERIFY(form_->L_times->text().startsWith("ビデオ "));
    QCOMPARE(lines_of(form_->mmresult).size(), 4);
    QVERIFY(!form_->Timeline1->columns().span);
    QCOMPARE(form_->Timeline1->end(), std::nullopt);
    QCOMPARE(form_->Timeline1->length(), uint64_t(file_.size()));
  }

  // The programmes the recording announces can be chosen, each once in the
  // order first announced: event 1 (on air when the recording starts), the
  // programme mid-recording, which is chosen first, and event 3 after it.
  void announcedProgrammesCanBeChosen() {
    analyseWith(1);
    QComboBox* programmes = form_->ProgrammeChoice1;
    QVERIFY(programmes->isVisibleTo(form_.get()));
    QCOMPARE(programmes->count(), 3);
    QCOMPARE(programmes->itemData(0).toInt(), 1);
    QCOMPARE(programmes->itemData(1).toInt(), 2);
    QCOMPARE(programmes->itemData(2).toInt(), 3);
    QCOMPARE(programmes->itemText(1), "ニュース  20:00:03–20:00:08");
    QCOMPARE(programmes->currentIndex(), 1);
    QCOMPARE(form_->L_cutStatus->text(), "番組情報でカット: ニュース");

    // The next programme runs past the file's end.
    QVERIFY(run_command(*form_, [&] { form_->ProgrammeChoice1Change(2); }));
    const Expected next = expected_cut(file_, kProgrammeStart + kProgrammeLength, 600);
    QVERIFY(!next.endpos);
    QCOMPARE(form_->clipPlan().startpos, uint64_t(next.startpos));
    QCOMPARE(form_->clipPlan().endpos, std::nullopt);
    QCOMPARE(form_->ProgrammeChoice1->currentIndex(), 2);
    QVERIFY(form_->scheduledPlan());

    // A segment is the rule's cut, and the choice goes to the rule's side.
    form_->chooseSegment(0);
    QCOMPARE(form_->CutChoice1->currentIndex(), 0);
    QCOMPARE(form_->L_cutStatus->text(), "区間 1 を選択: 音声・解像度の変化でカット");
    // The recording without a schedule: none to choose.
    analyseWith(0);
    QVERIFY(!form_->ProgrammeChoice1->isVisibleTo(form_.get()));
  }

  void choiceIsRemembered() {
    form_->CutChoice1->setCurrentIndex(1);
    form_.reset();
    QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("setting/Cut").toString(), "1");
    form_ = make_form(ini(), script_);
    QCOMPARE(form_->CutChoice1->currentIndex(), 1);
    form_->CutChoice1->setCurrentIndex(0);
    form_.reset();
    QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("setting/Cut").toString(), "0");
    form_ = make_form(ini(), script_);
    QCOMPARE(form_->CutChoice1->currentIndex(), 0);
  }

  void ruleChoiceChangesNothing() {
    analyseWith(0);
    QVERIFY(!form_->scheduledPlan());
    checkRuleShown();
    if (QTest::currentTestFailed()) return;
    QTemporaryDir out;
    form_->FormDropFiles(QStringList{out.path()});
    QVERIFY(run_write(*form_));
    const qint64 start = form_->clipPlan().startpos;
    QVERIFY(read_all(QString::fromStdString(form_->lastOutputPath())) == file_.mid(start));
  }

  // Four pictures, two either side of each end, in the view's own width and
  // clear of one another; one cut keeps its two large pictures.
  void fourPicturesForAClipWithAnEnd() {
    korvane::ui::CutFramesView view;
    korvane::ui::CutThumbnails thumbnails;
    QImage picture(korvane::ui::CutFramesView::kSmallBox, QImage::Format_RGB888);
    picture.fill(Qt::green);
    thumbnails.before = thumbnails.after = thumbnails.end_before = thumbnails.end_after = picture;
    thumbnails.has_end = true;
    view.showThumbnails(thumbnails);
    const std::vector<QLabel*> pictures{view.Before, view.After, view.EndBefore, view.EndAfter};
    const std::vector<QLabel*> captions{view.BeforeCaption, view.AfterCaption, view.EndBeforeCaption,
                                        view.EndAfterCaption};
    QStringList texts;
    for (size_t i = 0; i < 4; ++i) {
      QVERIFY(pictures[i]->isVisibleTo(&view) && captions[i]->isVisibleTo(&view));
      QVERIFY(view.rect().contains(pictures[i]->geometry()) && view.rect().contains(captions[i]->geometry()));
      QCOMPARE(pictures[i]->size(), korvane::ui::CutFramesView::kSmallBox);
      for (size_t j = 0; j < i; ++j) QVERIFY(!pictures[i]->geometry().intersects(pictures[j]->geometry()));
      QVERIFY(captions[i]->fontMetrics().horizontalAdvance(captions[i]->text()) <= captions[i]->width());
      texts << captions[i]->text();
    }
    QCOMPARE(texts, (QStringList{"開始前", "開始後", "終了前", "終了後"}));

    thumbnails.has_end = false;
    view.showThumbnails(thumbnails);
    QCOMPARE(view.Before->size(), korvane::ui::CutFramesView::kPictureBox);
    QCOMPARE(view.BeforeCaption->text(), "カット前");
    QCOMPARE(view.AfterCaption->text(), "カット後");
    QVERIFY(!view.EndBefore->isVisibleTo(&view) && !view.EndAfterCaption->isVisibleTo(&view));
  }
};

}  // namespace

std::unique_ptr<QObject> make_schedule_cut_test() { return std::make_unique<ScheduleCutTest>(); }

#include "schedule_cut_test.moc"
