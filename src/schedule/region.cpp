#include "schedule/region.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "schedule/packet_facts.h"
#include "ts/section_assembler.h"
#include "schedule/time_tables.h"

namespace korvane {
namespace {

constexpr size_t kChunkUnits = 672;  // 126 KiB a read (188-byte units)

std::vector<Section> region_sections(const Region& region, uint16_t pid) {
  SectionAssembler assembler({pid});
  std::vector<Section> sections;
  for (const SiPacket& p : region.si) assembler.push(p.bytes, p.pos, sections);
  return sections;
}

}  // namespace

RegionReader::RegionReader(int handle, const ScheduleRequest& request, std::stop_token stop)
    : handle_(handle),
      request_(request),
      stop_(std::move(stop)),
      buffer_(new uint8_t[kChunkUnits * request.packetsize]),
      buffer_size_(kChunkUnits * request.packetsize),
      budget_(request.read_budget) {
  const uint64_t units =
      request.filesize > request.headerdummy ? (request.filesize - request.headerdummy) / request.packetsize : 0;
  end_of_units_ = request.headerdummy + units * request.packetsize;
}

uint64_t RegionReader::unit_at(uint64_t pos) const {
  if (pos <= first_unit() || end_of_units_ <= first_unit()) return first_unit();
  if (pos >= end_of_units_) return end_of_units_;
  return first_unit() + (pos - first_unit()) / request_.packetsize * request_.packetsize;
}

ReadStatus RegionReader::read_bytes(uint64_t offset, size_t count) {
  if (stop_.stop_requested()) return ReadStatus::stopped;
  if (bytes_read_ + count > budget_) return ReadStatus::over_budget;
  size_t done = 0;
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

ReadStatus RegionReader::read(uint64_t begin, uint64_t end, Region& into) {
  const uint64_t chunk = buffer_size_;
  for (uint64_t at = begin; at < end; at += chunk) {
    const size_t count = static_cast<size_t>(std::min(chunk, end - at));
    if (ReadStatus s = read_bytes(at, count); s != ReadStatus::ok) return s;
    for (size_t u = 0; u + request_.packetsize <= count; u += request_.packetsize) {
      std::span<const uint8_t> packet(buffer_.get() + u + request_.dummylength, 188);
      if (packet[0] != 0x47) continue;
      const uint64_t pos = at + u;
      const uint16_t pid = static_cast<uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
      if (pid == kEitPid || pid == kTimePid) {
        SiPacket p;
        p.pos = pos;
        std::copy(packet.begin(), packet.end(), p.bytes.begin());
        into.si.push_back(p);
      }
      // Most packets are the video's: only one with an adaptation field can
      // carry a PCR, only one with payload_unit_start_indicator an entry point.
      if (pid == request_.pcr_pid && (packet[3] & 0x20)) {
        if (std::optional<uint64_t> base = read_pcr_base(packet)) into.pcrs.push_back(PcrAt{pos, *base});
      }
      if (pid == request_.video_pid && (packet[1] & 0x40)) {
        if (std::optional<uint64_t> pts = entry_point_time(packet, request_.video_stream_type)) {
          into.entries.push_back(EntryPoint{pos, *pts});
        }
      }
    }
  }
  return ReadStatus::ok;
}

ReadStatus RegionReader::grow(Region& region, uint64_t begin, uint64_t end) {
  begin = unit_at(begin);
  end = unit_at(end);
  if (region.begin == region.end) {
    region = Region{};
    region.begin = region.end = begin;
  }
  if (begin < region.begin) {
    Region before;
    if (ReadStatus s = read(begin, region.begin, before); s != ReadStatus::ok) return s;
    before.si.insert(before.si.end(), region.si.begin(), region.si.end());
    before.pcrs.insert(before.pcrs.end(), region.pcrs.begin(), region.pcrs.end());
    before.entries.insert(before.entries.end(), region.entries.begin(), region.entries.end());
    region.si = std::move(before.si);
    region.pcrs = std::move(before.pcrs);
    region.entries = std::move(before.entries);
    region.begin = begin;
  }
  if (end > region.end) {
    if (ReadStatus s = read(region.end, end, region); s != ReadStatus::ok) return s;
    region.end = end;
  }
  return ReadStatus::ok;
}

ReadStatus RegionReader::first_pcr(uint64_t pos, uint64_t limit, std::optional<PcrAt>& out) {
  out.reset();
  const uint64_t step = uint64_t{88} * request_.packetsize;  // about 16 KiB
  const uint64_t stop_at = unit_at(std::min(end_of_units_, pos + limit));
  for (uint64_t at = unit_at(pos); at < stop_at; at += step) {
    piece_.si.clear();
    piece_.pcrs.clear();
    piece_.entries.clear();
    if (ReadStatus s = read(at, std::min(stop_at, at + step), piece_); s != ReadStatus::ok) return s;
    if (!piece_.pcrs.empty()) {
      out = piece_.pcrs.front();
      return ReadStatus::ok;
    }
  }
  return ReadStatus::ok;
}

RegionClock region_clock(const Region& region, bool at_file_start) {
  RegionClock clock;
  for (const Section& s : region_sections(region, kTimePid)) {
    TimeSection t;
    if (parse_time_section(s.bytes, t) != TimeSectionStatus::ok) continue;
    if (t.table_id == kTotTableId) clock.tot_seen = true;
    auto after = std::upper_bound(region.pcrs.begin(), region.pcrs.end(), s.pos,
                                  [](uint64_t p, const PcrAt& pcr) { return p < pcr.pos; });
    if (after == region.pcrs.begin()) continue;  // unresolved, or (at the file's start) unusable
    clock.anchors.push_back(ClockAnchor{s.pos, t.table_id, t.utc_time, std::prev(after)->base});
  }
  if (!clock.anchors.empty()) clock.known_from = at_file_start ? 0 : clock.anchors.front().pos;
  return clock;
}

std::vector<EitAt> region_eits(const Region& region, uint16_t service_id, TextCoding coding) {
  std::vector<EitAt> eits;
  for (const Section& s : region_sections(region, kEitPid)) {
    // table_id and service_id first, so that names are decoded only for the service's sections.
    if (s.bytes.size() < 5 || s.bytes[0] != kEitPresentFollowingActual) continue;
    if (((s.bytes[3] << 8) | s.bytes[4]) != service_id) continue;
    EitAt e;
    e.pos = s.pos;
    if (parse_eit(s.bytes, coding, e.section) == EitStatus::ok) eits.push_back(std::move(e));
  }
  return eits;
}

}  // namespace korvane
