// The PID list: one row per PMT stream, in the PMT's order, with what the
// scan found each to be and a check mark.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/listener.h"

namespace korvane {

struct PidList {
  std::vector<StreamRow> rows;
  // Video rows labelled so far in this analysis; the second one resets the marks.
  int32_t labelledvideos = 0;
};

// Index of the first row of `pid`, or -1.
int32_t find_pid_row(const PidList& list, uint16_t pid);

// The PID of the first checked row; 0 when none is checked.
uint32_t first_checked_pid(const PidList& list);

// Checks the first unchecked row whose PID with its low four bits cleared
// equals `value`; nothing when no row qualifies.
void check_companion_row(PidList& list, uint32_t value);

// Labels a video row with its description and checks it with its companion.
// The second labelled video clears every earlier mark first. The listener
// sees the list after each visible change.
void mark_video_row(PidList& list, int32_t row, std::string_view description, Listener& listener);

}  // namespace korvane
