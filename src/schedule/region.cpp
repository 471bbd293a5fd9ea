#include "schedule/region.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "schedule/eit.h"
#include "schedule/packet_facts.h"
#include "schedule/schedule_rule.h"
#include "ts/psi.h"
#include "ts/section_assembler.h"
#include "ts/ts_info.h"
#include "schedule/time_tables.h"

namespace korvane {
namespace {

constexpr size_t kChunkUnits = 672;  // 126 KiB a read (188-byte units)
// A section of 4096 bytes spans at most 23 packets: no more of them can
// belong to a section begun before a stretch.
constexpr size_t kHeadPackets = 24;
// EIT records kept in one region: the runs nearest the middle byte, which
// the rule chooses from; a section repeated unchanged is one run.
constexpr size_t kMaxEits = 64;

bool same_events(const EitSection& a, const EitSection& b) {
  if (a.section_number != b.section_number || a.version_number != b.version_number ||
      a.events.size() != b.events.size()) {
    return false;
  }
  for (size_t i = 0; i < a.events.size(); ++i) {
    const EitEvent& x = a.events[i];
    const EitEvent& y = b.events[i];
    if (x.event_id != y.event_id || x.start_time != y.start_time || x.duration != y.duration ||
        x.event_name != y.event_name) {
      return false;
    }
  }
  return true;
}

uint64_t distance_to(const EitAt& e, uint64_t middle) {
  if (e.last_pos < middle) return middle - e.last_pos;
  return e.pos > middle ? e.pos - middle : 0;
}

}  // namespace

RegionReader::RegionReader(int handle, const ScheduleRequest& request, std::stop_token stop)
    : handle_(handle),
      request_(request),
      stop_(std::move(stop)),
      buffer_(new uint8_t[kChunkUnits * request.packetsize]),
      buffer_size_(kChunkUnits * request.packetsize),
      budget_(request.read_budget) {
  // A partial unit at the end is left out: 1000 bytes with no header and 188-byte units give 5
  // units, ending at 940. A file no longer than its header has none.
  const uint64_t units =
      request.filesize > request.headerdummy ? (request.filesize - request.headerdummy) / request.packetsize : 0;
  end_of_units_ = request.headerdummy + units * request.packetsize;
}

uint64_t RegionReader::unit_at(uint64_t pos) const {
  if (pos <= first_unit() || end_of_units_ <= first_unit()) return first_unit();
  if (pos >= end_of_units_) return end_of_units_;
  // Rounds down relative to the first unit, not to offset 0: with a header of 10 bytes and
  // 188-byte units, 400 becomes 10 + 2 * 188 = 386.
  return first_unit() + (pos - first_unit()) / request_.packetsize * request_.packetsize;
}

ReadStatus RegionReader::read_bytes(uint64_t offset, size_t count) {
  if (stop_.stop_requested()) return ReadStatus::stopped;
  // The whole request is checked before reading, so a read that would pass the budget takes
  // nothing from the file.
  if (bytes_read_ + count > budget_) return ReadStatus::over_budget;
  size_t done = 0;
  // pread may return fewer bytes than asked, so the loop goes on until the count is complete.
  while (done < count) {
    const ssize_t n = ::pread(handle_, buffer_.get() + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A file cut short under the reader is a failed read too.
      error_ = n < 0 ? errno : ENODATA;
      return ReadStatus::failed;
    }
    done += static_cast<size_t>(n);
  }
  bytes_read_ += count;
  return ReadStatus::ok;
}

void RegionReader::add_eit(Region& region, EitAt eit) const {
  std::vector<EitAt>& eits = region.eits;
  auto at = std::upper_bound(eits.begin(), eits.end(), eit.pos,
                             [](uint64_t pos, const EitAt& e) { return pos < e.pos; });
  if (at != eits.begin() && same_events(std::prev(at)->section, eit.section)) {
    std::prev(at)->last_pos = std::max(std::prev(at)->last_pos, eit.last_pos);
    return;
  }
  eits.insert(at, std::move(eit));
  if (eits.size() > kMaxEits) {
    const uint64_t middle = request_.filesize / 2;
    auto far = std::max_element(eits.begin(), eits.end(), [&](const EitAt& a, const EitAt& b) {
      return distance_to(a, middle) < distance_to(b, middle);
    });
    eits.erase(far);
  }
}

void RegionReader::take_section(Region& region, const Section& s) const {
  if (s.pid == kTimePid) {
    TimeSection t;
    if (parse_time_section(s.bytes, t) != TimeSectionStatus::ok) return;
    region.tot_seen = region.tot_seen || t.table_id == kTotTableId;
    const TimeAt time{s.pos, t.table_id, t.utc_time};
    std::vector<TimeAt>& times = region.times;
    if (!times.empty() && times.back().pos < s.pos) {
      // The last one places no entry point when none lies between it and this one.
      auto entry = std::lower_bound(region.entries.begin(), region.entries.end(), times.back().pos,
                                    [](const EntryPoint& e, uint64_t pos) { return e.pos < pos; });
      if (times.size() >= 2 && (entry == region.entries.end() || entry->pos >= s.pos)) {
        times.back() = time;
      } else {
        times.push_back(time);
      }
      return;
    }
    times.insert(std::upper_bound(times.begin(), times.end(), s.pos,
                                  [](uint64_t pos, const TimeAt& x) { return pos < x.pos; }),
                 time);
    return;
  }
  // table_id and service_id first, so that only the service's sections are parsed.
  if (s.bytes.size() < 5 || s.bytes[0] != kEitPresentFollowingActual) return;
  if (((s.bytes[3] << 8) | s.bytes[4]) != request_.service_id) return;
  EitAt e;
  e.pos = e.last_pos = s.pos;
  const EitStatus status = parse_eit(s.bytes, request_.text_coding, e.section);
  if (status == EitStatus::bad_time && e.section.section_number == 0) ++region.invalid_sections;
  if (status == EitStatus::ok) add_eit(region, std::move(e));
}

ReadStatus RegionReader::read(uint64_t begin, uint64_t end, Region& into) {
  const uint64_t chunk = buffer_size_;
  std::vector<Section> sections;
  for (uint64_t at = begin; at < end; at += chunk) {
    const size_t count = static_cast<size_t>(std::min(chunk, end - at));
    if (ReadStatus s = read_bytes(at, count); s != ReadStatus::ok) return s;
    for (size_t u = 0; u + request_.packetsize <= count; u += request_.packetsize) {
      std::span<const uint8_t> packet(buffer_.get() + u + request_.dummylength, kTsPacketSize);
      if (packet[0] != kSyncByte) continue;
      const uint64_t pos = at + u;
      const uint16_t pid = packet_pid(packet.data());
      const bool payload_unit_start_indicator = packet[1] & 0x40;
      if (pid == kEitPid || pid == kTimePid) {
        SiTrack& track = into.tracks[pid == kEitPid ? 0 : 1];
        if (!track.head_closed) {
          SiPacket p;
          p.pos = pos;
          std::copy(packet.begin(), packet.end(), p.bytes.begin());
          track.head.push_back(p);
          track.head_closed = payload_unit_start_indicator || track.head.size() >= kHeadPackets;
        }
        track.started = track.started || payload_unit_start_indicator;
        sections.clear();
        track.tail.push(packet, pos, sections);
        for (const Section& s : sections) take_section(into, s);
      }
      // Most packets are the video's: only one with an adaptation field can
      // carry a PCR, only one with payload_unit_start_indicator an entry point.
      if (pid == request_.pcr_pid && (packet[3] & 0x20)) {
        if (std::optional<uint64_t> base = read_pcr_base(packet)) into.pcrs.push_back(PcrAt{pos, *base});
      }
      if (pid == request_.video_pid && payload_unit_start_indicator) {
        if (std::optional<uint64_t> pts = entry_point_time(packet, request_.video_stream_type)) {
          into.entries.push_back(EntryPoint{pos, *pts});
        }
      }
    }
  }
  return ReadStatus::ok;
}

void RegionReader::join(Region& left, Region&& right) const {
  for (size_t k = 0; k < left.tracks.size(); ++k) {
    SiTrack& l = left.tracks[k];
    SiTrack& r = right.tracks[k];
    // The section left open at the join ends in the right's first packets;
    // those starting there were taken when the right was read.
    std::vector<Section> sections;
    for (const SiPacket& p : r.head) l.tail.push(p.bytes, p.pos, sections);
    for (const Section& s : sections) {
      if (s.pos < right.begin) take_section(left, s);
    }
    // Without a section start in the right, the left's state went on through all its packets.
    if (r.head_closed) l.tail = std::move(r.tail);
    if (!l.head_closed) {
      for (const SiPacket& p : r.head) {
        if (l.head.size() < kHeadPackets) l.head.push_back(p);
      }
      l.head_closed = r.head_closed || l.head.size() >= kHeadPackets;
    }
    l.started = l.started || r.started;
  }
  left.pcrs.insert(left.pcrs.end(), right.pcrs.begin(), right.pcrs.end());
  left.entries.insert(left.entries.end(), right.entries.begin(), right.entries.end());
  left.times.insert(left.times.end(), right.times.begin(), right.times.end());
  for (EitAt& e : right.eits) add_eit(left, std::move(e));
  left.invalid_sections += right.invalid_sections;
  left.tot_seen = left.tot_seen || right.tot_seen;
  left.end = right.end;
}

ReadStatus RegionReader::cover(uint64_t begin, uint64_t end, const Region*& out) {
  out = &empty_;
  begin = unit_at(begin);
  end = std::max(unit_at(end), begin);
  if (begin == end) {
    // At least the unit at begin, or the last one.
    if (end < end_of_units_) {
      end += request_.packetsize;
    } else if (begin > first_unit()) {
      begin -= request_.packetsize;
    } else {
      return ReadStatus::ok;  // no whole unit in the file
    }
  }
  // What is missing of [begin, end).
  size_t i = static_cast<size_t>(
      std::upper_bound(regions_.begin(), regions_.end(), begin, [](uint64_t pos, const Region& r) { return pos < r.end; }) -
      regions_.begin());
  for (uint64_t at = begin; at < end;) {
    if (i < regions_.size() && regions_[i].begin <= at) {
      at = regions_[i].end;
      ++i;
      continue;
    }
    const uint64_t gap_end = std::min(end, i < regions_.size() ? regions_[i].begin : end);
    Region fresh;
    fresh.begin = at;
    fresh.end = gap_end;
    if (ReadStatus s = read(at, gap_end, fresh); s != ReadStatus::ok) return s;
    regions_.insert(regions_.begin() + static_cast<std::ptrdiff_t>(i), std::move(fresh));
    ++i;
    at = gap_end;
  }
  // One region from every one that meets or touches [begin, end).
  size_t first = 0;
  while (first < regions_.size() && regions_[first].end < begin) ++first;
  size_t last = first;
  while (last + 1 < regions_.size() && regions_[last + 1].begin <= end &&
         regions_[last + 1].begin == regions_[last].end) {
    ++last;
  }
  for (size_t k = first + 1; k <= last; ++k) join(regions_[first], std::move(regions_[k]));
  regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(first + 1),
                 regions_.begin() + static_cast<std::ptrdiff_t>(last + 1));
  out = &regions_[first];
  return ReadStatus::ok;
}

ReadStatus RegionReader::first_pcr(uint64_t pos, uint64_t limit, std::optional<PcrAt>& out) {
  out.reset();
  const uint64_t step = uint64_t{88} * request_.packetsize;  // about 16 KiB
  const uint64_t stop_at = unit_at(std::min(end_of_units_, pos + limit));
  for (uint64_t at = unit_at(pos); at < stop_at;) {
    const Region* r = nullptr;
    if (ReadStatus s = cover(at, std::min(stop_at, at + step), r); s != ReadStatus::ok) return s;
    auto it = std::lower_bound(r->pcrs.begin(), r->pcrs.end(), at,
                               [](const PcrAt& p, uint64_t value) { return p.pos < value; });
    if (it != r->pcrs.end()) {
      if (it->pos < stop_at) out = *it;
      return ReadStatus::ok;
    }
    if (r->end <= at) break;
    at = r->end;
  }
  return ReadStatus::ok;
}

RegionClock region_clock(const Region& region, bool at_file_start, bool at_file_end) {
  RegionClock clock;
  clock.known_to = UINT64_MAX;
  for (const TimeAt& t : region.times) {
    auto after = std::upper_bound(region.pcrs.begin(), region.pcrs.end(), t.pos,
                                  [](uint64_t p, const PcrAt& pcr) { return p < pcr.pos; });
    if (after == region.pcrs.begin()) continue;  // unresolved, or (at the file's start) unusable
    if (after == region.pcrs.end() && !at_file_end) {
      clock.known_to = t.pos;  // its PCR after is not read yet, nor any later one's
      break;
    }
    const PcrAt& before = *std::prev(after);
    uint64_t stc = before.base;
    if (after != region.pcrs.end()) {
      // The clock runs at a constant rate between two PCRs, byte by byte;
      // across a discontinuity the one before stands.
      const int64_t ticks = signed_pts_difference(after->base, before.base);
      if (ticks > 0 && ticks <= int64_t{kTicksPerSecond}) {
        const double share = double(t.pos - before.pos) / double(after->pos - before.pos);
        stc = (before.base + static_cast<uint64_t>(double(ticks) * share + 0.5)) & ((uint64_t{1} << 33) - 1);
      }
    }
    clock.anchors.push_back(ClockAnchor{t.pos, t.table_id, t.utc_time, stc});
  }
  if (!clock.anchors.empty()) clock.known_from = at_file_start ? 0 : clock.anchors.front().pos;
  return clock;
}

}  // namespace korvane
