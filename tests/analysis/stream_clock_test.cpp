// StreamClock on runs of timestamps: steady steps, the wrap through 2^33, and
// the steps it replaces with the last good one (0, over a second, backwards).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/stream_clock.h"

namespace korvane {
namespace {

constexpr uint64_t kWrap = uint64_t{1} << 33;
constexpr uint64_t kFrame = 3003;  // one picture at 29.97 Hz

struct ClockCase {
  const char* name;
  std::vector<uint64_t> timestamps;
  std::vector<uint64_t> ticks;  // what place() returns for each
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class StreamClockSteps : public ::testing::TestWithParam<ClockCase> {};

TEST_P(StreamClockSteps, PlacesEachStart) {
  const ClockCase& c = GetParam();
  ASSERT_EQ(c.timestamps.size(), c.ticks.size());
  StreamClock clock;
  std::vector<uint64_t> placed;
  for (uint64_t t : c.timestamps) placed.push_back(clock.place(t));
  EXPECT_EQ(placed, c.ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamClockSteps,
    ::testing::Values(
        ClockCase{"FirstIsZeroWhereverItStarts", {123456789}, {0}},
        ClockCase{"SteadySteps", {126000, 129003, 132006, 135009}, {0, 3003, 6006, 9009}},
        ClockCase{"UnevenSteps", {1000, 4003, 5504, 8507}, {0, 3003, 4504, 7507}},
        // The steps through the wrap differ from the one before, so that taking
        // one for a discontinuity (and adding the last good step) would show.
        ClockCase{"WrapToZero", {kWrap - 3 * kFrame, kWrap - 2 * kFrame, 0, kFrame},
                  {0, kFrame, 3 * kFrame, 4 * kFrame}},
        ClockCase{"WrapBetweenTwoStarts", {kWrap - 4000, kWrap - 1000, 2003, 5006}, {0, 3000, 6003, 9006}},
        ClockCase{"WrapByOneSecond", {kWrap - 2 * kFrame, kWrap - kFrame, 90000 - kFrame, 90000},
                  {0, kFrame, kFrame + 90000, 2 * kFrame + 90000}},
        // A splice: the second recording's timestamps start lower again.
        ClockCase{"BackwardsJumpAtASplice",
                  {216090, 219093, 222096, 126000, 129003},
                  {0, kFrame, 2 * kFrame, 3 * kFrame, 4 * kFrame}},
        ClockCase{"BackwardsJumpBySmallStep", {90000, 93003, 93002, 96005}, {0, kFrame, 2 * kFrame, 3 * kFrame}},
        ClockCase{"StepOfZero", {5000, 8003, 8003, 11006}, {0, kFrame, 2 * kFrame, 3 * kFrame}},
        ClockCase{"StepOfExactlyOneSecondIsGood", {0, 90000, 93003}, {0, 90000, 93003}},
        ClockCase{"StepOverOneSecond", {0, kFrame, kFrame + 90001, kFrame + 90001 + 1500},
                  {0, kFrame, 2 * kFrame, 2 * kFrame + 1500}},
        // The good step is the latest one: after 1500-tick steps, a jump adds 1500.
        ClockCase{"LatestGoodStepIsAdded", {0, kFrame, kFrame + 1500, 900000, 901500},
                  {0, kFrame, kFrame + 1500, kFrame + 3000, kFrame + 4500}},
        // No good step yet: the bad one adds nothing.
        ClockCase{"FirstStepBad", {0, 200000, 200000 + kFrame}, {0, 0, kFrame}},
        ClockCase{"FirstStepZero", {7, 7, 7 + kFrame}, {0, 0, kFrame}},
        // A jump forward across the wrap is as bad as any other.
        ClockCase{"JumpForwardAcrossTheWrap", {kWrap - 2 * kFrame, kWrap - kFrame, 400000, 400000 + kFrame},
                  {0, kFrame, 2 * kFrame, 3 * kFrame}}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST(TicksToMs, RoundsToTheNearestMillisecond) {
  const std::vector<std::pair<uint64_t, int64_t>> cases = {
      {0, 0}, {44, 0}, {45, 1}, {134, 1}, {135, 2}, {3003, 33}, {90000, 1000}, {90044, 1000}, {90045, 1001},
      // A day of ticks is still exact.
      {uint64_t{86400} * 90000, 86400000}};
  for (const auto& [ticks, ms] : cases) EXPECT_EQ(ticks_to_ms(ticks), ms) << ticks;
}

}  // namespace
}  // namespace korvane
