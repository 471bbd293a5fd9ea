#include "schedule/find_schedule.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "schedule/region.h"
#include "schedule/schedule_rule.h"
#include "ts/big_file.h"

namespace korvane {
namespace {

// The stretches grow from a step of about a quarter second of stream, as
// the PCRs at the file's two ends measure it, by an eighth more each time:
// the answer needs about one TOT spacing and the guard around each
// boundary, and the growth keeps the work linear in the bytes read however
// many facts a stretch holds, reading past the answer by an eighth at most.
constexpr uint64_t kMinStep = 16u << 10;
constexpr uint64_t kMaxStep = 1u << 20;
constexpr uint64_t kFirstStep = 256u << 10;
constexpr uint64_t kPcrLook = 1u << 20;  // how far a clock sample looks for a PCR
constexpr int kMaxSamples = 32;
// Present events are announced again every few seconds: past this much
// wall time beyond the middle in time, no section further on can announce
// the event on air at it.
constexpr int64_t kEitReach = 10 * 90000;

ScheduleOutcome outcome_of(ReadStatus s) {
  switch (s) {
    case ReadStatus::failed: return ScheduleOutcome::read_failed;
    case ReadStatus::over_budget: return ScheduleOutcome::budget_exhausted;
    case ReadStatus::stopped: return ScheduleOutcome::stopped;
    case ReadStatus::ok: break;
  }
  return ScheduleOutcome::found;
}

// The entry points of a region whose W is known, with their W.
struct KnownEntries {
  std::vector<EntryPoint> entries;
  std::vector<int64_t> walls;
};

KnownEntries known_entries(const Region& r, const RegionClock& c) {
  KnownEntries k;
  if (c.anchors.empty()) return k;
  for (const EntryPoint& e : r.entries) {
    if (e.pos < c.known_from || e.pos >= c.known_to) continue;
    k.entries.push_back(e);
    k.walls.push_back(wall_ticks(c.anchors[*governing_anchor(c.anchors, e.pos)], e.pts));
  }
  return k;
}

struct Search {
  Search(RegionReader& r, const ScheduleRequest& q) : reader(r), request(q) {}

  RegionReader& reader;
  const ScheduleRequest& request;
  bool tot_seen = false;
  uint64_t step = kFirstStep;  // kept when the PCRs give no rate
  // The first PCR of the recording and one within kPcrLook of its end.
  std::optional<PcrAt> first, last;
  std::optional<ClockAnchor> some_anchor;  // any resolved anchor, to place PCR samples

  bool at_start(const Region& r) const { return r.begin <= reader.first_unit(); }
  bool at_end(const Region& r) const { return r.end >= reader.end_of_units(); }

  // Grows the stretch `r` by `grow` backward and/or forward, then `grow` by an eighth.
  ReadStatus extend(const Region*& r, bool back, bool forward, uint64_t& grow) {
    const uint64_t begin = back ? (r->begin > grow ? r->begin - grow : 0) : r->begin;
    const uint64_t end = forward ? r->end + grow : r->end;
    grow += grow / 8;
    return reader.cover(begin, end, r);
  }

  RegionClock clock(const Region& r) {
    RegionClock c = region_clock(r, at_start(r), at_end(r));
    tot_seen = tot_seen || r.tot_seen;
    if (!some_anchor && !c.anchors.empty()) some_anchor = c.anchors.front();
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
        reader.raise_budget(uint64_t(std::min(second * request.budget_seconds, double(request.filesize))));
      }
    }
    return ReadStatus::ok;
  }

  // W of the recording's first entry point (`at_head`) or of its last, and where it lies.
  ReadStatus end_picture(bool at_head, std::optional<int64_t>& wall, std::optional<EntryPoint>& picture) {
    const Region* r = nullptr;
    const uint64_t from = at_head ? reader.first_unit()
                                  : (reader.end_of_units() > step ? reader.end_of_units() - step : 0);
    if (ReadStatus s = reader.cover(from, at_head ? from + step : reader.end_of_units(), r); s != ReadStatus::ok) {
      return s;
    }
    for (uint64_t grow = step;;) {
      const RegionClock c = clock(*r);
      if (!r->entries.empty()) {
        const EntryPoint& e = at_head ? r->entries.front() : r->entries.back();
        picture = e;
        if (!c.anchors.empty() && e.pos >= c.known_from && e.pos < c.known_to) {
          wall = wall_ticks(c.anchors[*governing_anchor(c.anchors, e.pos)], e.pts);
          return ReadStatus::ok;
        }
      }
      if (at_head ? at_end(*r) : at_start(*r)) return ReadStatus::ok;
      if (ReadStatus s = extend(r, !at_head, at_head, grow); s != ReadStatus::ok) return s;
    }
  }

  // The EIT section the rule chooses, read from the middle byte on, then
  // before it, and the events the sections read there announce.
  ReadStatus find_eit(std::optional<WallSpan> span, EitChoice& choice, std::optional<EitAt>& chosen,
                      std::vector<EitEvent>& announced) {
    const uint64_t middle = request.filesize / 2;
    // The first unit starting at or after the middle byte.
    uint64_t from = reader.unit_at(middle);
    if (from < middle) from += request.packetsize;
    const Region* r = nullptr;
    if (ReadStatus s = reader.cover(from, from + step, r); s != ReadStatus::ok) return s;
    const bool in_time = span && span->last >= span->first && !request.event_id;
    for (uint64_t grow = step;;) {
      bool forward_done = at_end(*r), back_done = at_start(*r);
      const std::optional<size_t> by_bytes = choose_eit(r->eits, request.service_id, request.event_id, middle);
      if (in_time) {
        const int64_t moment = span->middle();
        if (choose_eit_on_air(r->eits, request.service_id, middle, moment)) break;
        // Past an event announced after the moment, or well past the moment
        // itself, no section further out announces the event on air at it.
        for (const EitAt& e : r->eits) {
          if (!eit_candidate(e.section, request.service_id, std::nullopt) || e.section.events.empty()) continue;
          const EitEvent& ev = e.section.events.front();
          if (!ev.start_time) continue;
          const int64_t start = time_ticks(*ev.start_time);
          if (std::max(e.pos, e.last_pos) >= middle && start > moment) forward_done = true;
          if (e.last_pos < middle && ev.duration && start + int64_t{*ev.duration} * 90000 <= moment) back_done = true;
        }
        const KnownEntries known = known_entries(*r, clock(*r));
        for (const int64_t w : known.walls) {
          forward_done = forward_done || w > moment + kEitReach;
          back_done = back_done || w < moment - kEitReach;
        }
      } else if (by_bytes) {
        // Forward first: a candidate at or after the middle is final;
        // before it, only once nothing is left after the middle.
        const EitAt& e = r->eits[*by_bytes];
        if (std::max(e.pos, e.last_pos) >= middle || forward_done) break;
      }
      if (forward_done && back_done) break;
      if (ReadStatus s = extend(r, forward_done, !forward_done, grow); s != ReadStatus::ok) return s;
    }
    choice = choose_section(r->eits, r->invalid_sections, request.service_id, request.event_id, middle,
                            in_time ? span : std::nullopt);
    if (choice.index) chosen = r->eits[*choice.index];
    announced = announced_events(r->eits, request.service_id);
    clock(*r);
    return ReadStatus::ok;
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

  // The entry point at the boundary `target` (startpos's when `start`,
  // else endpos's); none when the rule gives none. `jumped` when the wall
  // clock runs backwards between two entry points of the stretch.
  ReadStatus boundary(int64_t target, bool start, uint64_t estimate_pos, std::optional<EntryPoint>& out,
                      bool& jumped) {
    // A picture is shown after it arrives, so the entry point whose W
    // meets the target lies at or before the PCR that does: the stretch
    // starts behind the estimate.
    const Region* r = nullptr;
    if (ReadStatus s = reader.cover(estimate_pos > step ? estimate_pos - step : 0, estimate_pos + 1, r);
        s != ReadStatus::ok) {
      return s;
    }
    for (uint64_t grow = step;;) {
      const RegionClock c = clock(*r);
      const KnownEntries known = known_entries(*r, c);
      const std::vector<int64_t>& wall = known.walls;
      bool back = false, forward = false;
      if (c.anchors.empty()) {
        // The entry points here take the last anchor before them: back to
        // it, or, from the file's start, on to the first one after.
        back = !at_start(*r);
        forward = at_start(*r) && !at_end(*r);
      } else if (start) {
        // Every entry point from the last with W <= target to one past the
        // guard, so that the nearest within reach is among them.
        std::optional<size_t> found, guard;
        for (size_t i = 0; i < wall.size(); ++i) {
          if (wall[i] <= target) found = i;
        }
        for (size_t i = found ? *found + 1 : 0; i < wall.size() && !guard; ++i) {
          if (wall[i] > target + kScheduleGuard) guard = i;
        }
        forward = !guard && !at_end(*r);
        back = !found && !at_start(*r);
      } else {
        // From one before the guard to the first with W >= target and one
        // past the reach after it.
        std::optional<size_t> guard, found, past;
        for (size_t i = 0; i < wall.size(); ++i) {
          if (wall[i] < target - kScheduleGuard) guard = i;
        }
        for (size_t i = guard ? *guard + 1 : 0; i < wall.size() && !found; ++i) {
          if (wall[i] >= target) found = i;
        }
        for (size_t i = found ? *found + 1 : wall.size(); i < wall.size() && !past; ++i) {
          if (wall[i] > target + kBoundaryReach) past = i;
        }
        back = !guard && !at_start(*r);
        forward = !past && !at_end(*r);
      }
      if (!back && !forward) {
        for (size_t i = 1; i < wall.size(); ++i) jumped = jumped || wall[i] < wall[i - 1] - kScheduleGuard;
        const std::optional<size_t> i = start ? start_entry(wall, target) : end_entry(wall, target);
        if (i) out = known.entries[*i];
        return ReadStatus::ok;
      }
      if (ReadStatus s = extend(r, back, forward, grow); s != ReadStatus::ok) return s;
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
  // The wall times of the first and last pictures: the recording's span,
  // whose middle picks the event and which the event must overlap.
  std::optional<int64_t> first_wall, last_wall;
  std::optional<EntryPoint> first_entry, last_entry;
  if (ReadStatus s = search.end_picture(true, first_wall, first_entry); s != ReadStatus::ok) {
    return finish(outcome_of(s));
  }
  if (ReadStatus s = search.end_picture(false, last_wall, last_entry); s != ReadStatus::ok) {
    return finish(outcome_of(s));
  }
  std::optional<WallSpan> span;
  if (first_wall && last_wall) span = WallSpan{*first_wall, *last_wall};

  EitChoice choice;
  std::optional<EitAt> eit;
  if (ReadStatus s = search.find_eit(span, choice, eit, announced); s != ReadStatus::ok) return finish(outcome_of(s));
  if (!eit) return finish(choice.outcome);
  const EitEvent* event = chosen_event(eit->section, asked.event_id);
  if (!event || !event->start_time) return finish(ScheduleOutcome::start_undefined);
  if (!search.some_anchor) return finish(ScheduleOutcome::no_anchor);
  if (!span || !first_entry || !last_entry) return finish(ScheduleOutcome::no_picture);
  if (ScheduleOutcome o = check_event(event, *span); o != ScheduleOutcome::found) return finish(o);
  const ClockAnchor anchor = *search.some_anchor;

  Schedule schedule;
  schedule.service_id = asked.service_id;
  schedule.event_id = event->event_id;
  schedule.name = event->event_name;
  schedule.start = *event->start_time;
  schedule.duration_s = event->duration;
  schedule.last_entry = *last_entry;
  const int64_t start = time_ticks(schedule.start);

  bool jumped = false;
  uint64_t guess = 0;
  std::optional<EntryPoint> entry;
  if (ReadStatus s = search.estimate(start, anchor, guess); s != ReadStatus::ok) return finish(outcome_of(s));
  if (ReadStatus s = search.boundary(start, true, guess, entry, jumped); s != ReadStatus::ok) {
    return finish(outcome_of(s));
  }
  if (entry) {
    schedule.startpos = entry->pos;
    schedule.start_pts = entry->pts;
  }
  if (schedule.duration_s) {
    const int64_t end = start + int64_t{*schedule.duration_s} * static_cast<int64_t>(kTicksPerSecond);
    entry.reset();
    if (ReadStatus s = search.estimate(end, anchor, guess); s != ReadStatus::ok) return finish(outcome_of(s));
    if (ReadStatus s = search.boundary(end, false, guess, entry, jumped); s != ReadStatus::ok) {
      return finish(outcome_of(s));
    }
    if (entry) {
      schedule.endpos = entry->pos;
      schedule.end_pts = entry->pts;
    }
  }
  if (jumped) return finish(ScheduleOutcome::clock_jump);
  if (ScheduleOutcome o = check_cut(schedule, first_entry->pos); o != ScheduleOutcome::found) return finish(o);
  schedule.clock = search.tot_seen ? ScheduleClock::tot : ScheduleClock::tdt;
  return finish(ScheduleOutcome::found, std::move(schedule));
}

}  // namespace korvane
