#include "ts/section_assembler.h"

#include <algorithm>

#include "ts/crc32.h"
#include "ts/psi.h"
#include "ts/ts_info.h"

namespace korvane {
namespace {

constexpr size_t kSectionHeader = 3;         // table_id and section_length
constexpr size_t kMaxSectionLength = 4093;   // section_length of a private section
constexpr uint8_t kStuffingTableId = 0xFF;

size_t whole_size(const std::vector<uint8_t>& bytes) {
  return kSectionHeader + (((size_t{bytes[1]} & 0x0F) << 8) | bytes[2]);
}

}  // namespace

bool section_has_crc(std::span<const uint8_t> section) {
  if (section.size() < 2) return false;
  const uint8_t table_id = section[0];
  const bool section_syntax_indicator = section[1] & 0x80;
  return section_syntax_indicator || table_id == 0x73;
}

SectionAssembler::SectionAssembler(std::vector<uint16_t> pids) {
  for (uint16_t pid : pids) states_.push_back(PidState{pid, std::nullopt, false, Section{pid, 0, {}, {}}});
}

void SectionAssembler::follow(uint16_t pid) {
  if (std::any_of(states_.begin(), states_.end(), [pid](const PidState& s) { return s.pid == pid; })) return;
  states_.push_back(PidState{pid, std::nullopt, false, Section{pid, 0, {}, {}}});
}

bool SectionAssembler::assembling() const {
  return std::any_of(states_.begin(), states_.end(), [](const PidState& s) { return s.assembling; });
}

void SectionAssembler::begin(PidState& state, uint64_t pos) {
  state.assembling = true;
  state.section.pos = pos;
  state.section.bytes.clear();
  state.section.units.assign(1, pos);
}

void SectionAssembler::finish(PidState& state, std::vector<Section>& out) {
  state.assembling = false;
  const std::vector<uint8_t>& bytes = state.section.bytes;
  if (section_has_crc(bytes) && (bytes.size() < kSectionHeader + 4 || section_crc32(bytes) != 0)) {
    ++counts_.crc_failures;
    return;
  }
  out.push_back(state.section);
}

size_t SectionAssembler::feed(PidState& state, std::span<const uint8_t> bytes, std::vector<Section>& out) {
  std::vector<uint8_t>& have = state.section.bytes;
  size_t used = 0;
  // The header first, so the length is known.
  while (have.size() < kSectionHeader && used < bytes.size()) have.push_back(bytes[used++]);
  if (have.size() < kSectionHeader) return used;
  const size_t total = whole_size(have);
  if (total - kSectionHeader > kMaxSectionLength) {
    ++counts_.malformed;
    state.assembling = false;
    return bytes.size();
  }
  const size_t take = std::min(total - have.size(), bytes.size() - used);
  have.insert(have.end(), bytes.begin() + static_cast<long>(used), bytes.begin() + static_cast<long>(used + take));
  used += take;
  if (have.size() == total) finish(state, out);
  return used;
}

void SectionAssembler::push(std::span<const uint8_t> packet, uint64_t pos, std::vector<Section>& out) {
  if (packet.size() < kTsPacketSize) return;
  const uint16_t pid = packet_pid(packet.data());
  auto it = std::find_if(states_.begin(), states_.end(), [pid](const PidState& s) { return s.pid == pid; });
  if (it == states_.end()) return;
  PidState& state = *it;

  const bool transport_error_indicator = packet[1] & 0x80;
  if (transport_error_indicator) {
    ++counts_.transport_errors;
    return;
  }
  const bool payload_unit_start_indicator = packet[1] & 0x40;
  const uint8_t adaptation_field_control = (packet[3] >> 4) & 0x3;
  const uint8_t continuity_counter = packet[3] & 0x0F;
  if ((adaptation_field_control & 0x1) == 0) return;  // no payload: the counter does not move

  // One repeated packet is allowed and carries nothing new: within a section
  // it would add its bytes twice. Between sections it is read, since a
  // multiplexer that inserts tables of its own may repeat the counter
  // there, and a true repeat only gives the same sections again. Any other
  // step than +1 loses bytes, and with them the section being assembled.
  if (state.continuity_counter) {
    if (continuity_counter == *state.continuity_counter && state.assembling) return;
    if (continuity_counter != ((*state.continuity_counter + 1) & 0x0F)) {
      ++counts_.continuity_gaps;
      state.assembling = false;
    }
  }
  state.continuity_counter = continuity_counter;

  // adaptation_field_control promises a payload: an adaptation field that
  // leaves none is malformed.
  const std::optional<size_t> at = payload_offset(packet);
  if (!at) {
    ++counts_.malformed;
    state.assembling = false;
    return;
  }
  std::span<const uint8_t> payload = packet.subspan(*at, kTsPacketSize - *at);

  if (!payload_unit_start_indicator) {
    if (state.assembling) {
      state.section.units.push_back(pos);
      feed(state, payload, out);
    }
    return;
  }
  const size_t pointer_field = payload[0];
  if (1 + pointer_field > payload.size()) {
    ++counts_.malformed;
    state.assembling = false;
    return;
  }
  // The bytes ahead of the pointer end the section begun in earlier packets;
  // if they do not finish it, it is lost.
  if (state.assembling) {
    state.section.units.push_back(pos);
    feed(state, payload.subspan(1, pointer_field), out);
    state.assembling = false;
  }
  size_t i = 1 + pointer_field;
  while (i < payload.size() && payload[i] != kStuffingTableId) {
    begin(state, pos);
    i += feed(state, payload.subspan(i), out);
    if (state.assembling) break;  // continues in the next packet
  }
}

}  // namespace korvane
