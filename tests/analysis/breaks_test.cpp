// The break finder on loudness tracks laid out by hand: sound at -20 dB,
// silences where a case puts them, an entry point every half second.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/breaks.h"

namespace korvane {
namespace {

constexpr uint64_t kFirstPts = 900000;

struct Quiet {
  double at;  // seconds
  double length;
};

AudioLevels levels_with(double seconds, const std::vector<Quiet>& quiet, float silence_db = -90.0f) {
  AudioLevels levels;
  levels.first_pts = kFirstPts;
  levels.span_begin = 0;
  levels.span_end = 188000000;
  levels.db.assign(static_cast<size_t>(seconds * 100), -20.0f);
  for (const Quiet& q : quiet) {
    const size_t from = static_cast<size_t>(std::lround(q.at * 100));
    const size_t to = std::min(levels.db.size(), static_cast<size_t>(std::lround((q.at + q.length) * 100)));
    for (size_t i = from; i < to; ++i) levels.db[i] = silence_db;
  }
  levels.channels.push_back(ChannelSpan{0, 2});
  for (uint64_t half = 0; half <= static_cast<uint64_t>(seconds * 2); ++half) {
    levels.entries.push_back(LevelEntry{half * 188000, kFirstPts + half * 45000, kFirstPts + half * 45000});
  }
  return levels;
}

// The spots' joins: `tail` s of silence before each boundary and `head` after.
std::vector<Quiet> joins(const std::vector<double>& boundaries, double tail = 0.3, double head = 0.2) {
  std::vector<Quiet> quiet;
  for (double b : boundaries) quiet.push_back(Quiet{b - tail, tail + head});
  return quiet;
}

std::vector<Quiet> operator+(std::vector<Quiet> a, const std::vector<Quiet>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct FinderCase {
  const char* name;
  double seconds;
  std::vector<Quiet> quiet;
  // Each break found: its start and end (seconds, on the half-second entry
  // grid) and its spots.
  std::vector<std::pair<double, double>> spans;
  std::vector<std::vector<int>> spots;
};

std::vector<FinderCase> finder_cases() {
  return {
      {"two_spots", 80, joins({20, 35, 50}), {{20, 50}}, {{15, 15}}},
      {"lone_interval", 80, joins({20, 35}), {}, {}},
      {"one_unit_and_a_short_spot", 80, joins({20, 35, 40}), {}, {}},
      // Spots of 5 or 10 s at a chain's ends are left to the programme.
      {"short_intervals_at_the_ends", 120, joins({10, 15, 30, 60, 70}), {{15, 60}}, {{15, 30}}},
      {"short_spot_inside", 120, joins({10, 25, 30, 45}), {{10, 45}}, {{15, 5, 15}}},
      // Each boundary within 0.2 s beyond a silence's half-second edges...
      {"lengths_within_tolerance", 100, joins({20, 35.15, 49.9, 65.1}), {{20, 65}}, {{15, 15, 15}}},
      // ...and not 0.6 s off with short silences.
      {"lengths_off_the_grid", 100, {{19.9, 0.2}, {35.7, 0.2}, {51.5, 0.2}}, {}, {}},
      // The programme's long quiet before the break and after it.
      {"long_quiet_either_side", 100, std::vector<Quiet>{{16, 4.2}} + joins({35}) + std::vector<Quiet>{{50, 3}},
       {{20, 50}}, {{15, 15}}},
      {"thirty_and_sixty", 160, joins({20, 50, 110, 125}), {{20, 125}}, {{30, 60, 15}}},
      {"two_breaks", 200, joins({20, 35, 50}) + joins({120, 150, 165}), {{20, 50}, {120, 165}}, {{15, 15}, {30, 15}}},
      // Too short to be a silence (below 0.1 s).
      {"blips_are_no_silence", 80, {{19.9, 0.08}, {34.9, 0.08}, {49.9, 0.08}}, {}, {}},
  };
}

void PrintTo(const FinderCase& c, std::ostream* os) { *os << c.name; }

class BreakFinder : public ::testing::TestWithParam<FinderCase> {};

TEST_P(BreakFinder, FindsTheChainsAndNothingElse) {
  const FinderCase& c = GetParam();
  const std::vector<FoundBreak> found = find_breaks(levels_with(c.seconds, c.quiet));
  ASSERT_EQ(found.size(), c.spans.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].spots, c.spots[i]) << "break " << i;
    EXPECT_EQ(found[i].startpos, static_cast<uint64_t>(c.spans[i].first * 2) * 188000) << "break " << i;
    EXPECT_EQ(found[i].endpos, static_cast<uint64_t>(c.spans[i].second * 2) * 188000) << "break " << i;
    EXPECT_EQ(found[i].start_pts, kFirstPts + static_cast<uint64_t>(c.spans[i].first * 90000));
    EXPECT_FALSE(found[i].layout_change);
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, BreakFinder, ::testing::ValuesIn(finder_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BreakFinder, QuietAboveTheThresholdIsNoSilence) {
  EXPECT_TRUE(find_breaks(levels_with(80, joins({20, 35, 50}), -55.0f)).empty());
  EXPECT_EQ(find_breaks(levels_with(80, joins({20, 35, 50}), -61.0f)).size(), 1u);
}

TEST(BreakFinder, AGapInTheSoundEndsASilence) {
  // Each join broken in two by a gap: pieces of 0.05 s, too short.
  AudioLevels levels = levels_with(80, joins({20, 35, 50}, 0.05, 0.05));
  for (size_t step : {2000u, 3500u, 5000u}) levels.db[step] = std::nanf("");
  EXPECT_TRUE(find_breaks(levels).empty());
}

TEST(BreakFinder, LayoutChangeAtBothEnds) {
  AudioLevels levels = levels_with(80, joins({20, 35, 50}));
  levels.channels = {{0, 6}, {2000, 2}, {5010, 6}};
  const std::vector<FoundBreak> found = find_breaks(levels);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].layout_change);
  levels.channels = {{0, 6}, {2000, 2}};  // stays stereo after: one end only
  EXPECT_FALSE(find_breaks(levels)[0].layout_change);
}

TEST(BreakFinder, SilencesRunningIntoTheSpanEdgesCutThere) {
  // The recording opens in a spot's head silence and ends in a spot's tail.
  const std::vector<FoundBreak> found =
      find_breaks(levels_with(72, std::vector<Quiet>{{0, 0.3}} + joins({15, 30}) + joins({42, 57}) +
                                      std::vector<Quiet>{{71.7, 0.3}}));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].startpos, 0u);
  EXPECT_EQ(found[0].endpos, 30u * 2 * 188000);
  EXPECT_EQ(found[1].startpos, 42u * 2 * 188000);
  EXPECT_EQ(found[1].endpos, 188000000u);
  EXPECT_EQ(found[1].spots, (std::vector<int>{15, 15}));
}

TEST(ProgrammeParts, AroundTheBreaks) {
  auto brk = [](uint64_t start, uint64_t end) {
    FoundBreak b;
    b.startpos = start;
    b.endpos = end;
    return b;
  };
  struct Case {
    std::vector<FoundBreak> breaks;
    std::vector<std::pair<uint64_t, uint64_t>> parts;
  };
  const std::vector<Case> cases = {
      {{}, {{100, 1000}}},
      {{brk(300, 500)}, {{100, 300}, {500, 1000}}},
      {{brk(100, 400), brk(700, 1000)}, {{400, 700}}},
      {{brk(200, 300), brk(300, 600)}, {{100, 200}, {600, 1000}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<uint64_t, uint64_t>> parts;
    for (const ProgrammePart& p : programme_parts(100, 1000, c.breaks)) parts.emplace_back(p.startpos, p.endpos);
    EXPECT_EQ(parts, c.parts);
  }
}

}  // namespace
}  // namespace korvane
