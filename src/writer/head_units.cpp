#include "writer/head_units.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvane {
namespace {

// Reads the packet unit at `offset`; false when it is not there whole.
bool read_unit(BigFile& in, uint64_t offset, uint8_t* unit, uint32_t size) {
  seek(in, static_cast<int64_t>(offset), SeekOrigin::begin);
  return read(in, unit, size) == size;
}

constexpr uint16_t kNullPid = 0x1FFF;

void put_null_packet(uint8_t* packet) {
  packet[0] = kSyncByte;
  packet[1] = static_cast<uint8_t>(kNullPid >> 8);  // TEI 0, PUSI 0, priority 0, PID high bits
  packet[2] = static_cast<uint8_t>(kNullPid & 0xFF);
  packet[3] = 0x10;  // not scrambled, payload only, continuity_counter 0
  std::memset(packet + 4, 0xFF, kTsPacketSize - 4);
}

}  // namespace

Fault read_header_units(BigFile& in, const TsInfo& info, const ClipPlan& plan, HeaderUnits& units) {
  units.size = info.packetsize;
  if (!read_unit(in, info.patpos, units.pat, units.size)) return Fault{FaultKind::read, FaultStep::pat_unit, errno};
  units.has_pmt = plan.pmtpos.has_value();
  if (units.has_pmt && !read_unit(in, *plan.pmtpos, units.pmt, units.size)) {
    return Fault{FaultKind::read, FaultStep::pmt_unit, errno};
  }
  return {};
}

void fill_head(std::span<uint8_t> head, const HeaderUnits& units, const uint8_t* stamp) {
  const uint32_t size = units.size;
  const uint32_t extra = size - kTsPacketSize;  // bytes ahead of each packet's sync byte
  const size_t count = head.size() / size;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* unit = head.data() + i * size;
    if (i == 0) {
      std::memcpy(unit, units.pat, size);
    } else if (i == 1 && units.has_pmt) {
      std::memcpy(unit, units.pmt, size);
    } else {
      put_null_packet(unit + extra);
    }
    if (extra != 0) std::memcpy(unit, stamp, extra);
  }
}

}  // namespace korvane
