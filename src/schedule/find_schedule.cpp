#include "schedule/find_schedule.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "schedule/region.h"
#include "schedule/schedule_rule.h"
#include "ts/big_file.h"

namespace korvane {
namespace {

constexpr uint64_t kFirstStretch = 256u << 10;   // the first read from the middle
constexpr uint64_t kMinStretch = 64u << 10;      // bounds of the first read either side of an estimate
constexpr uint64_t kMaxStretch = 4u << 20;
constexpr uint64_t kPcrLook = 1u << 20;       // how far a clock sample looks for a PCR
constexpr uint64_t kCloseEnough = 4u << 20;   // interpolation stops within this
constexpr int kMaxSamples = 32;

ScheduleOutcome outcome_of(ReadStatus s) {
  switch (s) {
    case ReadStatus::failed: return ScheduleOutcome::read_failed;
    case ReadStatus::over_budget: return ScheduleOutcome::budget_exhausted;
    case ReadStatus::stopped: return ScheduleOutcome::stopped;
    case ReadStatus::ok: break;
  }
  return ScheduleOutcome::found;
}

struct Search {
  RegionReader& reader;
  const ScheduleRequest& request;
  bool tot_seen = false;
  // One second of the stream, as the clock samples measured it; the
  // stretches around a boundary start that wide on either side.
  uint64_t stretch = kMaxStretch;

  bool at_start(const Region& r) const { return r.begin <= reader.first_unit(); }
  bool at_end(const Region& r) const { return r.end >= reader.end_of_units(); }

  // Doubles the region backward and/or forward.
  ReadStatus widen(Region& r, bool back, bool forward) {
    const uint64_t grow = std::max<uint64_t>(kMinStretch, r.end - r.begin);
    const uint64_t begin = back ? (r.begin > grow ? r.begin - grow : 0) : r.begin;
    const uint64_t end = forward ? r.end + grow : r.end;
    return reader.grow(r, begin, end);
  }

  RegionClock clock(const Region& r) {
    RegionClock c = region_clock(r, at_start(r));
    tot_seen = tot_seen || c.tot_seen;
    return c;
  }

  // The EIT section the rule chooses, from the middle on, else before it.
  ReadStatus find_eit(Region& r, std::optional<EitAt>& chosen) {
    const uint64_t middle = request.filesize / 2;
    // The first unit starting at or after the middle byte.
    uint64_t from = reader.unit_at(middle);
    if (from < middle) from += request.packetsize;
    if (ReadStatus s = reader.grow(r, from, from + kFirstStretch); s != ReadStatus::ok) return s;
    for (;;) {
      const std::vector<EitAt> eits = region_eits(r, request.service_id, request.text_coding);
      // Forward first: a candidate at or after the middle is final; before
      // it, only once nothing is left after the middle.
      if (std::optional<size_t> i = choose_eit(eits, request.service_id, request.event_id, middle)) {
        if (eits[*i].pos >= middle || at_end(r)) {
          chosen = eits[*i];
          return ReadStatus::ok;
        }
      }
      if (at_end(r) && at_start(r)) return ReadStatus::ok;
      if (ReadStatus s = widen(r, at_end(r), !at_end(r)); s != ReadStatus::ok) return s;
    }
  }

  // A usable anchor anywhere, to place PCR samples on the broadcast clock.
  ReadStatus find_anchor(Region& r, std::optional<ClockAnchor>& anchor) {
    for (;;) {
      const RegionClock c = clock(r);
      if (!c.anchors.empty()) {
        anchor = c.anchors.front();
        return ReadStatus::ok;
      }
      if (at_end(r) && at_start(r)) return ReadStatus::ok;
      if (ReadStatus s = widen(r, at_end(r), !at_end(r)); s != ReadStatus::ok) return s;
    }
  }

  struct Sample {
    uint64_t pos;
    int64_t wall;
  };

  ReadStatus sample(uint64_t pos, const ClockAnchor& anchor, std::optional<Sample>& out) {
    std::optional<PcrAt> pcr;
    ReadStatus s = reader.first_pcr(pos, kPcrLook, pcr);
    out.reset();
    if (s == ReadStatus::ok && pcr) out = Sample{pcr->pos, wall_ticks(anchor, pcr->base)};
    return s;
  }

  // Where the clock reaches `target`, by interpolation between PCR samples.
  ReadStatus estimate(int64_t target, const ClockAnchor& anchor, uint64_t& pos) {
    const uint64_t last = reader.unit_at(reader.end_of_units() > kPcrLook ? reader.end_of_units() - kPcrLook : 0);
    std::optional<Sample> lo, hi;
    if (ReadStatus s = sample(reader.first_unit(), anchor, lo); s != ReadStatus::ok) return s;
    if (ReadStatus s = sample(last, anchor, hi); s != ReadStatus::ok) return s;
    pos = anchor.pos;
    if (!lo || !hi || hi->pos <= lo->pos) return ReadStatus::ok;
    if (hi->wall > lo->wall) {
      const double per_second = double(hi->pos - lo->pos) * double(kTicksPerSecond) / double(hi->wall - lo->wall);
      stretch = std::clamp<uint64_t>(uint64_t(per_second), kMinStretch, kMaxStretch);
    }
    if (target <= lo->wall) {
      pos = lo->pos;
      return ReadStatus::ok;
    }
    if (target >= hi->wall) {
      pos = hi->pos;
      return ReadStatus::ok;
    }
    for (int i = 0; i < kMaxSamples && hi->pos - lo->pos > kCloseEnough; ++i) {
      const uint64_t span = hi->pos - lo->pos;
      const double f = hi->wall > lo->wall ? double(target - lo->wall) / double(hi->wall - lo->wall) : 0.5;
      // Interpolate, but always cut off at least a sixteenth of the span.
      const uint64_t step = std::clamp<uint64_t>(uint64_t(f * double(span)), span / 16, span - span / 16);
      std::optional<Sample> mid;
      if (ReadStatus s = sample(lo->pos + step, anchor, mid); s != ReadStatus::ok) return s;
      if (!mid || mid->pos >= hi->pos) break;
      if (mid->wall <= target) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    pos = lo->pos + (hi->pos - lo->pos) / 2;
    return ReadStatus::ok;
  }

  // The entry point at the boundary `target`: the last with W <= target
  // (start) or the first with W >= target (end); none when there is none.
  ReadStatus boundary(int64_t target, bool start, uint64_t estimate_pos, std::optional<EntryPoint>& out) {
    Region r;
    if (ReadStatus s = reader.grow(r, estimate_pos > stretch ? estimate_pos - stretch : 0, estimate_pos + stretch);
        s != ReadStatus::ok) {
      return s;
    }
    for (;;) {
      const RegionClock c = clock(r);
      // Entry points with a known W, in file order.
      std::vector<EntryPoint> known;
      std::vector<int64_t> wall;
      for (const EntryPoint& e : r.entries) {
        if (e.pos < c.known_from) continue;
        known.push_back(e);
        wall.push_back(wall_ticks(c.anchors[*governing_anchor(c.anchors, e.pos)], e.pts));
      }
      const bool all_known = known.size() == r.entries.size();
      bool back = false, forward = false;
      std::optional<size_t> found;
      if (c.anchors.empty()) {
        // Only reachable before the search has an anchor: a whole file
        // without one has no boundary.
        back = !at_start(r);
        forward = !at_end(r);
      } else if (start) {
        std::optional<size_t> guard;
        for (size_t i = 0; i < known.size(); ++i) {
          if (wall[i] <= target) found = i;
        }
        for (size_t i = found ? *found + 1 : 0; i < known.size() && !guard; ++i) {
          if (wall[i] > target + kScheduleGuard) guard = i;
        }
        forward = !guard && !at_end(r);
        back = !found && !at_start(r);
      } else {
        std::optional<size_t> guard;
        for (size_t i = 0; i < known.size(); ++i) {
          if (wall[i] < target - kScheduleGuard) guard = i;
        }
        for (size_t i = guard ? *guard + 1 : 0; i < known.size() && !found; ++i) {
          if (wall[i] >= target) found = i;
        }
        back = !guard && !(at_start(r) && all_known);
        forward = !found && !at_end(r);
      }
      if (!back && !forward) {
        if (found) out = known[*found];
        return ReadStatus::ok;
      }
      if (ReadStatus s = widen(r, back, forward); s != ReadStatus::ok) return s;
    }
  }
};

}  // namespace

ScheduleResult find_schedule(const std::string& path, const ScheduleRequest& request, std::stop_token stop) {
  BigFile file;
  if (int error = open(file, path); error != 0) {
    ScheduleResult failed;
    failed.outcome = ScheduleOutcome::read_failed;
    failed.error = error == kNotRegularFile ? EINVAL : error;
    return failed;
  }
  FileCloser closer(file);
  ScheduleRequest asked = request;
  if (asked.packetsize != 188 && asked.packetsize != 192) asked.packetsize = 188;
  asked.filesize = std::min(asked.filesize, file.size);
  RegionReader reader(file.handle, asked, std::move(stop));
  Search search{reader, asked};

  auto finish = [&](ScheduleOutcome outcome, std::optional<Schedule> found = std::nullopt) {
    ScheduleResult result;
    result.outcome = outcome;
    result.error = reader.error();
    result.bytes_read = reader.bytes_read();
    result.schedule = std::move(found);
    return result;
  };

  Region middle;
  std::optional<EitAt> eit;
  if (ReadStatus s = search.find_eit(middle, eit); s != ReadStatus::ok) return finish(outcome_of(s));
  if (!eit) return finish(ScheduleOutcome::no_eit);
  const EitEvent* event = chosen_event(eit->section, asked.event_id);
  if (!event || !event->start_time) return finish(ScheduleOutcome::start_undefined);

  std::optional<ClockAnchor> anchor;
  if (ReadStatus s = search.find_anchor(middle, anchor); s != ReadStatus::ok) return finish(outcome_of(s));
  if (!anchor) return finish(ScheduleOutcome::no_anchor);
  middle = Region{};  // the stretches below are read afresh

  Schedule schedule;
  schedule.service_id = asked.service_id;
  schedule.event_id = event->event_id;
  schedule.name = event->event_name;
  schedule.start = *event->start_time;
  schedule.duration_s = event->duration;
  const int64_t start = schedule.start.total_seconds() * static_cast<int64_t>(kTicksPerSecond);

  uint64_t guess = 0;
  std::optional<EntryPoint> entry;
  if (ReadStatus s = search.estimate(start, *anchor, guess); s != ReadStatus::ok) return finish(outcome_of(s));
  if (ReadStatus s = search.boundary(start, true, guess, entry); s != ReadStatus::ok) return finish(outcome_of(s));
  if (entry) {
    schedule.startpos = entry->pos;
    schedule.start_pts = entry->pts;
  }
  if (schedule.duration_s) {
    const int64_t end = start + int64_t{*schedule.duration_s} * static_cast<int64_t>(kTicksPerSecond);
    entry.reset();
    if (ReadStatus s = search.estimate(end, *anchor, guess); s != ReadStatus::ok) return finish(outcome_of(s));
    if (ReadStatus s = search.boundary(end, false, guess, entry); s != ReadStatus::ok) return finish(outcome_of(s));
    if (entry) {
      schedule.endpos = entry->pos;
      schedule.end_pts = entry->pts;
    }
  }
  schedule.clock = search.tot_seen ? ScheduleClock::tot : ScheduleClock::tdt;
  return finish(ScheduleOutcome::found, std::move(schedule));
}

}  // namespace korvane
