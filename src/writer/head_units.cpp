/*
 * Holds the recording's PAT and PMT units in memory and puts them at the front of a clip.
 * read_header_units must run first, since it sets the unit size, the bytes and the count of
 * leading PAT units. After that write_header_units sends them to an output file, or fill_head lays
 * them into a buffer and pads it with null packets.
 */
#include "writer/head_units.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ts/psi.h"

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

Fault read_header_units(BigFile& in, const TsInfo& info, std::span<const uint64_t> offsets,
                        std::optional<uint64_t> pmtpos, HeaderUnits& units) {
  units.size = info.packetsize;
  units.pat_units = 0;
  std::vector<uint64_t> at(offsets.begin(), offsets.end());
  if (at.empty()) {
    at.push_back(info.patpos);
    if (pmtpos) at.push_back(*pmtpos);
  }
  units.bytes.resize(at.size() * units.size);
  for (size_t i = 0; i < at.size(); ++i) {
    uint8_t* unit = units.bytes.data() + i * units.size;
    const uint8_t* packet = unit + info.dummylength;
    if (!read_unit(in, at[i], unit, units.size)) {
      return Fault{FaultKind::read, units.pat_units == i && i > 0 ? FaultStep::pmt_unit : FaultStep::pat_unit, errno};
    }
    // Only the unbroken run from the first unit counts: PIDs 0, 0, 0x100 give 2, and a PID 0 unit
    // after another PID adds nothing. write_header_units splits the bytes at this count.
    if (units.pat_units == i && packet_pid(packet) == 0x0000) ++units.pat_units;
  }
  return {};
}

Fault write_header_units(BigFile& out, const HeaderUnits& units, Listener& listener) {
  const size_t pat_bytes = units.pat_units * units.size;
  if (write(out, units.bytes.data(), static_cast<uint32_t>(pat_bytes)) != pat_bytes) {
    return Fault{write_fault_kind(errno), FaultStep::pat_unit, errno};
  }
  listener.stage("PAT OK");
  const size_t pmt_bytes = units.bytes.size() - pat_bytes;
  // Without PMT units the write ends here, and no "PMT OK" stage is reported.
  if (pmt_bytes == 0) return {};
  if (write(out, units.bytes.data() + pat_bytes, static_cast<uint32_t>(pmt_bytes)) != pmt_bytes) {
    return Fault{write_fault_kind(errno), FaultStep::pmt_unit, errno};
  }
  listener.stage("PMT OK");
  return {};
}

void fill_head(std::span<uint8_t> head, const HeaderUnits& units, const uint8_t* stamp) {
  const uint32_t size = units.size;
  const uint32_t extra = size - kTsPacketSize;  // bytes ahead of each packet's sync byte
  const size_t count = head.size() / size;
  // A head shorter than the tables takes only the first units that fit; one of five units with two
  // table units gets three null packets.
  const size_t tables = std::min<size_t>(count, units.count());
  std::memcpy(head.data(), units.bytes.data(), tables * size);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* unit = head.data() + i * size;
    if (i >= tables) put_null_packet(unit + extra);
    // This comes after the table copy because it replaces the stamps those units brought from
    // their old places. put_null_packet leaves these leading bytes unset.
    if (extra != 0) std::memcpy(unit, stamp, extra);
  }
}

}  // namespace korvane
