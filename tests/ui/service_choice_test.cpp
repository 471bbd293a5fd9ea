// The service choice: hidden for a recording of one service, shown with the
// followed service selected when the PAT lists several, and a choice of
// another analyses again with that service's streams.
#include <QAction>
#include <QComboBox>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>

#include "analysis/scan_fixtures.h"
#include "form_harness.h"
#include "suites.h"

using namespace korvane::ui::testing;

namespace {

namespace kf = korvane::fixtures;
namespace kt = korvane::testing;

constexpr uint16_t kSecondPmt = 0x01F1, kSecondVideo = 0x0121, kSecondAudio = 0x0122;

// Two services with video and a third of data alone, built packet by
// packet: the PAT lists 1 (PMT 0x01F0), 0x0401 (data) and 2 (PMT 0x01F1).
QByteArray three_services() {
  kf::PacketPlan plan;
  plan.at(0, kf::psi_packet(0, kf::pat_section(1, {{1, kt::kPmtPid}, {0x0401, 0x01F2}, {2, kSecondPmt}})));
  plan.at(1, kt::standard_pmt());
  plan.at(2, kf::psi_packet(0x01F2, kf::pmt_section(0x0401, 0x1FFF, {{0x0D, 0x0140, {}}})));
  plan.at(3, kf::psi_packet(kSecondPmt, kf::pmt_section(2, kSecondVideo, {{kt::kMpeg2, kSecondVideo, {}},
                                                                             {kt::kAac, kSecondAudio, {}}})));
  plan.at(10, kt::aac_packet(kt::kAudioPid, 2)).at(11, kt::aac_packet(kSecondAudio, 6));
  plan.at(20, kt::mpeg2_packet(kt::kVideoPid, 720, 480)).at(21, kt::mpeg2_packet(kSecondVideo, 1440, 1080));
  const kf::Bytes bytes = plan.build(40);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray one_service() {
  kf::PacketPlan plan;
  plan.at(0, kt::pat_packet()).at(1, kt::standard_pmt()).at(20, kt::mpeg2_packet(kt::kVideoPid, 720, 480));
  const kf::Bytes bytes = plan.build(40);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QStringList items_of(const QComboBox* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
  return out;
}

// The PID list's PIDs (its second column).
QStringList pids_of(QTableWidget* view) {
  QStringList out;
  for (const QStringList& row : rows_of(view)) out << row.value(1);
  return out;
}

class ServiceChoiceTest : public QObject {
  Q_OBJECT

  QTemporaryDir scratch_;
  DialogScript script_;
  std::unique_ptr<TForm1> form_;

  void analyse(const QString& name, const QByteArray& bytes) {
    const QString path = scratch_.filePath(name);
    write_all(path, bytes);
    form_->FormDropFiles(QStringList{path});
    QVERIFY(run_analyse(*form_));
  }

 private slots:
  void init() { form_ = make_form(scratch_.filePath("korvane.ini"), script_); }
  void cleanup() { form_.reset(); }

  void severalServicesAreShownAndAnotherCanBeChosen() {
    analyse("three.ts", three_services());
    QComboBox* list = form_->Service1->list();
    QVERIFY(form_->Service1->isVisibleTo(form_.get()));
    QVERIFY(list->isEnabled());
    QCOMPARE(items_of(list), (QStringList{"1 (PMT 0x01F0)", "1025 (PMT 0x01F2) 映像なし", "2 (PMT 0x01F1)"}));
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(pids_of(form_->LV_pid), (QStringList{"0111", "0112"}));

    // The choice shown leaves every item of the menu bar in view, in the
    // wider English too, and its items follow the language.
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->findChild<QAction*>("LanguageEn1")->trigger();
    QCOMPARE(items_of(list), (QStringList{"1 (PMT 0x01F0)", "1025 (PMT 0x01F2) no video", "2 (PMT 0x01F1)"}));
    QApplication::processEvents();
    const QMenuBar* bar = form_->MainMenu1;
    const int corner = bar->cornerWidget(Qt::TopRightCorner)->x();
    for (QAction* action : bar->actions()) {
      const QRect item = bar->actionGeometry(action);
      QVERIFY2(!item.isEmpty() && item.right() < corner, qPrintable(action->text()));
    }
    form_->LanguageSystem1->trigger();

    // Choosing service 2 analyses again with its streams.
    QVERIFY(run_command(*form_, [list] {
      list->setCurrentIndex(2);
      emit list->activated(2);
    }));
    QCOMPARE(form_->Service1->wanted(), std::optional<uint16_t>(2));
    QCOMPARE(list->currentIndex(), 2);
    QCOMPARE(pids_of(form_->LV_pid), (QStringList{"0121", "0122"}));

    // A new recording goes back to the default choice.
    analyse("three-again.ts", three_services());
    QCOMPARE(form_->Service1->wanted(), std::nullopt);
    QCOMPARE(list->currentIndex(), 0);
  }

  void oneServiceShowsNoChoice() {
    analyse("one.ts", one_service());
    QVERIFY(!form_->Service1->isVisibleTo(form_.get()));
  }
};

}  // namespace

std::unique_ptr<QObject> make_service_choice_test() { return std::make_unique<ServiceChoiceTest>(); }

#include "service_choice_test.moc"
