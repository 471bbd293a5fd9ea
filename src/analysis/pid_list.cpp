#include "analysis/pid_list.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace korvane {

namespace {

// hex4's text in `out`, which holds at least 8 characters; returns its end.
char* write_hex4(char* out, uint32_t value) {
  char digits[8];
  const char* end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  const size_t length = static_cast<size_t>(end - digits);
  const size_t zeros = length < 4 ? 4 - length : 0;
  std::fill(out, out + zeros, '0');
  return std::copy(static_cast<const char*>(digits), end, out + zeros);
}

}  // namespace

std::string hex4(uint32_t value) {
  char text[8];
  return std::string(text, write_hex4(text, value));
}

uint32_t parse_hex(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    uint32_t digit = 0;
    if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a') + 10;
    } else if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    }
    value = value * 16 + digit;
  }
  return value;
}

int32_t find_pid_row(const PidList& list, uint16_t pid) {
  // The scan looks a stream's row up by its text at every PES start it
  // probes; the key is made on the stack rather than as a string.
  char text[8];
  const std::string_view key(text, static_cast<size_t>(write_hex4(text, pid) - text));
  for (size_t i = 0; i < list.rows.size(); ++i) {
    if (list.rows[i].pid == key) return static_cast<int32_t>(i);
  }
  return -1;
}

uint32_t first_checked_pid(const PidList& list) {
  for (const PidRow& row : list.rows) {
    if (row.checked) return parse_hex(row.pid);
  }
  return 0;
}

void check_companion_row(PidList& list, uint32_t value) {
  for (PidRow& row : list.rows) {
    if ((parse_hex(row.pid) & 0xFFF0u) == value && !row.checked) {
      row.checked = true;
      return;
    }
  }
}

void mark_video_row(PidList& list, int32_t row, std::string_view description, Listener& listener) {
  if (row < 0 || static_cast<size_t>(row) >= list.rows.size()) return;
  PidRow& target = list.rows[static_cast<size_t>(row)];
  target.description = std::string(description);
  target.checked = true;
  listener.streams(list.rows);
  check_companion_row(list, first_checked_pid(list) & 0xFFF0u);
  ++list.labelledvideos;
  if (list.labelledvideos == 2) {
    // The second video stream found is taken as the programme's own: only it
    // and its companion stay marked.
    for (PidRow& r : list.rows) r.checked = false;
    target.checked = true;
    listener.streams(list.rows);
    check_companion_row(list, first_checked_pid(list) & 0xFFF0u);
  }
  listener.streams(list.rows);
}

}  // namespace korvane
