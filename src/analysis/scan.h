// The stream scan: reads the first part of the recording chunk by chunk, walks
// it packet by packet and collects the video records, audio records and PMT
// marks that the cut point is decided from.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "analysis/fault.h"
#include "analysis/pid_list.h"
#include "analysis/probes.h"
#include "analysis/record_list.h"
#include "analysis/records.h"
#include "analysis/stream_clock.h"
#include "analysis/listener.h"
#include "ts/big_file.h"
#include "ts/section_assembler.h"
#include "ts/ts_info.h"

namespace korvane {

// The event lists in file order.
struct ScanLists {
  RecordList<VideoRecord> videos;
  RecordList<AudioRecord> audios;
  RecordList<PmtMark> pmts;        // the followed service's whole PMT sections
  RecordList<SectionMark> pats;    // whole PAT sections
  RecordList<TimedStart> starts;  // every timed PES start of the video streams
  // PES starts of a video stream or of the main audio whose timestamp jumps
  // from the stream's one before (is_timestamp_jump), ascending.
  std::vector<uint64_t> jumps;
};

// What the scan carries from packet to packet.
struct ScanState {
  ScanLists lists;
  int32_t lastaudiokey = -1;          // pid × 16 + channel of the latest audio record
  // The main audio: the first AAC stream of the PID list. Only it gives audio
  // records; a second track (a stereo downmix, another language) is
  // described but plays no part in the cut.
  int32_t main_audio_pid = -1;
  std::vector<AdtsPattern> adts;      // per PMT stream index
  std::optional<uint64_t> main_audio_last;  // the main audio's latest PES timestamp
  uint64_t scanned = 0;               // file offset the scan has read up to
  std::vector<StreamClock> clocks;    // per PMT stream index (video streams only)
  int32_t first_labelled_pid = -1;    // the first video stream a probe described
  // The scan ends at the first PES start of that stream whose time exceeds
  // this many 90 kHz ticks; none for no bound. (0 is a bound: the first
  // start past time 0 ends the scan.)
  std::optional<uint64_t> lead_in_ticks;
  // The followed service's PMT PID: the latest PAT's word on it, which a
  // PAT that changes mid-recording may move.
  uint16_t pmt_pid = 0;
  // The PAT's and the service's PMT sections, put together across packets.
  std::optional<SectionAssembler> tables;
  bool tables_pending = false;  // a section waits for its next packet: no packet of its PID is passed over
  std::vector<Section> sections;  // reused between packets
};

// What the scan reports through: live progress and the stop request; what
// it met on the way is kept for the analysis's record.
struct ScanContext {
  Listener& listener;
  std::stop_token stop;
  std::vector<uint64_t> lost_sync;  // positions where the walk found no sync byte
  Fault fault;                      // why the scan failed
};

// A state ready for the streams of `info`.
ScanState make_scan_state(const TsInfo& info);

// lead_in_over: the packet is a PES start past the lead-in bound, where the
// scan ends as if its length had ended there.
enum class PacketOutcome { ok, aac_out, lead_in_over };

// One packet whose sync byte has been checked: header, probe, PMT mark.
// `window` runs from the sync byte to the end of the bytes read; `pos` is the
// packet unit's file offset.
PacketOutcome scan_packet(std::span<const uint8_t> window, uint64_t pos, const TsInfo& info, ScanState& state,
                          PidList& pids, ScanContext& context);

// finished: the scan length was reached; stopped: a stop request ended it
// early; failed: a packet or a read ended the analysis (context.fault says why).
enum class ScanOutcome { finished, stopped, failed };

// Scans the first `scanlength` bytes (rounded up to whole chunks) of `file`
// through `chunk`, whose size is the chunk size, and closes the file. `held`
// bytes of the first chunk are in `chunk` already (0: none). The next chunk
// is read into `chunk` behind the walk, piece by piece (analysis/chunk_reader.h).
ScanOutcome scan_stream(BigFile& file, const TsInfo& info, std::span<uint8_t> chunk, uint32_t held,
                        uint64_t scanlength, ScanState& state, PidList& pids, ScanContext& context);

}  // namespace korvane
