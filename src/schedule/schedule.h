// The records of the broadcast schedule cut: what the search is asked, the
// in-band facts it works from, and what it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "schedule/broadcast_time.h"
#include "schedule/eit.h"
#include "schedule/event_text.h"
#include "ts/timestamps.h"

namespace korvane {

inline constexpr uint16_t kEitPid = 0x0012;
inline constexpr uint16_t kTimePid = 0x0014;
inline constexpr uint64_t kDefaultScheduleBudget = 64ull << 20;

struct ScheduleRequest {
  // The recording's layout, as detect_layout measured it.
  uint32_t packetsize = 188;   // 188 or 192
  uint32_t headerdummy = 0;    // file offset of the first packet unit
  uint32_t dummylength = 0;    // bytes before the sync byte in each unit
  uint64_t filesize = 0;
  // From the PMT the analysis reads.
  uint16_t service_id = 0;     // its program_number
  uint16_t pcr_pid = 0x1FFF;
  uint16_t video_pid = 0x1FFF; // the video stream the analysis follows
  uint8_t video_stream_type = 0x02;  // 0x01/0x02 MPEG video, 0x1B H.264, 0x24 HEVC
  std::optional<uint16_t> event_id;  // --event-id
  TextCoding text_coding = TextCoding::automatic;
  // The search gives up (budget_exhausted) rather than read more than the
  // larger of read_budget bytes and budget_seconds of stream at the rate the
  // recording's PCRs give, and never more than the file. The seconds keep a
  // fast stream (a whole transponder) or one with far-apart clock sections
  // (a DVB TDT may come every 30 s) within reach: it needs about an anchor
  // spacing and the guard around each boundary, the middle and both ends.
  uint64_t read_budget = kDefaultScheduleBudget;
  uint32_t budget_seconds = 120;
};

// A TOT or TDT section placed on the system clock.
struct ClockAnchor {
  uint64_t pos = 0;       // packet unit where the section starts
  uint8_t table_id = 0;   // 0x73 TOT, 0x70 TDT
  BroadcastTime time;     // UTC_time as broadcast
  // The system clock at pos, interpolated between the PCR bases of the PCRs
  // before and after it (the last before it when none follows in the file).
  uint64_t stc = 0;
};

// A PES start of the followed video stream that holds a sequence header or
// an SPS, with its PES PTS (else DTS). W, the wall time at which it is shown,
// is its timestamp placed on the clock of the last anchor at or before it.
struct EntryPoint {
  uint64_t pos = 0;
  uint64_t pts = 0;  // 33 bits, 90 kHz
};

struct PcrAt {
  uint64_t pos = 0;
  uint64_t base = 0;  // program_clock_reference_base; the extension is ignored
};

struct EitAt {
  uint64_t pos = 0;  // packet unit where the section starts
  EitSection section;
  // Where the last of a run of sections with the same content starts: the
  // search keeps one record for a section repeated unchanged.
  uint64_t last_pos = 0;
};

enum class ScheduleClock { tot, tdt };

struct Schedule {
  uint16_t service_id = 0;
  uint16_t event_id = 0;
  std::string name;                   // UTF-8; "" when absent or undecodable
  BroadcastTime start;                // S, as broadcast (to_civil gives the date)
  std::optional<uint32_t> duration_s; // D; none: undefined, no end
  ScheduleClock clock = ScheduleClock::tot;  // tot when any TOT section was read
  uint64_t startpos = 0;              // 0: the recording began after S
  std::optional<uint64_t> endpos;     // none: the end of the file
  std::optional<uint64_t> start_pts;  // PTS/DTS of the entry point at startpos
  std::optional<uint64_t> end_pts;    // of the entry point at endpos
  EntryPoint last_entry;              // the recording's last entry point: where its pictures end
};

enum class ScheduleOutcome {
  found,
  no_eit,            // no EIT p/f actual section for the service (or listing event_id)
  start_undefined,   // the chosen event's start_time is all ones, or the section has no event
  no_anchor,         // no TOT/TDT section with a PCR before it
  invalid_time,      // the event on air mid-recording came only in sections with an invalid start_time or duration
  outside_recording, // the event's scheduled span does not overlap the wall times of the recording's pictures
  clock_jump,        // the wall clock runs backwards between the recording's pictures
  no_picture,        // the cut [startpos, endpos) would hold no whole picture
  read_failed,       // `error` holds the errno value; nothing is reported from a partial read
  budget_exhausted,  // the answer needed more than read_budget bytes
  stopped,           // the stop token was triggered
};

struct ScheduleResult {
  ScheduleOutcome outcome = ScheduleOutcome::no_eit;
  int error = 0;
  std::optional<Schedule> schedule;  // set exactly when outcome is found
  uint64_t bytes_read = 0;           // every byte the search took from the file
  // The programmes the service's present/following sections announce in the
  // stretch where the search found its EIT, each once, in the order first
  // seen; another of them can be asked for by its event_id.
  std::vector<EitEvent> announced;
};

}  // namespace korvane
