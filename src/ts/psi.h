// The 4-byte transport packet header, the PAT and PMT sections, and the
// service the analysis follows: read from a buffer of packets as whole
// sections (ts/section_assembler.h), their CRC_32 checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ts/ts_info.h"

namespace korvane {

struct TsPacketHeader {
  uint16_t sync;
  uint8_t transport_error_indicator;
  uint8_t payload_unit_start_indicator;
  uint8_t transport_priority;
  uint16_t pid;
  uint8_t transport_scrambling_control;
  uint8_t adaptation_field_control;
  uint8_t continuity_counter;
};

// Fills every field from p[0..3]; validates nothing.
void decode_header(TsPacketHeader& header, const uint8_t* p);

// The PID of the packet whose sync byte is at p[0].
inline uint16_t packet_pid(const uint8_t* p) { return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }

// Where the payload of `packet` (from its sync byte; at most 188 bytes are
// read) starts, past the header and any adaptation field: none when
// adaptation_field_control gives it no payload, or when the adaptation field
// leaves none within the packet or the bytes given.
std::optional<size_t> payload_offset(std::span<const uint8_t> packet);

// program_clock_reference_base of a packet (188 bytes from the sync byte)
// whose adaptation field carries a PCR.
std::optional<uint64_t> read_pcr_base(std::span<const uint8_t> packet);

// Index of the first entry equal to pid among the first count, or -1.
int find_pid(uint16_t pid, const uint16_t* pids, uint32_t count);

// True for the stream types the PMT reader keeps.
bool is_kept_stream_type(uint8_t stream_type);
// True for the video stream types the scan reads pictures of (MPEG-2 video,
// H.264, HEVC): the kept streams that carry video.
bool is_read_video_type(uint8_t stream_type);
// The first kept video stream the PMT lists, or 0x1FFF when it lists none.
uint16_t first_video_pid(const TsInfo& info);
// The stream_type the PMT gives the kept stream `pid`, or 0 when none has it.
uint8_t stream_type_of(const TsInfo& info, uint16_t pid);

// One entry of a PAT's programme loop.
struct PatProgram {
  uint16_t program_number;  // 0: the entry names the network_PID
  uint16_t pid;             // program_map_PID (network_PID for program_number 0)
};

struct ProgramAssociation {
  uint16_t transport_stream_id = 0;
  uint8_t version_number = 0;
  uint8_t section_number = 0;
  uint8_t last_section_number = 0;
  std::vector<PatProgram> programs;  // in section order
};

struct PmtEntry {
  uint8_t stream_type;
  uint16_t elementary_PID;
};

struct ProgramMap {
  uint16_t program_number = 0;
  uint8_t version_number = 0;
  uint16_t PCR_PID = 0x1FFF;
  std::vector<PmtEntry> streams;  // every entry of the stream loop, in order
};

// Parse one whole section (table_id to CRC_32, the CRC already checked):
// false when it is not a current section of that table or its fields do not
// fit in its section_length.
bool parse_pat(std::span<const uint8_t> section, ProgramAssociation& pat);
bool parse_pmt(std::span<const uint8_t> section, ProgramMap& pmt);

// A one-segment (partial reception) service carries its PMT on one of these PIDs.
inline constexpr bool is_one_segment_pmt_pid(uint16_t pid) { return pid >= 0x1FC8 && pid <= 0x1FCF; }

// A service of the PAT as the first chunk shows it.
struct Service {
  uint16_t program_number = 0;
  uint16_t pmt_pid = 0;
  // Its PMT lists a video stream the scan reads, and that stream has
  // packets in the buffer.
  bool has_video = false;
  bool chosen = false;  // the one the analysis follows
};

enum class TablesStatus {
  ok,
  no_pat,      // no whole PAT section with a service in the buffer
  no_service,  // the asked-for program_number is not in the PAT
  no_pmt,      // no whole PMT section of the service lists a kept stream
};

struct ServiceTables {
  TablesStatus status = TablesStatus::no_pat;
  std::vector<Service> services;  // the PAT's services (program_number 0 left out), in PAT order
};

// Reads the first whole PAT of `buffer` (it starts at the first packet unit;
// info.dreadsize bytes of it are valid): every section of the first whole
// current section's version, their services in section_number order (the
// sections the buffer holds when it lacks some); and of each of its
// services the first whole PMT section that lists a kept stream (else the
// first), and picks one: `wanted` when given, else
// the first in PAT order whose PMT lists a video stream with packets in the
// buffer, a one-segment service only when no other has one, and else the
// first whose PMT lists a kept stream. Fills pmtpid (every PAT entry),
// patpos, and the chosen service's program_number, pmt_pid, pcr_pid and kept
// streams (each PID once, in the PMT's order).
ServiceTables read_tables(std::span<const uint8_t> buffer, TsInfo& info, std::optional<uint16_t> wanted = {});

}  // namespace korvane
