// TsInfo: one recording's packet layout and what its PAT and PMT list.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr uint32_t kTsPacketSize = 188;
inline constexpr uint32_t kM2tsUnitSize = 192;
inline constexpr uint8_t kSyncByte = 0x47;
inline constexpr uint32_t kTableEntries = 50;  // capacity of pmtpid/elementarypid/streamtype

struct TsInfo {
  uint32_t packetsize;   // 188 or 192
  uint32_t headerdummy;  // file offset of the first packet unit
  uint32_t taildummy;    // bytes after the last whole unit
  uint32_t dummylength;  // bytes before the sync byte in each unit: 0 or 4
  uint32_t packetcount;  // whole units from headerdummy on (low 32 bits)
  uint64_t filesize;     // set by the caller before detection
  uint32_t pmtpidcount;
  uint32_t dreadsize;  // valid bytes in the buffer handed to read_tables
  uint32_t pmtpid[kTableEntries];
  uint32_t streamcount;
  uint16_t elementarypid[kTableEntries];
  uint8_t streamtype[kTableEntries];
  // The packet unit (file offset) where the first whole PAT section starts:
  // the one whose services the analysis reads.
  uint64_t patpos;
  // The service the analysis follows: its program_number, PMT PID and PCR_PID.
  uint16_t program_number;
  uint16_t pmt_pid;
  uint16_t pcr_pid;
};

}  // namespace korvane
