#include <gtest/gtest.h>

#include <string>

#include "texts/progress_text.h"
#include "writer/progress.h"

namespace korvane {
namespace {

struct ProgressCase {
  const char* name;
  uint32_t starttick;
  uint32_t nowtick;
  uint32_t percent;
  const char* text;
};

// Expected lines worked out by hand from the ticks and the percent.
const ProgressCase kCases[] = {
    {"nothing_done_yet_short_line", 1000, 2500, 0, "経過 0m01s"},
    {"thirty_percent_estimates_23s", 0, 10000, 30, "経過 0m10s 残り 0m23s"},  // 70/30 × 10 s = 23.3 s
    {"done_short_line", 5, 95005, 100, "経過 1m35s"},
    {"one_percent_long_estimate", 0, 61500, 1, "経過 1m01s 残り 101m28s"},  // 99 × 61.5 s = 6088.5 s
    {"estimate_below_one_second_short_line", 0, 900, 50, "経過 0m00s"},     // 0.9 s remain
    {"tick_wrap_gives_true_elapsed", 0xFFFFFC18u, 2000, 50, "経過 0m03s 残り 0m03s"},  // 1000 ms before the wrap
    {"hour_long_run_keeps_minutes", 0, 3724500, 75, "経過 62m04s 残り 20m41s"},  // 1/3 × 3724.5 s = 1241.5 s
};

class FormatProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P(FormatProgress, FillsTheLine) {
  const ProgressCase& c = GetParam();
  EXPECT_EQ(progress_text(CopyProgress{c.starttick, c.nowtick, c.percent}), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatProgress, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

TEST(FormatProgressBound, LongestLineFitsWithTerminator) {
  // The largest counts a 32-bit tick allows: 71582 elapsed minutes and, at
  // 1 percent, 99 × 4294967.295 s = 425201762 s = 7086696 minutes remaining:
  // 12 digits of minutes together.
  EXPECT_EQ(progress_text(CopyProgress{0, 0xFFFFFFFFu, 1}), "経過 71582m47s 残り 7086696m02s");
}

TEST(MonotonicTick, NeverGoesBack) {
  const uint32_t first = monotonic_tick();
  const uint32_t second = monotonic_tick();
  // Unsigned difference: a wrap between the two calls still reads small.
  EXPECT_LT(second - first, 1000u);
}

}  // namespace
}  // namespace korvane
