// The 4-byte transport packet header, and the PAT and PMT readers that take
// the programme PIDs and the elementary streams from a buffer of packets.
#pragma once

#include <cstdint>
#include <span>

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

// Index of the first entry equal to pid among the first count, or -1.
int find_pid(uint16_t pid, const uint16_t* pids, uint32_t count);

// True for the stream types the PMT reader keeps.
bool is_kept_stream_type(uint8_t stream_type);
// True for the kept stream types that carry video (MPEG-1/2 video, H.264).
bool is_video_stream_type(uint8_t stream_type);
// The first video stream the PMT lists, or 0x1FFF when it lists none.
uint16_t first_video_pid(const TsInfo& info);

// Both readers walk `buffer` (it starts at the first packet unit) up to
// info.dreadsize bytes, never past buffer.size().
// 0 when the first PAT gave at least one PID, else 1. Clears pmtpidcount;
// sets patpos to that PAT's unit.
int read_pat(std::span<const uint8_t> buffer, TsInfo& info);
// 0 when at least one stream is kept, else 1. Adds to streamcount.
int read_pmt(std::span<const uint8_t> buffer, TsInfo& info);

}  // namespace korvane
