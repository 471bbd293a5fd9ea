/*
 * Checks the pure calculations that turn scan records into a start position, segments, a PMT
 * position and a progress figure. Records are built from packet indices, which a helper converts
 * into byte offsets at 188 bytes per packet. The merge is tested twice: on a small traced example,
 * and on random recordings against a slow walk that visits the packets one by one. The switch
 * tests feed the switch position into the start search, where 0 stands for no switch and selects
 * the height rule instead.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/evaluation.h"

namespace korvane {
namespace {

// Record positions here are multiples of this step, which the stepping walk relies on to land on
// each of them exactly.
constexpr uint32_t kPs = 188;
uint32_t at(uint32_t n) { return n * kPs; }

VideoRecord video(uint32_t n, int32_t h, int32_t v) { return VideoRecord{at(n), 0x0111, h, v}; }
AudioRecord audio(uint32_t n, int32_t ch) { return AudioRecord{at(n), 0x0112, ch}; }

// The merge walk as a step through every packet position, kept here as the
// reference the linear merge must agree with: the records it merges.
std::vector<MergeRecord> stepping_walk(const std::vector<VideoRecord>& videos, const std::vector<AudioRecord>& audios) {
  // Requires at least one video, because videos[vi] is read before any bounds check. Positions
  // must be distinct, ascending multiples of kPs; the walk would step past a record lying anywhere
  // else.
  std::vector<MergeRecord> merges;
  uint32_t position = 0;
  size_t vi = 0, ai = 0, taken = 0;
  bool any_audio = false;
  int32_t channel = -1;
  for (;;) {
    bool took_video = false;
    VideoRecord v{};
    if (videos[vi].pos == position) {
      v = videos[vi++];
      took_video = true;
    }
    // Audio is applied before the video of the same packet is emitted, so a layout starting at
    // that position already counts for it. The bounds check is needed because audio may run out
    // while videos remain.
    if (ai < audios.size() && audios[ai].pos == position) {
      channel = audios[ai++].channel;
      any_audio = true;
    }
    if (took_video) {
      // A video with no audio at or before it yields no merge record, but it still counts as
      // taken, otherwise the loop would not end.
      if (any_audio) merges.push_back(MergeRecord{v.pos, 1, v.horizontal, v.vertical, channel});
      ++taken;
    }
    // Leaving right after the last video keeps videos[vi] in range on the next pass; audio behind
    // that video cannot affect the result.
    if (taken == videos.size()) break;
    position += kPs;
  }
  return merges;
}

bool same(const MergeRecord& a, const MergeRecord& b) {
  return a.pos == b.pos && a.stream == b.stream && a.horizontal == b.horizontal && a.vertical == b.vertical &&
         a.ch == b.ch;
}

TEST(MergeRecords, SwitchWithVideosBeforeAndAfter) {
  // Video 90 precedes all audio and is dropped. Video 190 takes 2 channels from audio 100, and
  // video 210 takes 6 from audio 200, which leaves two merge records.
  const std::vector<VideoRecord> videos = {video(90, 720, 480), video(190, 720, 480), video(210, 1440, 1080)};
  const std::vector<AudioRecord> audios = {audio(100, 2), audio(200, 6)};
  const auto merged = merge_records(videos, audios);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_TRUE(same(merged[0], MergeRecord{at(190), 1, 720, 480, 2}));
  EXPECT_TRUE(same(merged[1], MergeRecord{at(210), 1, 1440, 1080, 6}));

  // The layout changes from 2 to 6 at packet 200, offset 37600, and the first video behind it is
  // packet 210, offset 39480.
  const uint32_t switchpos = find_switchpos(audios);
  EXPECT_EQ(switchpos, at(200));
  const StartChoice start = find_startpos(videos, switchpos);
  EXPECT_EQ(start.startpos, at(210));
  EXPECT_FALSE(start.by_height);
  EXPECT_EQ(start.horizontal, 1440);
  EXPECT_EQ(start.vertical, 1080);
}

TEST(MergeRecords, AgreesWithTheSteppingWalk) {
  // The fixed seed makes each run produce the same recordings, so a round number printed on
  // failure can be reproduced.
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    // Distinct packets, each holding a video record, an audio record or neither.
    std::vector<VideoRecord> videos;
    std::vector<AudioRecord> audios;
    const uint32_t packets = 1 + random() % 400;
    for (uint32_t n = 0; n < packets; ++n) {
      // On average one packet in five holds a video and one in five an audio record, so gaps and
      // runs of either kind occur. No packet holds both, so the tie between equal positions is not
      // exercised here.
      switch (random() % 5) {
        case 0: videos.push_back(video(n, 1440, random() % 2 ? 1080 : 480)); break;
        case 1: audios.push_back(audio(n, static_cast<int32_t>(random() % 8))); break;
        default: break;
      }
    }
    // The stepping walk cannot take an empty video list, so such a round is skipped.
    if (videos.empty()) continue;
    const std::vector<MergeRecord> expected = stepping_walk(videos, audios);
    const auto merged = merge_records(videos, audios);
    ASSERT_EQ(merged.size(), expected.size()) << "round " << round;
    for (size_t i = 0; i < merged.size(); ++i) EXPECT_TRUE(same(merged[i], expected[i])) << round << "/" << i;
  }
}

TEST(FindSwitchpos, LastChangeOfChannelLayout) {
  struct Case {
    const char* name;
    std::vector<AudioRecord> audios;
    uint32_t switchpos;
  };
  // A change is judged by channel count alone: a new PID with the same count leaves the earlier
  // switch in place, or 0 if there was none. With several changes, the last one wins.
  const Case cases[] = {
      {"none", {}, 0},
      {"one record", {audio(100, 2)}, 0},
      {"2 to 6 to 2", {audio(100, 2), audio(200, 6), audio(300, 2)}, at(300)},
      {"switch then same layout on another pid", {audio(100, 2), audio(200, 6), AudioRecord{at(300), 0x0122, 6}}, at(200)},
      {"pid change only", {audio(100, 2), AudioRecord{at(200), 0x0122, 2}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(find_switchpos(c.audios), c.switchpos) << c.name;
}

TEST(FindStartpos, FirstVideoAfterTheSwitch) {
  // Video 250 lies between the switches at 200 and 300, so using the first switch instead of the
  // last would give 250 rather than 350.
  const std::vector<VideoRecord> videos = {video(50, 1440, 1080), video(250, 1440, 1080), video(350, 720, 480),
                                           video(400, 1440, 1080)};
  // Audio 2, 6, 2 at packets 100, 200, 300: the last switch counts.
  EXPECT_EQ(find_startpos(videos, find_switchpos(std::vector<AudioRecord>{audio(100, 2), audio(200, 6), audio(300, 2)}))
                .startpos,
            at(350));
  // A record exactly at the switch is not after it.
  EXPECT_EQ(find_startpos(videos, at(250)).startpos, at(350));
  // Nothing after the switch.
  EXPECT_EQ(find_startpos(videos, at(400)).startpos, 0u);
}

TEST(FindStartpos, HeightRuleWithoutSwitch) {
  // The height first changes at packet 30, from 480 to 1080. The change back at packet 40 would be
  // the answer if the last change were taken.
  const std::vector<VideoRecord> videos = {video(10, 720, 480), video(20, 720, 480), video(30, 1440, 1080),
                                           video(40, 720, 480)};
  const StartChoice start = find_startpos(videos, 0);
  EXPECT_TRUE(start.by_height);
  EXPECT_EQ(start.startpos, at(30));
  EXPECT_EQ(start.horizontal, 1440);
  EXPECT_EQ(start.vertical, 1080);

  // A width change alone is not a height change.
  const std::vector<VideoRecord> same_height = {video(10, 1440, 1080), video(20, 1920, 1080)};
  const StartChoice none = find_startpos(same_height, 0);
  // by_height tells which rule was applied, not that it found anything; a start position of 0
  // carries that.
  EXPECT_TRUE(none.by_height);
  EXPECT_EQ(none.startpos, 0u);
}

TEST(FindSegments, OneRunPerEqualTriple) {
  auto m = [](uint64_t pos, int32_t h, int32_t v, int32_t ch) { return MergeRecord{pos, 1, h, v, ch}; };
  // The fourth record repeats the first triple but is cut off from it by the third, so it opens a
  // segment of its own instead of joining the first.
  const std::vector<Segment> segments = find_segments(std::vector<MergeRecord>{
      m(10, 1440, 1080, 2), m(20, 1440, 1080, 2), m(30, 1920, 1080, 6), m(40, 1440, 1080, 2)});
  ASSERT_EQ(segments.size(), 3u);
  const struct {
    const char* caption;
    uint64_t pos;
    // first is an index into the merge records and count the length of the run, so the runs 0+2,
    // 2+1 and 3+1 cover all four records without gaps.
    uint32_t first, count;
  } expected[] = {{"1440x1080 2ch", 10, 0, 2}, {"1920x1080 5.1ch", 30, 2, 1}, {"1440x1080 2ch", 40, 3, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(segments[i].caption, expected[i].caption) << i;
    EXPECT_EQ(segments[i].pos, expected[i].pos) << i;
    EXPECT_EQ(segments[i].first, expected[i].first) << i;
    EXPECT_EQ(segments[i].count, expected[i].count) << i;
  }
  EXPECT_TRUE(find_segments({}).empty());
  // Only the channel count differs, which is enough to split the run. A count of 0 is captioned
  // customch, while 6 appears above as 5.1ch.
  const std::vector<Segment> odd = find_segments(std::vector<MergeRecord>{m(1, 720, 480, 1), m(2, 720, 480, 0)});
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[0].caption, "720x480 1ch");
  EXPECT_EQ(odd[1].caption, "720x480 customch");
}

TEST(FindPmtpos, LastMarkStrictlyBeforeStart) {
  const std::vector<PmtMark> marks = {{0}, {at(500)}, {at(900)}};
  EXPECT_EQ(find_pmtpos(marks, at(600)), at(500));
  // A mark at offset 0 is a position like any other, not "none".
  EXPECT_EQ(find_pmtpos(marks, at(500)), 0u);
  // Even the mark at offset 0 is not strictly before a start of 0, so the result is empty rather
  // than 0.
  EXPECT_EQ(find_pmtpos(marks, 0), std::nullopt);
  EXPECT_EQ(find_pmtpos({}, at(600)), std::nullopt);
}

TEST(GaugePercent, TruncatesTowardZero) {
  EXPECT_EQ(gauge_percent(0, 3), 0);
  // 2 of 3 is 66.67 percent and gives 66. A total of 0 gives 0 instead of a division by zero, and
  // 9999999 of 10000000 stays at 99 rather than being rounded up to 100.
  EXPECT_EQ(gauge_percent(2, 3), 66);
  EXPECT_EQ(gauge_percent(1, 0), 0);
  EXPECT_EQ(gauge_percent(9999999, 10000000), 99);
}

}  // namespace
}  // namespace korvane
