/*
 * Keeps the check marks of the PID list in step with the video streams found. Labelling a row
 * checks it, then looks for a companion whose PID shares all but the low four bits with the first
 * checked row. The count of labelled videos lives in the list, so it carries over between calls.
 */
#include "analysis/pid_list.h"

#include <string>

namespace korvane {

int32_t find_pid_row(const PidList& list, uint16_t pid) {
  for (size_t i = 0; i < list.rows.size(); ++i) {
    if (list.rows[i].pid == pid) return static_cast<int32_t>(i);
  }
  return -1;
}

uint32_t first_checked_pid(const PidList& list) {
  for (const StreamRow& row : list.rows) {
    if (row.checked) return row.pid;
  }
  return 0;
}

void check_companion_row(PidList& list, uint32_t value) {
  for (StreamRow& row : list.rows) {
    // Rows 0x0111 and 0x0112 both reduce to 0x0110; skipping checked rows passes over the video
    // itself and reaches its companion.
    if ((uint32_t{row.pid} & 0xFFF0u) == value && !row.checked) {
      row.checked = true;
      return;
    }
  }
}

void mark_video_row(PidList& list, int32_t row, std::string_view description, Listener& listener) {
  if (row < 0 || static_cast<size_t>(row) >= list.rows.size()) return;
  StreamRow& target = list.rows[static_cast<size_t>(row)];
  target.description = std::string(description);
  target.checked = true;
  listener.streams(list.rows);
  check_companion_row(list, first_checked_pid(list) & 0xFFF0u);
  ++list.labelledvideos;
  // Tested for equality, so a third video adds its mark without clearing the others.
  if (list.labelledvideos == 2) {
    // The second video stream found is taken as the programme's own: only it
    // and its companion stay marked.
    for (StreamRow& r : list.rows) r.checked = false;
    target.checked = true;
    listener.streams(list.rows);
    check_companion_row(list, first_checked_pid(list) & 0xFFF0u);
  }
  listener.streams(list.rows);
}

}  // namespace korvane
