// Puts PSI/SI sections back together from the transport packets of a few
// PIDs: pointer_field, several sections in one packet, a section spanning
// packets, 0xFF stuffing after the last section. Each finished section keeps
// the file position of the packet unit in which its table_id byte lay.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvane {

struct Section {
  uint16_t pid = 0;
  uint64_t pos = 0;            // packet unit (its prefix for 192-byte units) holding the first byte
  std::vector<uint8_t> bytes;  // table_id up to the last byte, CRC_32 included
  std::vector<uint64_t> units;  // every packet unit that carried a byte of it, `pos` first
};

// Why a packet or a section was put aside; counted so that a reader can say
// what a damaged recording lost.
struct AssemblerCounts {
  uint64_t transport_errors = 0;   // packets with transport_error_indicator set
  uint64_t continuity_gaps = 0;    // gaps that dropped or could have dropped a section
  uint64_t crc_failures = 0;       // finished sections whose CRC_32 failed
  uint64_t malformed = 0;          // pointer_field or adaptation_field_length beyond the packet, oversized sections
};

// True for the sections the reader checks the CRC_32 of: every section with
// section_syntax_indicator set, and the TOT (0x73), which carries a CRC_32
// without it. The TDT (0x70) has none.
bool section_has_crc(std::span<const uint8_t> section);

class SectionAssembler {
 public:
  // Follows `pids` (at most a handful); other packets are ignored.
  explicit SectionAssembler(std::vector<uint16_t> pids);

  // `packet`: 188 bytes from the sync byte; `pos`: the file offset of its
  // packet unit. Finished sections whose CRC_32 holds (or that carry none)
  // are appended to `out`.
  void push(std::span<const uint8_t> packet, uint64_t pos, std::vector<Section>& out);

  // Follows `pid` too from the next packet on (a table moved to it); a PID
  // already followed is left as it is.
  void follow(uint16_t pid);

  const AssemblerCounts& counts() const { return counts_; }
  // A section has begun on some PID and waits for its next packet.
  bool assembling() const;

 private:
  struct PidState {
    uint16_t pid = 0;
    std::optional<uint8_t> continuity_counter;  // last packet with payload
    bool assembling = false;                    // a section has begun and is not finished
    Section section;
  };

  void begin(PidState& state, uint64_t pos);
  // Adds bytes to the section being assembled; emits it once whole. Returns
  // the bytes used.
  size_t feed(PidState& state, std::span<const uint8_t> bytes, std::vector<Section>& out);
  void finish(PidState& state, std::vector<Section>& out);

  std::vector<PidState> states_;
  AssemblerCounts counts_;
};

}  // namespace korvane
