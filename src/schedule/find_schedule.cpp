#include "schedule/find_schedule.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "schedule/region.h"
#include "schedule/schedule_rule.h"
#include "ts/big_file.h"

namespace korvane {
namespace {

// The regions grow by a step of about a quarter second of stream, as the
// PCRs at the file's two ends measure it: the answer needs one TOT spacing
// and the guard around each boundary, and coarser steps (or doubling) would
// read past that by up to their own size.
constexpr uint64_t kMinStep = 16u << 10;
constexpr uint64_t kMaxStep = 1u << 20;
constexpr uint64_t kFirstStep = 256u << 10;
constexpr uint64_t kPcrLook = 1u << 20;  // how far a clock sample looks for a PCR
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
  Search(RegionReader& r, const ScheduleRequest& q) : reader(r), request(q) {}

  RegionReader& reader;
  const ScheduleRequest& request;
  bool tot_seen = false;
  uint64_t step = kFirstStep;  // kept when the PCRs give no rate
  // The first PCR of the recording and one within kPcrLook of its end.
  std::optional<PcrAt> first, last;

  bool at_start(const Region& r) const { return r.begin <= reader.first_unit(); }
  bool at_end(const Region& r) const { return r.end >= reader.end_of_units(); }

  // Grows the region by one step backward and/or forward.
  ReadStatus extend(Region& r, bool back, bool forward) {
    const uint64_t begin = back ? (r.begin > step ? r.begin - step : 0) : r.begin;
    const uint64_t end = forward ? r.end + step : r.end;
    return reader.grow(r, begin, end);
  }

  RegionClock clock(const Region& r) {
    RegionClock c = region_clock(r, at_start(r));
    tot_seen = tot_seen || c.tot_seen;
    return c;
  }

  // The PCRs at both ends, and from them the step and the budget.
  ReadStatus measure() {
    const uint64_t near_end =
        reader.unit_at(reader.end_of_units() > kPcrLook ? reader.end_of_units() - kPcrLook : 0);
    if (ReadStatus s = reader.first_pcr(reader.first_unit(), kPcrLook, first); s != ReadStatus::ok) return s;
    if (ReadStatus s = reader.first_pcr(near_end, kPcrLook, last); s != ReadStatus::ok) return s;
    if (first && last && last->pos > first->pos) {
      // A recording longer than the 2^33 wrap's half measures wrongly; the
      // step and the budget are only sizes to read by, never part of an answer.
      const int64_t ticks = signed_pts_difference(last->base, first->base);
      if (ticks > 0) {
        const double second = double(last->pos - first->pos) * double(kTicksPerSecond) / double(ticks);
        step = std::clamp<uint64_t>(uint64_t(second / 4), kMinStep, kMaxStep);
        reader.raise_budget(uint64_t(std::min(second * request.budget_seconds, double(request.filesize) * 2)));
      }
    }
    return ReadStatus::ok;
  }

  // The EIT section the rule chooses, from the middle on, else before it,
  // and the events the sections read there announce.
  ReadStatus find_eit(Region& r, std::optional<EitAt>& chosen, std::vector<EitEvent>& announced) {
    const uint64_t middle = request.filesize / 2;
    // The first unit starting at or after the middle byte.
    uint64_t from = reader.unit_at(middle);
    if (from < middle) from += request.packetsize;
    if (ReadStatus s = reader.grow(r, from, from + step); s != ReadStatus::ok) return s;
    for (;;) {
      const std::vector<EitAt> eits = region_eits(r, request.service_id, request.text_coding);
      // Forward first: a candidate at or after the middle is final; before
      // it, only once nothing is left after the middle.
      if (std::optional<size_t> i = choose_eit(eits, request.service_id, request.event_id, middle)) {
        if (eits[*i].pos >= middle || at_end(r)) {
          chosen = eits[*i];
          announced = announced_events(eits, request.service_id);
          return ReadStatus::ok;
        }
      }
      if (at_end(r) && at_start(r)) return ReadStatus::ok;
      if (ReadStatus s = extend(r, at_end(r), !at_end(r)); s != ReadStatus::ok) return s;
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
      if (ReadStatus s = extend(r, at_end(r), !at_end(r)); s != ReadStatus::ok) return s;
    }
  }

  struct Sample {
    uint64_t pos;
    int64_t wall;
  };

  static std::optional<Sample> placed(const std::optional<PcrAt>& pcr, const ClockAnchor& anchor) {
    if (!pcr) return std::nullopt;
    return Sample{pcr->pos, wall_ticks(anchor, pcr->base)};
  }

  // Where the clock reaches `target`, by interpolation between PCR samples
  // until they are a step apart.
  ReadStatus estimate(int64_t target, const ClockAnchor& anchor, uint64_t& pos) {
    std::optional<Sample> lo = placed(first, anchor), hi = placed(last, anchor);
    pos = anchor.pos;
    if (!lo || !hi || hi->pos <= lo->pos) return ReadStatus::ok;
    if (target <= lo->wall) {
      pos = lo->pos;
      return ReadStatus::ok;
    }
    if (target >= hi->wall) {
      pos = hi->pos;
      return ReadStatus::ok;
    }
    auto between = [&] {
      const double f = hi->wall > lo->wall ? double(target - lo->wall) / double(hi->wall - lo->wall) : 0.5;
      return uint64_t(f * double(hi->pos - lo->pos));
    };
    for (int i = 0; i < kMaxSamples && hi->pos - lo->pos > step; ++i) {
      const uint64_t span = hi->pos - lo->pos;
      // Interpolate, but always cut off at least a sixteenth of the span.
      const uint64_t at = std::clamp<uint64_t>(between(), span / 16, span - span / 16);
      std::optional<PcrAt> pcr;
      if (ReadStatus s = reader.first_pcr(lo->pos + at, kPcrLook, pcr); s != ReadStatus::ok) return s;
      const std::optional<Sample> mid = placed(pcr, anchor);
      if (!mid || mid->pos >= hi->pos) break;
      if (mid->wall <= target) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    pos = lo->pos + std::min(between(), hi->pos - lo->pos);
    return ReadStatus::ok;
  }

  // The entry point at the boundary `target`: the last with W <= target
  // (start) or the first with W >= target (end); none when there is none.
  ReadStatus boundary(int64_t target, bool start, uint64_t estimate_pos, std::optional<EntryPoint>& out) {
    // A picture is shown after it arrives, so the entry point whose W
    // meets the target lies at or before the PCR that does: the stretch
    // starts behind the estimate.
    Region r;
    if (ReadStatus s = reader.grow(r, estimate_pos > step ? estimate_pos - step : 0, estimate_pos + 1);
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
        // The entry points here take the last anchor before them: back to
        // it, or, from the file's start, on to the first one after.
        back = !at_start(r);
        forward = at_start(r) && !at_end(r);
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
      if (ReadStatus s = extend(r, back, forward); s != ReadStatus::ok) return s;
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

  std::vector<EitEvent> announced;
  auto finish = [&](ScheduleOutcome outcome, std::optional<Schedule> found = std::nullopt) {
    ScheduleResult result;
    result.announced = announced;
    result.outcome = outcome;
    result.error = reader.error();
    result.bytes_read = reader.bytes_read();
    result.schedule = std::move(found);
    return result;
  };

  if (ReadStatus s = search.measure(); s != ReadStatus::ok) return finish(outcome_of(s));
  Region middle;
  std::optional<EitAt> eit;
  if (ReadStatus s = search.find_eit(middle, eit, announced); s != ReadStatus::ok) return finish(outcome_of(s));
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
