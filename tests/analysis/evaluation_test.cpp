/*
 * Checks how the analysis gets from lists of video and audio records to a start position, on
 * hand-made records with no file behind them. Pictures and sound are merged first, so that a
 * merged picture carries a channel layout; the audio alone gives the position of the last layout
 * change, and the choice of start uses both. Without such a change the picture height decides.
 * Merges without timestamps are held against a slow walk over packet positions, those with
 * timestamps against a table of expected layouts. The grouping into segments, the last PMT mark
 * before the start and the gauge's rounding have their own tests.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/evaluation.h"

namespace korvane {
namespace {

constexpr uint32_t kPs = 188;
// Byte offset of packet n. Expected positions are written through it too, so the tests can be read
// in packet numbers: packet 200 is byte 37600.
uint32_t at(uint32_t n) { return n * kPs; }

// No timestamp is given here or in audio(), so these records pair by their order in the file.
VideoRecord video(uint32_t n, int32_t h, int32_t v) { return VideoRecord{at(n), 0x0111, h, v}; }
AudioRecord audio(uint32_t n, int32_t ch) { return AudioRecord{at(n), 0x0112, ch}; }

// The merge walk as a step through every packet position, kept here as the
// reference the linear merge must agree with: the records it merges.
std::vector<MergeRecord> stepping_walk(const std::vector<VideoRecord>& videos, const std::vector<AudioRecord>& audios) {
  // Needs at least one video, and positions that ascend without repeats in multiples of 188: the
  // walk reads videos[vi] unchecked and ends only once it has met every video.
  std::vector<MergeRecord> merges;
  uint32_t position = 0;
  size_t vi = 0, ai = 0, taken = 0;
  // Kept apart from the channel value, so that a layout of 0 still counts as sound seen.
  bool any_audio = false;
  int32_t channel = -1;
  for (;;) {
    bool took_video = false;
    VideoRecord v{};
    if (videos[vi].pos == position) {
      v = videos[vi++];
      took_video = true;
    }
    // Audio is taken before the picture of the same position is merged, so a picture sharing its
    // packet position with a sound record would get that record's layout, not the one before.
    if (ai < audios.size() && audios[ai].pos == position) {
      channel = audios[ai++].channel;
      any_audio = true;
    }
    if (took_video) {
      // A picture ahead of the first sound has no layout to carry and is left out, but still
      // counts as taken; otherwise the walk would never end.
      if (any_audio) merges.push_back(MergeRecord{v.pos, 1, v.horizontal, v.vertical, channel});
      ++taken;
    }
    if (taken == videos.size()) break;
    position += kPs;
  }
  return merges;
}

bool same(const MergeRecord& a, const MergeRecord& b) {
  return a.pos == b.pos && a.stream == b.stream && a.horizontal == b.horizontal && a.vertical == b.vertical &&
         a.ch == b.ch;
}

// The picture at 90 comes before any sound and is dropped, 190 takes layout 2 and 210 takes 6. The
// layout last changes at 200, so the start is the picture at 210, and the size reported is that
// picture's.
TEST(MergeRecords, SwitchWithVideosBeforeAndAfter) {
  const std::vector<VideoRecord> videos = {video(90, 720, 480), video(190, 720, 480), video(210, 1440, 1080)};
  const std::vector<AudioRecord> audios = {audio(100, 2), audio(200, 6)};
  const auto merged = merge_records(videos, audios);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_TRUE(same(merged[0], MergeRecord{at(190), 1, 720, 480, 2}));
  EXPECT_TRUE(same(merged[1], MergeRecord{at(210), 1, 1440, 1080, 6}));

  const uint32_t switchpos = find_switchpos(audios);
  EXPECT_EQ(switchpos, at(200));
  const StartChoice start = find_startpos(videos, merged, switchpos);
  EXPECT_EQ(start.startpos, at(210));
  EXPECT_FALSE(start.by_height);
  EXPECT_EQ(start.horizontal, 1440);
  EXPECT_EQ(start.vertical, 1080);
}

TEST(MergeRecords, AgreesWithTheSteppingWalk) {
  // A fixed seed, used without a standard distribution, gives the same 300 rounds on every
  // platform, so a failing round number can be reproduced.
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    // Distinct packets, each holding a video record, an audio record or neither.
    std::vector<VideoRecord> videos;
    std::vector<AudioRecord> audios;
    const uint32_t packets = 1 + random() % 400;
    for (uint32_t n = 0; n < packets; ++n) {
      switch (random() % 5) {
        case 0: videos.push_back(video(n, 1440, random() % 2 ? 1080 : 480)); break;
        case 1: audios.push_back(audio(n, static_cast<int32_t>(random() % 8))); break;
        default: break;
      }
    }
    // The stepping walk cannot take an empty video list.
    if (videos.empty()) continue;
    const std::vector<MergeRecord> expected = stepping_walk(videos, audios);
    const auto merged = merge_records(videos, audios);
    // Has to stop the test on a mismatch, since the loop below indexes both lists by the merged
    // size.
    ASSERT_EQ(merged.size(), expected.size()) << "round " << round;
    for (size_t i = 0; i < merged.size(); ++i) EXPECT_TRUE(same(merged[i], expected[i])) << round << "/" << i;
  }
}

// Records with timestamps: a picture is paired with the layout of the sound
// shown with it, wherever that sound lies in the file.
struct TimedCase {
  const char* name;
  struct V {
    uint32_t packet;
    int32_t vertical;
    std::optional<uint64_t> pts;
  };
  struct A {
    uint32_t packet;
    int32_t channel;
    std::optional<uint64_t> pts;
  };
  std::vector<V> videos;
  std::vector<A> audios;
  // Packets at which the timestamps jump; handed to the merge as byte positions.
  std::vector<uint32_t> jump_packets;
  std::vector<int32_t> channels;  // of each video record; -1: left out
  // Packet 0 is also byte 0, the value for "no start", so a case cannot expect a start at the
  // first packet.
  uint32_t start_packet;          // 0: no start
};

// Timestamps count at 90 kHz, so 50 ms is 4500 ticks.
constexpr uint64_t ms(uint64_t m) { return m * 90; }
// MPEG timestamps are 33 bits wide and start again at 0 here. In the wrap case the picture at 10
// ms is shown 30 ms after the sound stamped 20 ms before the wrap, and so takes its layout.
constexpr uint64_t kWrapTicks = uint64_t{1} << 33;

// A picture takes the latest sound shown no more than 50 ms after it. With the 5.1 sound at 1050
// ms the picture at 1000 ms still gets 6 and is the start; at 1051 ms it keeps 2, and the start
// moves on to packet 200.
std::vector<TimedCase> timed_cases() {
  // A stereo lead-in, then the programme's first group of pictures at packet
  // 100 shown at 1 s, whose first 5.1 audio frame (also shown at 1 s) comes
  // after it in the file.
  const std::vector<TimedCase::V> programme = {{20, 480, ms(100)}, {100, 1080, ms(1000)}, {200, 1080, ms(1500)}};
  return {
      {"sound_after_its_picture", programme, {{10, 2, ms(0)}, {110, 6, ms(1000)}}, {}, {2, 6, 6}, 100},
      {"within_50_ms", programme, {{10, 2, ms(0)}, {110, 6, ms(1050)}}, {}, {2, 6, 6}, 100},
      {"past_50_ms", programme, {{10, 2, ms(0)}, {110, 6, ms(1051)}}, {}, {2, 2, 6}, 200},
      // The sound of the picture at packet 200 comes before the picture at 100.
      {"sound_ahead_in_the_file", programme, {{10, 2, ms(0)}, {90, 6, ms(1400)}}, {}, {2, 2, 6}, 200},
      {"picture_before_any_sound", programme, {{10, 2, ms(900)}, {110, 6, ms(1000)}}, {}, {-1, 6, 6}, 100},
      // The 5.1 part's timestamps restart at its first packets (100, 110): the
      // pictures there take the layout in file order.
      {"backwards_jump_falls_back_to_file_order",
       {{20, 480, ms(5100)}, {100, 1080, ms(1000)}, {200, 1080, ms(1500)}},
       {{10, 2, ms(5000)}, {110, 6, ms(1000)}},
       {100, 110},
       {2, 2, 6},
       200},
      {"forward_jump_falls_back_to_file_order",
       {{20, 480, ms(100)}, {100, 1080, ms(9000)}, {200, 1080, ms(9500)}},
       {{10, 2, ms(0)}, {110, 6, ms(9000)}},
       {100, 110},
       {2, 2, 6},
       200},
      {"across_the_wrap",
       {{20, 480, kWrapTicks - ms(900)}, {100, 1080, ms(10)}, {200, 1080, ms(500)}},
       {{10, 2, kWrapTicks - ms(1000)}, {110, 6, kWrapTicks - ms(20)}},
       {},
       {2, 6, 6},
       100},
      {"picture_without_timestamp_in_file_order",
       {{20, 480, ms(100)}, {100, 1080, std::nullopt}, {200, 1080, ms(1500)}},
       {{10, 2, ms(0)}, {110, 6, ms(1000)}},
       {},
       {2, 2, 6},
       200},
  };
}

TEST(MergeRecords, PairsEachPictureWithTheSoundShownWithIt) {
  for (const TimedCase& c : timed_cases()) {
    std::vector<VideoRecord> videos;
    std::vector<AudioRecord> audios;
    std::vector<uint64_t> jumps;
    for (const auto& v : c.videos) videos.push_back(VideoRecord{at(v.packet), 0x0111, 1440, v.vertical, 0, v.pts});
    for (const auto& a : c.audios) audios.push_back(AudioRecord{at(a.packet), 0x0112, a.channel, a.pts});
    for (uint32_t j : c.jump_packets) jumps.push_back(at(j));
    const auto merged = merge_records(videos, audios, jumps);
    // Pictures the merge left out keep -1, which is how the table writes them.
    std::vector<int32_t> channels(videos.size(), -1);
    for (const MergeRecord& m : merged) {
      for (size_t i = 0; i < videos.size(); ++i) {
        if (videos[i].pos == m.pos) channels[i] = m.ch;
      }
    }
    EXPECT_EQ(channels, c.channels) << c.name;
    // The start may lie before the switch: in the first case the layout changes at packet 110, yet
    // the picture at 100 is shown with the new sound and is chosen.
    const StartChoice start = find_startpos(videos, merged, find_switchpos(audios));
    EXPECT_EQ(start.startpos, at(c.start_packet)) << c.name;
    // One segment per layout: no run of the programme's pictures in the
    // lead-in's layout.
    std::vector<std::string> captions;
    for (const Segment& s : find_segments(merged)) captions.push_back(s.caption);
    // Follows from the expected channels: {-1, 6, 6} leaves one segment, {2, 6, 6} two, and {2, 2,
    // 6} three, as the picture at packet 100 then differs from the one before in height and from
    // the one after in layout.
    const std::vector<std::string> expected_segments =
        c.channels.front() == -1 ? std::vector<std::string>{"1440x1080 5.1ch"}
        : c.channels[1] == 6     ? std::vector<std::string>{"1440x480 2ch", "1440x1080 5.1ch"}
                                 : std::vector<std::string>{"1440x480 2ch", "1440x1080 2ch", "1440x1080 5.1ch"};
    EXPECT_EQ(captions, expected_segments) << c.name;
  }
}

// Only the channel count is compared with the record before; a new PID with the same count is no
// switch. 0 means none was found.
TEST(FindSwitchpos, LastChangeOfChannelLayout) {
  struct Case {
    const char* name;
    std::vector<AudioRecord> audios;
    uint32_t switchpos;
  };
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
  const std::vector<VideoRecord> videos = {video(50, 1440, 1080), video(250, 1440, 1080), video(350, 720, 480),
                                           video(400, 1440, 1080)};
  // Audio 2, 6, 2 at packets 100, 200, 300: the last switch counts.
  const std::vector<AudioRecord> audios = {audio(100, 2), audio(200, 6), audio(300, 2)};
  const auto merged = merge_records(videos, audios);
  // Merged, the pictures at 250, 350 and 400 carry 6, 2 and 2, so 350 is the first in the layout
  // that holds from packet 300.
  EXPECT_EQ(find_startpos(videos, merged, find_switchpos(audios)).startpos, at(350));
  // Nothing shown in the new layout.
  const std::vector<AudioRecord> late = {audio(100, 2), audio(450, 6)};
  EXPECT_EQ(find_startpos(videos, merge_records(videos, late), find_switchpos(late)).startpos, 0u);
}

// A switch position of 0 hands the choice to the height. The first change counts, 480 to 1080 at
// packet 30, not the change back at 40.
TEST(FindStartpos, HeightRuleWithoutSwitch) {
  const std::vector<VideoRecord> videos = {video(10, 720, 480), video(20, 720, 480), video(30, 1440, 1080),
                                           video(40, 720, 480)};
  const StartChoice start = find_startpos(videos, {}, 0);
  EXPECT_TRUE(start.by_height);
  EXPECT_EQ(start.startpos, at(30));
  EXPECT_EQ(start.horizontal, 1440);
  EXPECT_EQ(start.vertical, 1080);

  // A width change alone is not a height change.
  const std::vector<VideoRecord> same_height = {video(10, 1440, 1080), video(20, 1920, 1080)};
  const StartChoice none = find_startpos(same_height, {}, 0);
  // Tells which rule was used, not that it found a start.
  EXPECT_TRUE(none.by_height);
  EXPECT_EQ(none.startpos, 0u);
}

// Going back to an earlier size and layout opens a new segment, so the first and third captions
// are equal. The field first is an index into the merged list, and pos is that record's position.
TEST(FindSegments, OneRunPerEqualTriple) {
  auto m = [](uint64_t pos, int32_t h, int32_t v, int32_t ch) { return MergeRecord{pos, 1, h, v, ch}; };
  const std::vector<Segment> segments = find_segments(std::vector<MergeRecord>{
      m(10, 1440, 1080, 2), m(20, 1440, 1080, 2), m(30, 1920, 1080, 6), m(40, 1440, 1080, 2)});
  ASSERT_EQ(segments.size(), 3u);
  const struct {
    const char* caption;
    uint64_t pos;
    uint32_t first, count;
  } expected[] = {{"1440x1080 2ch", 10, 0, 2}, {"1920x1080 5.1ch", 30, 2, 1}, {"1440x1080 2ch", 40, 3, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(segments[i].caption, expected[i].caption) << i;
    EXPECT_EQ(segments[i].pos, expected[i].pos) << i;
    EXPECT_EQ(segments[i].first, expected[i].first) << i;
    EXPECT_EQ(segments[i].count, expected[i].count) << i;
  }
  EXPECT_TRUE(find_segments({}).empty());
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
  // No mark lies before offset 0, so the result is empty, which keeps it apart from a mark found
  // at 0.
  EXPECT_EQ(find_pmtpos(marks, 0), std::nullopt);
  EXPECT_EQ(find_pmtpos({}, at(600)), std::nullopt);
}

// Rounding down keeps 100 for a finished run: 9999999 of 10000000 is still 99. A total of 0 gives
// 0 rather than a division by zero.
TEST(GaugePercent, TruncatesTowardZero) {
  EXPECT_EQ(gauge_percent(0, 3), 0);
  EXPECT_EQ(gauge_percent(2, 3), 66);
  EXPECT_EQ(gauge_percent(1, 0), 0);
  EXPECT_EQ(gauge_percent(9999999, 10000000), 99);
}

}  // namespace
}  // namespace korvane
