// The timeline strip's arithmetic, without a window: where each segment's
// block lies for a few layouts of segments, the marks' columns, which
// segment a column belongs to, and the layouts' colours.
#include <QTest>
#include <set>

#include "suites.h"
#include "ui/layout_colours.h"
#include "ui/timeline_geometry.h"

using korvane::ui::TimelineBlock;
using korvane::ui::TimelineGeometry;
using korvane::ui::TimelineInput;

namespace {

using Blocks = QList<QList<int>>;  // {x0, x1, segment} per block
using Starts = QList<qulonglong>;  // segment starts
using Columns = QList<int>;
using Hits = QList<int>;  // the segment at each of Columns; -1 for none

Blocks blocks_of(const TimelineGeometry& g) {
  Blocks out;
  for (const TimelineBlock& b : g.blocks) out.append({b.x0, b.x1, int(b.segment)});
  return out;
}

class TimelineGeometryTest : public QObject {
  Q_OBJECT

 private slots:
  void blocksAndHits_data() {
    QTest::addColumn<qulonglong>("scanned");
    QTest::addColumn<Starts>("starts");
    QTest::addColumn<int>("width");
    QTest::addColumn<Blocks>("blocks");
    QTest::addColumn<Columns>("columns");
    QTest::addColumn<Hits>("hits");
    QTest::newRow("two halves") << 1000ull << Starts{0, 500} << 100 << Blocks{{0, 50, 0}, {50, 100, 1}}
                                << Columns{0, 49, 50, 99} << Hits{0, 0, 1, 1};
    QTest::newRow("a lead-in before the first segment belongs to none")
        << 1000ull << Starts{250, 500, 750} << 100 << Blocks{{25, 50, 0}, {50, 75, 1}, {75, 100, 2}}
        << Columns{0, 24, 25, 74, 75, 99} << Hits{-1, -1, 0, 1, 2, 2};
    QTest::newRow("columns off the bar belong to none")
        << 1000ull << Starts{0} << 100 << Blocks{{0, 100, 0}} << Columns{-1, 0, 99, 100} << Hits{-1, 0, 0, -1};
    // One byte long: still a column wide, and the later block is hit where
    // they overlap, as it is drawn last.
    QTest::newRow("a segment thinner than a pixel in the middle")
        << 1000000ull << Starts{0, 500000, 500001} << 100 << Blocks{{0, 50, 0}, {50, 51, 1}, {50, 100, 2}}
        << Columns{49, 50, 51} << Hits{0, 2, 2};
    QTest::newRow("a segment thinner than a pixel at the end")
        << 1000000ull << Starts{0, 999999} << 100 << Blocks{{0, 99, 0}, {99, 100, 1}} << Columns{98, 99} << Hits{0, 1};
    QTest::newRow("a start at the end of the scan draws nothing")
        << 1000ull << Starts{0, 1000, 2000} << 100 << Blocks{{0, 100, 0}} << Columns{99} << Hits{0};
    QTest::newRow("fewer bytes than columns")
        << 4ull << Starts{0, 1, 2, 3} << 8 << Blocks{{0, 2, 0}, {2, 4, 1}, {4, 6, 2}, {6, 8, 3}} << Columns{1, 2, 7}
        << Hits{0, 1, 3};
    QTest::newRow("offsets of a two-terabyte recording")
        << (1ull << 41) << Starts{0, 1ull << 40, (1ull << 41) - 1} << 4096
        << Blocks{{0, 2048, 0}, {2048, 4095, 1}, {4095, 4096, 2}} << Columns{2047, 2048, 4095} << Hits{0, 1, 2};
    QTest::newRow("nothing scanned") << 0ull << Starts{0} << 100 << Blocks{} << Columns{0} << Hits{-1};
    QTest::newRow("no width") << 1000ull << Starts{0} << 0 << Blocks{} << Columns{0} << Hits{-1};
  }
  void blocksAndHits() {
    QFETCH(qulonglong, scanned);
    QFETCH(Starts, starts);
    QFETCH(int, width);
    QFETCH(Blocks, blocks);
    QFETCH(Columns, columns);
    QFETCH(Hits, hits);
    TimelineInput input;
    input.scanned = scanned;
    input.segment_starts.assign(starts.begin(), starts.end());
    input.width = width;
    const TimelineGeometry g = korvane::ui::timeline_geometry(input);
    QCOMPARE(blocks_of(g), blocks);
    for (qsizetype i = 0; i < columns.size(); ++i) {
      const auto hit = korvane::ui::segment_at(g, columns[i]);
      QCOMPARE(hit ? int(*hit) : -1, hits[i]);
    }
  }

  // The schedule's clip: the bar spans the whole file, the scanned part
  // first; the last block stops where the scan did, and the programme's span
  // runs from the cut to the end mark, or to the bar's end without one.
  void wholeFileWithAnEnd_data() {
    QTest::addColumn<qulonglong>("end");  // 0: none
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<int>("end_x");       // -1: none
    QTest::addColumn<int>("span_x0");     // -1: no span
    QTest::addColumn<int>("span_x1");
    QTest::newRow("an end inside the file") << 7000ull << true << 70 << 5 << 70;
    QTest::newRow("to the end of the file") << 0ull << true << -1 << 5 << 100;
    QTest::newRow("an end on the file's last byte") << 9999ull << true << 99 << 5 << 99;
    QTest::newRow("a chosen segment: no end, no span") << 0ull << false << -1 << -1 << -1;
  }
  void wholeFileWithAnEnd() {
    QFETCH(qulonglong, end);
    QFETCH(bool, scheduled);
    QFETCH(int, end_x);
    QFETCH(int, span_x0);
    QFETCH(int, span_x1);
    TimelineInput input;
    input.scanned = 1000;
    input.length = 10000;
    input.segment_starts = {0, 300};
    input.width = 100;
    input.cut = 500;
    if (end) input.end = end;
    input.scheduled = scheduled;
    const TimelineGeometry g = korvane::ui::timeline_geometry(input);
    QCOMPARE(g.scanned_x, 10);
    QCOMPARE(blocks_of(g), (Blocks{{0, 3, 0}, {3, 10, 1}}));
    QCOMPARE(korvane::ui::segment_at(g, 50), std::nullopt);  // past the scan
    QCOMPARE(g.cut_x, std::optional<int>(5));
    QCOMPARE(g.end_x, end_x < 0 ? std::nullopt : std::optional<int>(end_x));
    using Span = std::optional<std::pair<int, int>>;
    QCOMPARE(g.span, span_x0 < 0 ? Span() : Span(std::make_pair(span_x0, span_x1)));
    // A length short of the scan changes nothing: the bar is the scan.
    input.length = 10;
    QCOMPARE(korvane::ui::timeline_geometry(input).scanned_x, 100);
  }

  void marks_data() {
    QTest::addColumn<qulonglong>("cut");
    QTest::addColumn<int>("cut_x");
    QTest::addColumn<qulonglong>("pmt");
    QTest::addColumn<int>("pmt_x");
    QTest::newRow("nothing cut") << 0ull << 0 << 0ull << 0;
    QTest::newRow("the middle, the PMT just before it") << 500ull << 50 << 499ull << 49;
    QTest::newRow("the last byte scanned") << 999ull << 99 << 990ull << 99;
    QTest::newRow("at the end of the scan, on the last column") << 1000ull << 99 << 5000ull << 99;
  }
  void marks() {
    QFETCH(qulonglong, cut);
    QFETCH(int, cut_x);
    QFETCH(qulonglong, pmt);
    QFETCH(int, pmt_x);
    TimelineInput input;
    input.scanned = 1000;
    input.segment_starts = {0};
    input.width = 100;
    input.cut = cut;
    input.pmt = pmt;
    const TimelineGeometry g = korvane::ui::timeline_geometry(input);
    QCOMPARE(g.cut_x, std::optional<int>(cut_x));
    QCOMPARE(g.pmt_x, std::optional<int>(pmt_x));
    // Without them, no marks.
    input.cut.reset();
    input.pmt.reset();
    const TimelineGeometry bare = korvane::ui::timeline_geometry(input);
    QVERIFY(!bare.cut_x && !bare.pmt_x);
  }

  // The hover's offset is the first of its column, for a bar wider and one
  // narrower than the scanned bytes.
  void offsetUnderAColumn_data() {
    QTest::addColumn<qulonglong>("scanned");
    QTest::addColumn<int>("width");
    QTest::newRow("12345 bytes over 275 columns") << 12345ull << 275;
    QTest::newRow("300 bytes over 275 columns") << 300ull << 275;
  }
  void offsetUnderAColumn() {
    QFETCH(qulonglong, scanned);
    QFETCH(int, width);
    QCOMPARE(korvane::ui::timeline_pos(-5, scanned, width), uint64_t{0});
    QCOMPARE(korvane::ui::timeline_pos(width, scanned, width), uint64_t(scanned));
    for (int x = 0; x < width; ++x) {
      const uint64_t pos = korvane::ui::timeline_pos(x, scanned, width);
      QCOMPARE(korvane::ui::timeline_x(pos, scanned, width), x);
      if (pos > 0) QVERIFY(korvane::ui::timeline_x(pos - 1, scanned, width) < x);
    }
    QCOMPARE(korvane::ui::timeline_pos(50, 1000, 100), uint64_t{500});
  }

  // A layout's colour follows from its caption: the same in any recording,
  // shared by its segments, and never another layout's in the same strip.
  void layoutColours() {
    using korvane::ui::layout_slots;
    const std::vector<size_t> given = layout_slots({"720x480 2ch", "1440x1080 5.1ch", "720x480 2ch", "1440x1080 2ch"});
    QCOMPARE(given.size(), size_t(4));
    QCOMPARE(given[0], given[2]);
    QCOMPARE(std::set<size_t>(given.begin(), given.end()).size(), size_t(3));
    // The first layout of a recording has its colour whatever follows it.
    QCOMPARE(layout_slots({"720x480 2ch"})[0], given[0]);
    QCOMPARE(layout_slots({"1440x1080 5.1ch", "720x480 2ch"})[0], layout_slots({"1440x1080 5.1ch"})[0]);

    std::vector<std::string> many;
    for (int i = 0; i < int(korvane::ui::kLayoutPaletteSize); ++i) many.push_back(std::to_string(i) + "x480 2ch");
    const std::vector<size_t> all = layout_slots(many);
    QCOMPARE(std::set<size_t>(all.begin(), all.end()).size(), korvane::ui::kLayoutPaletteSize);
    // The colours themselves differ too.
    std::set<QRgb> colours;
    for (size_t slot : all) colours.insert(korvane::ui::layout_colour(slot).rgb());
    QCOMPARE(colours.size(), korvane::ui::kLayoutPaletteSize);
  }
};

}  // namespace

std::unique_ptr<QObject> make_timeline_geometry_test() { return std::make_unique<TimelineGeometryTest>(); }

#include "timeline_geometry_test.moc"
