// What stopped a run, as values. The engine says what failed and at which
// step, with the system's errno where there is one; each front end turns
// that into its own words.
#pragma once

#include <cstdint>

namespace korvane {

enum class FaultKind : uint8_t {
  none,
  open,                // the recording could not be opened (errno)
  not_regular,         // a folder, FIFO, device or socket, not a file
  no_memory,           // a buffer could not be had
  read,                // reading the recording failed (errno; 0 when a read gave nothing)
  too_small,           // too small to measure a packet layout
  not_ts,              // no packet size fits: not a transport stream
  no_pat,              // no PAT in the first chunk
  no_service,          // the PAT lists no service of the asked program_number
  no_pmt,              // no PMT stream that is kept
  stream_outside_pmt,  // a PES start on a stream whose row has gone
  no_video,            // the scan found no video record
  nothing_to_cut,      // the write was given no start
  same_as_input,       // the clip would replace the recording
  create,              // the clip could not be created (errno)
  output_not_regular,  // a FIFO, device or socket stands at the clip's name (`file_type`)
  write,               // writing the clip failed (errno)
  no_room,             // writing the clip failed for want of space (ENOSPC, EDQUOT)
  rename,              // the finished clip could not take its name (errno)
  input_ended,         // the recording ended before the size it had when opened
  cannot_collapse,     // the recording's file system cannot remove its head in place (errno)
  no_break_audio,      // the breaks are sought by the main audio, and the recording has no AAC stream
  stopped,             // a stop request ended the run
};

// The step a fault happened at: the same kind reads differently at each.
enum class FaultStep : uint8_t {
  none,
  layout,       // measuring the packet layout
  first_chunk,  // reading the first chunk and its tables
  scan,         // the stream scan
  pat_unit,     // the PAT unit copied ahead of the clip
  pmt_unit,     // the PMT unit copied ahead of the clip
  copy,         // copying the recording into the clip
  finish,       // flushing, closing and naming the clip
  folder,       // flushing the folder that names the clip
  in_place,     // trimming the recording itself
};

struct Fault {
  FaultKind kind = FaultKind::none;
  FaultStep step = FaultStep::none;
  int error = 0;          // errno, where the system gave one
  uint64_t position = 0;  // input_ended: how far the input went
  uint64_t expected = 0;  // input_ended: the size it had when opened
  uint32_t file_type = 0;  // output_not_regular: what stands there, as the S_IFMT bits of st_mode

  explicit operator bool() const { return kind != FaultKind::none; }
  bool operator==(const Fault&) const = default;
};

// A failed write's errno, taken as a want of space where it is one.
FaultKind write_fault_kind(int error);

}  // namespace korvane
