// The write command's engine for a programme without its breaks: the parts
// of the recording written one after the other as one clip that plays
// through.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "analysis/listener.h"
#include "writer/write_clip.h"

namespace korvane {

struct ClipPart {
  uint64_t startpos = 0;  // [startpos, endpos), file offsets of packet units
  uint64_t endpos = 0;
};

struct JoinPlan {
  std::string path;                // the recording
  std::optional<uint64_t> pmtpos;  // as ClipPlan's
  std::vector<uint64_t> head_units;  // as ClipPlan's
  std::optional<uint16_t> service;   // as ClipPlan's
  std::vector<ClipPart> parts;     // in file order, not overlapping
  int32_t start_horizontal = 0, start_vertical = 0;
};

// The joined clip of `parts`, from the recording of `first` (the plan of
// its first part) with that plan's tables ahead, service and picture size.
JoinPlan join_plan_of(const ClipPlan& first, std::vector<ClipPart> parts);

// Writes the parts as one clip: each part's packets as they are, except that
// after each join the PCR, PTS and DTS are moved back by the dropped span
// (mod 2^33) and continuity counters continue. Same naming, durability, stop
// and fault behaviour as write_clip.
//
// The dropped span of a join is measured on the video the PMT lists first:
// the PTS of its first entry point (a picture that starts with a sequence
// header or an SPS) in the next part less that of its first entry point in
// the dropped stretch, so that the next part's first picture takes the place
// of the first one dropped. Without an entry point on either side the first
// PCR of each side is used instead, and without those nothing moves. Every
// PCR base, PTS and DTS of every PID after the join moves back by the sum
// of the spans dropped before it, so the programme's sound stays with its
// pictures; OPCR, ESCR and DTS_next_AU are left as they are.
//
// A PID's counter after a join continues from its last packet in the clip:
// its first packet there takes the next value (the same value when it has no
// payload) and its later packets keep their steps. A PID new to the clip,
// the null PID and packets marked with transport_error_indicator keep their
// counters, and no discontinuity_indicator is set: the clock and the
// counters are made to continue instead.
//
// In 192-byte units the arrival_time_stamp (the low 30 bits of each unit's
// prefix) moves back likewise, by the arrival time of the next part's first
// unit less that of the dropped stretch's first, so that arrival continues
// too; copy_permission_indicator is kept.
//
// Every chunk passes through memory to be changed, so options.copy_method
// is not used. No parts (or parts out of order, overlapping, or ending
// before they start) are refused as nothing to cut.
WriteResult write_joined_clip(const JoinPlan& plan, const WriteOptions& options, Listener& listener,
                              std::stop_token stop = {});

}  // namespace korvane
