/*
 * Gives file positions a time in milliseconds, using the starts of one stream as the clock.
 * place_in_time picks that stream, fills the timeline from it and only then stamps videos, start
 * and segments, because time_at searches the timeline. The search needs ascending positions, and
 * the copy keeps the order of the starts passed in.
 */
#include <algorithm>

#include "analysis/analyse.h"
#include "analysis/stages.h"

namespace korvane {
namespace {

// A video recorded exactly at the start position wins, then a labelled pid of 0 or more, then the
// first start's pid.
uint32_t clock_stream(const Analysis& analysis, int32_t first_labelled_pid, std::span<const TimedStart> starts) {
  if (analysis.startpos != 0) {
    for (const VideoRecord& video : analysis.videos) {
      if (video.pos == analysis.startpos) return video.pid;
    }
  }
  if (first_labelled_pid >= 0) return static_cast<uint32_t>(first_labelled_pid);
  return starts.empty() ? 0 : starts.front().pid;
}

}  // namespace

void place_in_time(Analysis& analysis, std::span<const TimedStart> starts, int32_t first_labelled_pid) {
  analysis.time_pid = clock_stream(analysis, first_labelled_pid, starts);
  analysis.timeline.clear();
  for (const TimedStart& start : starts) {
    if (start.pid == analysis.time_pid) analysis.timeline.push_back(start);
  }
  analysis.endtime_ms = analysis.timeline.empty() ? 0 : ticks_to_ms(analysis.timeline.back().ticks);
  for (VideoRecord& video : analysis.videos) video.time_ms = time_at(analysis, video.pos);
  analysis.starttime_ms = analysis.startpos == 0 ? 0 : time_at(analysis, analysis.startpos);
  for (size_t i = 0; i < analysis.segments.size(); ++i) {
    Segment& segment = analysis.segments[i];
    segment.start_ms = time_at(analysis, segment.pos);
    segment.end_ms = i + 1 < analysis.segments.size() ? time_at(analysis, analysis.segments[i + 1].pos)
                                                      : analysis.endtime_ms;
  }
}

// Past the last timeline entry time_at would stand still, so the timestamp's distance from the
// origin is used when both are known.
int64_t time_of(const Analysis& analysis, uint64_t pos, std::optional<uint64_t> timestamp) {
  if (analysis.timeline.empty() || pos <= analysis.timeline.back().pos || !timestamp || !analysis.time_origin) {
    return time_at(analysis, pos);
  }
  return ticks_to_ms(ticks_between(*analysis.time_origin, *timestamp));
}

// Takes the last entry at or before pos: with entries at 1000 and 5000, 4999 gets the first one's
// time, 5000 the second's and 999 gets 0.
int64_t time_at(const Analysis& analysis, uint64_t pos) {
  const auto after = std::upper_bound(analysis.timeline.begin(), analysis.timeline.end(), pos,
                                      [](uint64_t p, const TimedStart& start) { return p < start.pos; });
  return after == analysis.timeline.begin() ? 0 : ticks_to_ms(std::prev(after)->ticks);
}

}  // namespace korvane
