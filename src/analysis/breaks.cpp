#include "analysis/breaks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ts/timestamps.h"

namespace korvane {
namespace {

// Where a spot's boundary may lie within one silence, and which part of a
// chain that silence can be: a join between two spots, or only one end of a
// break (a long quiet, or one cut off by the span's edge).
enum class PointKind { join, break_start, break_end };

struct Point {
  size_t silence;
  PointKind kind;
  int64_t low;   // the range of steps the boundary lies in
  int64_t high;
};

std::vector<Point> boundary_points(const std::vector<Silence>& silences, size_t steps, const BreakTuning& t) {
  const int64_t edge = t.edge_steps;
  std::vector<Point> points;
  for (size_t i = 0; i < silences.size(); ++i) {
    const int64_t b = static_cast<int64_t>(silences[i].begin);
    const int64_t e = static_cast<int64_t>(silences[i].end);
    const bool cut_off = silences[i].begin == 0 || silences[i].end >= steps;
    if (!cut_off && e - b <= int64_t{t.max_join_steps}) {
      // The tail of one spot and the head of the next: the boundary is no
      // further than `edge` from either end.
      points.push_back(Point{i, PointKind::join, std::min(std::max(b, e - edge), e),
                             std::max(std::min(e, b + edge), b)});
      if (points.back().low > points.back().high) std::swap(points.back().low, points.back().high);
      continue;
    }
    // The programme's quiet on one side: a break may start at its end or end at its beginning.
    if (silences[i].end < steps) points.push_back(Point{i, PointKind::break_start, std::max(b, e - edge), e});
    if (silences[i].begin > 0) points.push_back(Point{i, PointKind::break_end, b, std::min(e, b + edge)});
  }
  std::sort(points.begin(), points.end(), [](const Point& x, const Point& y) { return x.low < y.low; });
  return points;
}

// The spot length (seconds) that the boundaries of `from` and `to` lie
// apart, or 0 for none.
int spot_between(const Point& from, const Point& to, const BreakTuning& t) {
  const int64_t shortest = to.low - from.high;
  const int64_t longest = to.high - from.low;
  const int64_t steps_per_second = static_cast<int64_t>(kTicksPerSecond / kLevelStepTicks);
  for (int seconds : kSpotSeconds) {
    const int64_t length = seconds * steps_per_second;
    if (longest >= length - int64_t{t.tolerance_steps} && shortest <= length + int64_t{t.tolerance_steps}) {
      return seconds;
    }
  }
  return 0;
}

// The channel count at `step`; 0 when unknown.
int32_t channels_at(const std::vector<ChannelSpan>& spans, int64_t step) {
  int32_t channels = 0;
  for (const ChannelSpan& s : spans) {
    if (static_cast<int64_t>(s.step) > step) break;
    channels = s.channels;
  }
  return channels;
}

// Steps from step 0 to `pts`, signed across the 33-bit wrap.
int64_t step_of(uint64_t first_pts, uint64_t pts) {
  int64_t ticks = static_cast<int64_t>((pts - first_pts) & (kTimestampWrap - 1));
  if (ticks >= static_cast<int64_t>(kTimestampWrap / 2)) ticks -= static_cast<int64_t>(kTimestampWrap);
  return ticks / static_cast<int64_t>(kLevelStepTicks);
}

// The entry point nearest `step`. Entry points follow each other in time,
// so a search halves the span; entries out of order are searched one by one.
const LevelEntry* nearest_entry(const AudioLevels& levels, const std::vector<int64_t>& steps, bool ordered,
                                int64_t step) {
  if (steps.empty()) return nullptr;
  size_t from = 0;
  size_t to = steps.size();
  if (ordered) {
    const size_t after = static_cast<size_t>(std::lower_bound(steps.begin(), steps.end(), step) - steps.begin());
    from = after == 0 ? 0 : after - 1;
    to = std::min(steps.size(), after + 1);
  }
  size_t best = from;
  for (size_t i = from; i < to; ++i) {
    if (std::llabs(steps[i] - step) < std::llabs(steps[best] - step)) best = i;
  }
  return &levels.entries[best];
}

}  // namespace

std::vector<ProgrammePart> programme_parts(uint64_t begin, uint64_t end, const std::vector<FoundBreak>& breaks) {
  std::vector<ProgrammePart> parts;
  uint64_t at = begin;
  for (const FoundBreak& b : breaks) {
    if (b.startpos > at) parts.push_back(ProgrammePart{at, std::min(b.startpos, end)});
    at = std::max(at, b.endpos);
  }
  if (at < end) parts.push_back(ProgrammePart{at, end});
  return parts;
}

std::vector<Silence> find_silences(const std::vector<float>& db, const BreakTuning& tuning) {
  std::vector<Silence> silences;
  size_t begin = 0;
  bool in = false;
  auto close = [&](size_t end) {
    if (in && end - begin >= tuning.min_silence_steps) silences.push_back(Silence{begin, end});
    in = false;
  };
  for (size_t i = 0; i < db.size(); ++i) {
    // NaN (no sound decoded) compares false: it ends a silence.
    const bool silent = db[i] <= tuning.silence_db;
    if (silent && !in) {
      begin = i;
      in = true;
    } else if (!silent) {
      close(i);
    }
  }
  close(db.size());
  return silences;
}

std::vector<FoundBreak> find_breaks(const AudioLevels& levels, const BreakTuning& tuning) {
  const std::vector<Silence> silences = find_silences(levels.db, tuning);
  const std::vector<Point> points = boundary_points(silences, levels.db.size(), tuning);

  // The longest chain ending at each point: its interval count, the point
  // before and the spot between them.
  struct Link {
    uint32_t spots = 0;
    size_t before = 0;
    int seconds = 0;
  };
  std::vector<Link> links(points.size());
  const int64_t reach = (kSpotSeconds[std::size(kSpotSeconds) - 1] * int64_t{kTicksPerSecond} /
                         int64_t{kLevelStepTicks}) + tuning.edge_steps * 2 + tuning.tolerance_steps;
  for (size_t v = 0; v < points.size(); ++v) {
    if (points[v].kind == PointKind::break_start) continue;  // nothing arrives at a break's start
    for (size_t u = v; u-- > 0;) {
      if (points[v].low - points[u].high > reach) break;
      if (points[u].silence >= points[v].silence) continue;
      const bool opens = links[u].spots == 0 && points[u].kind != PointKind::break_end;
      const bool goes_on = links[u].spots > 0 && points[u].kind == PointKind::join;
      if (!opens && !goes_on) continue;
      const int seconds = spot_between(points[u], points[v], tuning);
      if (seconds == 0 || links[u].spots + 1 <= links[v].spots) continue;
      links[v] = Link{links[u].spots + 1, u, seconds};
    }
  }

  // The longest chains first; a chain overlapping one taken is a part of it.
  std::vector<size_t> ends;
  for (size_t v = 0; v < points.size(); ++v) {
    if (links[v].spots >= tuning.min_spots) ends.push_back(v);
  }
  std::stable_sort(ends.begin(), ends.end(), [&](size_t x, size_t y) { return links[x].spots > links[y].spots; });
  struct Taken {
    int64_t low;
    int64_t high;
    size_t first;
    size_t last;
    std::vector<int> spots;
  };
  std::vector<Taken> taken;
  for (size_t v : ends) {
    std::vector<size_t> chain_points{v};
    std::vector<int> spots;
    for (uint32_t n = links[v].spots; n > 0; --n) {
      spots.push_back(links[chain_points.back()].seconds);
      chain_points.push_back(links[chain_points.back()].before);
    }
    std::reverse(chain_points.begin(), chain_points.end());
    std::reverse(spots.begin(), spots.end());
    // A chain opens and closes on a spot of whole 15 s units: a 5, 10 or 20 s
    // interval at either end is as likely a pause of the programme beside
    // the break, and is left to the programme.
    size_t head = 0;
    size_t tail = spots.size();
    while (head < tail && spots[head] % 15 != 0) ++head;
    while (tail > head && spots[tail - 1] % 15 != 0) --tail;
    const auto units = std::count_if(spots.begin() + static_cast<std::ptrdiff_t>(head),
                                     spots.begin() + static_cast<std::ptrdiff_t>(tail),
                                     [](int seconds) { return seconds % 15 == 0; });
    if (units < static_cast<std::ptrdiff_t>(tuning.min_spots)) continue;
    Taken chain{points[chain_points[head]].low, points[chain_points[tail]].high, chain_points[head],
                chain_points[tail],
                std::vector<int>(spots.begin() + static_cast<std::ptrdiff_t>(head),
                                 spots.begin() + static_cast<std::ptrdiff_t>(tail))};
    const bool overlaps = std::any_of(taken.begin(), taken.end(), [&](const Taken& t) {
      return chain.low < t.high && t.low < chain.high;
    });
    if (!overlaps) taken.push_back(std::move(chain));
  }
  std::sort(taken.begin(), taken.end(), [](const Taken& x, const Taken& y) { return x.low < y.low; });

  std::vector<int64_t> entry_steps;
  for (const LevelEntry& e : levels.entries) entry_steps.push_back(step_of(levels.first_pts, e.placed));
  const bool ordered = std::is_sorted(entry_steps.begin(), entry_steps.end());
  std::vector<FoundBreak> breaks;
  const int64_t side = int64_t{kTicksPerSecond / kLevelStepTicks};  // a second either side of an end
  for (const Taken& t : taken) {
    const Point& first = points[t.first];
    const Point& last = points[t.last];
    FoundBreak b;
    b.first_step = static_cast<size_t>((first.low + first.high) / 2);
    b.last_step = static_cast<size_t>((last.low + last.high) / 2);
    b.spots = t.spots;
    const int32_t inside = channels_at(levels.channels, static_cast<int64_t>(b.first_step) + side);
    const int32_t before = channels_at(levels.channels, static_cast<int64_t>(silences[first.silence].begin) - side);
    const int32_t after = channels_at(levels.channels, static_cast<int64_t>(silences[last.silence].end) + side);
    b.layout_change = inside != 0 && before != 0 && after != 0 && before != inside && after != inside;
    const LevelEntry* start = nearest_entry(levels, entry_steps, ordered, static_cast<int64_t>(b.first_step));
    const LevelEntry* end = nearest_entry(levels, entry_steps, ordered, static_cast<int64_t>(b.last_step));
    if (start == nullptr || end == nullptr) continue;
    b.startpos = start->pos;
    b.start_pts = start->pts;
    b.endpos = end->pos;
    b.end_pts = end->pts;
    b.start_placed = start->placed;
    b.end_placed = end->placed;
    if (silences[first.silence].begin == 0) {
      b.startpos = levels.span_begin;
      b.start_pts = levels.entries.front().pts;
      b.start_placed = levels.entries.front().placed;
    }
    if (silences[last.silence].end >= levels.db.size()) {
      b.endpos = levels.span_end;
      b.end_pts = (levels.first_pts + levels.db.size() * kLevelStepTicks) & (kTimestampWrap - 1);
      b.end_placed = b.end_pts;
    }
    if (b.startpos >= b.endpos) continue;
    breaks.push_back(std::move(b));
  }
  return breaks;
}

}  // namespace korvane
