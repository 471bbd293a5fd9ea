#include "writer/join_clip.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "schedule/packet_facts.h"
#include "ts/big_file.h"
#include "ts/psi.h"
#include "ts/timestamps.h"
#include "ts/ts_info.h"
#include "writer/join_rewrite.h"
#include "writer/write_ranges.h"

namespace korvane {
namespace {

// The clocks sought lie within the first packets of a stretch: its reads
// start small and grow only where they are not found.
constexpr uint32_t kFirstReadUnits = 64;

// The clocks at the head of a stretch of the recording.
struct StretchClock {
  std::optional<uint64_t> entry;     // PTS (else DTS) of the followed video's first entry point
  std::optional<uint64_t> pcr;       // the first PCR base on PCR_PID
  std::optional<uint32_t> arrival;   // the first unit's arrival_time_stamp (192-byte units)
};

enum class Seek { entry, pcr };

// Reads [from, limit) unit by unit until `seek` is found. A stretch that
// ends first, or a file that does, leaves it unset.
Fault read_clock(const BigFile& in, const TsInfo& info, uint16_t video_pid, uint8_t video_type, uint64_t from,
                 uint64_t limit, std::span<uint8_t> scratch, Seek seek, StretchClock& clock) {
  const uint32_t unit = info.packetsize;
  const uint64_t most = scratch.size() / unit;
  uint64_t units = kFirstReadUnits;
  for (uint64_t at = from; at + unit <= limit;) {
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(std::min(units, most), (limit - at) / unit) * unit);
    errno = 0;
    const uint32_t got = read_at(in, at, scratch.data(), want);
    if (got == 0 && errno != 0) return Fault{FaultKind::read, FaultStep::copy, errno};
    if (got < unit) return {};
    for (uint32_t off = 0; off + unit <= got; off += unit) {
      const uint8_t* u = scratch.data() + off;
      if (at == from && off == 0 && info.dummylength == 4) {
        clock.arrival = unit_prefix(u) & kArrivalMask;
      }
      const std::span<const uint8_t> packet(u + info.dummylength, kTsPacketSize);
      if (packet[0] != kSyncByte) continue;
      const uint16_t pid = packet_pid(packet.data());
      if (seek == Seek::entry && pid == video_pid) clock.entry = entry_point_time(packet, video_type);
      if (seek == Seek::pcr && pid == info.pcr_pid) clock.pcr = read_pcr_base(packet);
      if (seek == Seek::entry ? clock.entry.has_value() : clock.pcr.has_value()) return {};
    }
    at += got - got % unit;
    units *= 2;
  }
  return {};
}

struct Join {
  uint64_t dropped_start = 0;  // the first byte dropped
  uint64_t next_start = 0;     // the next part's first byte
  uint64_t next_end = 0;
};

// What the next part's clocks lose at one join.
Fault dropped_span(const BigFile& in, const TsInfo& info, const Join& join, std::span<uint8_t> scratch,
                   PartShift& span) {
  span = {};
  if (join.next_start <= join.dropped_start) return {};  // nothing dropped: the parts already meet
  const uint16_t video_pid = first_video_pid(info);
  const uint8_t video_type = stream_type_of(info, video_pid);
  constexpr uint16_t kNoPid = 0x1FFF;
  StretchClock dropped, next;
  for (Seek seek : {Seek::entry, Seek::pcr}) {
    // The null PID stands for no video, and for no PCR in PCR_PID.
    if ((seek == Seek::entry ? video_pid : info.pcr_pid) == kNoPid) continue;
    if (const Fault fault = read_clock(in, info, video_pid, video_type, join.dropped_start, join.next_start, scratch,
                                       seek, dropped)) {
      return fault;
    }
    if (const Fault fault =
            read_clock(in, info, video_pid, video_type, join.next_start, join.next_end, scratch, seek, next)) {
      return fault;
    }
    if (seek == Seek::entry && dropped.entry && next.entry) {
      span.ticks = ticks_between(*dropped.entry, *next.entry);
      break;
    }
    if (seek == Seek::pcr && dropped.pcr && next.pcr) span.ticks = ticks_between(*dropped.pcr, *next.pcr);
  }
  if (dropped.arrival && next.arrival) span.arrival = (*next.arrival - *dropped.arrival) & kArrivalMask;
  return {};
}

bool parts_in_order(const std::vector<ClipPart>& parts) {
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].endpos < parts[i].startpos) return false;
    if (i > 0 && parts[i].startpos < parts[i - 1].endpos) return false;
  }
  return !parts.empty();
}

}  // namespace

JoinPlan join_plan_of(const ClipPlan& first, std::vector<ClipPart> parts) {
  JoinPlan join;
  join.path = first.path;
  join.pmtpos = first.pmtpos;
  join.head_units = first.head_units;
  join.service = first.service;
  join.parts = std::move(parts);
  join.start_horizontal = first.start_horizontal;
  join.start_vertical = first.start_vertical;
  return join;
}

WriteResult write_joined_clip(const JoinPlan& plan, const WriteOptions& options, Listener& listener,
                              std::stop_token stop) {
  if (!parts_in_order(plan.parts)) {
    WriteResult result;
    result.fault = Fault{FaultKind::nothing_to_cut};
    return result;
  }
  ClipSource source{plan.path, plan.pmtpos, plan.head_units, plan.service, plan.start_horizontal, plan.start_vertical, {}};
  for (const ClipPart& part : plan.parts) source.ranges.push_back(CopyRange{part.startpos, part.endpos});

  auto make_edit = [&plan](BigFile& in, const TsInfo& info, std::span<uint8_t> scratch,
                           std::unique_ptr<UnitEdit>& edit) -> Fault {
    // Each part moves back by every span dropped before it; parts with
    // nothing in the file make no join.
    std::vector<PartShift> shifts(plan.parts.size());
    PartShift total;
    std::optional<uint64_t> previous_end;
    for (size_t i = 0; i < plan.parts.size(); ++i) {
      const uint64_t start = plan.parts[i].startpos;
      const uint64_t end = std::min(plan.parts[i].endpos, in.size);
      if (start >= end) continue;
      if (previous_end) {
        PartShift span;
        if (const Fault fault = dropped_span(in, info, Join{*previous_end, start, end}, scratch, span)) return fault;
        total.ticks = (total.ticks + span.ticks) & (kTimestampWrap - 1);
        total.arrival = (total.arrival + span.arrival) & kArrivalMask;
      }
      shifts[i] = total;
      previous_end = end;
    }
    edit = std::make_unique<JoinRewrite>(info.packetsize, info.dummylength, std::move(shifts));
    return {};
  };
  return write_ranges(source, options, listener, stop, make_edit);
}

}  // namespace korvane
