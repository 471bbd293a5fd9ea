// The PID list: one row per PMT stream with its three column texts and a
// check mark. Rows are found by the PID text of their second column, exactly
// as the list view shows it, so the engine and every front end agree on what
// a row is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/listener.h"

namespace korvane {

struct PidList {
  std::vector<PidRow> rows;
  // Video rows labelled so far in this analysis; the second one resets the marks.
  int32_t labelledvideos = 0;
};

// "%.4x": four lower-case hexadecimal digits (more when the value needs them).
std::string hex4(uint32_t value);

// The text read as lower-case hexadecimal; any other character counts as 0.
uint32_t parse_hex(std::string_view text);

// Index of the first row whose PID text equals hex4(pid), or -1.
int32_t find_pid_row(const PidList& list, uint16_t pid);

// parse_hex of the PID text of the first checked row; 0 when none is checked.
uint32_t first_checked_pid(const PidList& list);

// Checks the first unchecked row whose PID with its low four bits cleared
// equals `value`; nothing when no row qualifies.
void check_companion_row(PidList& list, uint32_t value);

// Labels a video row with its description and checks it with its companion.
// The second labelled video clears every earlier mark first. The listener
// sees the list after each visible change.
void mark_video_row(PidList& list, int32_t row, std::string_view description, Listener& listener);

}  // namespace korvane
