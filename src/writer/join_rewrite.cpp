#include "writer/join_rewrite.h"

#include <optional>
#include <utility>

#include "ts/pes.h"
#include "ts/psi.h"
#include "ts/timestamps.h"
#include "ts/ts_info.h"

namespace korvane {
namespace {

constexpr uint16_t kNullPid = 0x1FFF;

uint64_t moved_back(uint64_t ticks, uint64_t by) { return ticks_between(by, ticks); }

// The 33 bits of a PTS or DTS field; its prefix and marker bits stay as recorded.
void write_pes_timestamp(uint8_t* p, uint64_t v) {
  p[0] = static_cast<uint8_t>((p[0] & 0xF1) | ((v >> 29) & 0x0E));
  p[1] = static_cast<uint8_t>(v >> 22);
  p[2] = static_cast<uint8_t>((p[2] & 0x01) | ((v >> 14) & 0xFE));
  p[3] = static_cast<uint8_t>(v >> 7);
  p[4] = static_cast<uint8_t>((p[4] & 0x01) | ((v << 1) & 0xFE));
}

// program_clock_reference_base at packet offset 6; the reserved bits and the
// extension after it stay, so the 27 MHz value moves by whole 90 kHz ticks.
void write_pcr_base(uint8_t* packet, uint64_t base) {
  uint8_t* p = packet + 6;
  p[0] = static_cast<uint8_t>(base >> 25);
  p[1] = static_cast<uint8_t>(base >> 17);
  p[2] = static_cast<uint8_t>(base >> 9);
  p[3] = static_cast<uint8_t>(base >> 1);
  p[4] = static_cast<uint8_t>((p[4] & 0x7F) | ((base & 1) << 7));
}

}  // namespace

JoinRewrite::JoinRewrite(uint32_t unit_size, uint32_t prefix, std::vector<PartShift> shifts)
    : unit_size_(unit_size), prefix_(prefix), shifts_(std::move(shifts)), counters_(kNullPid) {}

void JoinRewrite::begin_range(size_t index) {
  range_ = index + 1;
  shift_ = index < shifts_.size() ? shifts_[index] : PartShift{};
}

void JoinRewrite::edit(std::span<uint8_t> units) {
  for (size_t at = 0; at + unit_size_ <= units.size(); at += unit_size_) {
    uint8_t* unit = units.data() + at;
    uint8_t* packet = unit + prefix_;
    if (prefix_ == 4 && shift_.arrival != 0) {
      const uint32_t head = unit_prefix(unit);
      const uint32_t arrival = ((head & kArrivalMask) - shift_.arrival) & kArrivalMask;
      const uint32_t moved = (head & ~kArrivalMask) | arrival;
      for (int i = 0; i < 4; ++i) unit[i] = static_cast<uint8_t>(moved >> (24 - 8 * i));
    }
    if (packet[0] != kSyncByte) continue;
    // A damaged header may name any PID and counter: the packet stays as it came.
    const bool transport_error_indicator = packet[1] & 0x80;
    if (transport_error_indicator) continue;
    const uint16_t pid = packet_pid(packet);
    if (pid == kNullPid) continue;
    edit_counter(packet, pid);
    if (shift_.ticks != 0) edit_clocks(packet);
  }
}

void JoinRewrite::edit_counter(uint8_t* packet, uint16_t pid) {
  const bool has_payload = packet[3] & 0x10;  // adaptation_field_control '01' or '11'
  const uint8_t continuity_counter = packet[3] & 0x0F;
  PidCounter& c = counters_[pid];
  if (c.range != range_) {
    // The first packet of the PID in this range: a packet with payload
    // counts on from the last one in the clip, one without repeats it.
    const uint8_t wanted = has_payload ? static_cast<uint8_t>((c.last + 1) & 0x0F) : c.last;
    c.offset = c.range == 0 ? 0 : static_cast<uint8_t>((wanted - continuity_counter) & 0x0F);
    c.range = range_;
  }
  c.last = static_cast<uint8_t>((continuity_counter + c.offset) & 0x0F);
  packet[3] = static_cast<uint8_t>((packet[3] & 0xF0) | c.last);
}

void JoinRewrite::edit_clocks(uint8_t* packet) const {
  const std::span<const uint8_t> whole(packet, kTsPacketSize);
  if (const std::optional<uint64_t> base = read_pcr_base(whole)) {
    write_pcr_base(packet, moved_back(*base, shift_.ticks));
  }
  const bool payload_unit_start_indicator = packet[1] & 0x40;
  if (!payload_unit_start_indicator) return;
  const PesTimestampPlaces places = find_pes_timestamps(whole);
  for (const std::optional<size_t>& place : {places.pts, places.dts}) {
    if (place) write_pes_timestamp(packet + *place, moved_back(read_pes_timestamp(packet + *place), shift_.ticks));
  }
}

}  // namespace korvane
