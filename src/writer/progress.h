// The elapsed and remaining time shown in the status bar while a clip is
// copied, one line per chunk.
#pragma once

#include <cstdint>

namespace korvane {

// Room for the long line in UTF-8: "経過 " and " 残り " take 7 and 8 bytes,
// the two "m", the two "s" and the two-digit seconds 8 more, the terminator
// 1, so 24 bytes plus the digits of the two minute counts. 36 bytes hold it while those
// counts have at most 12 digits together, which they always do: elapsed
// minutes stay below 71583 (2^32 ms) and remaining minutes below 7086697.
inline constexpr int kProgressTextBytes = 36;

// One record per run of the writer, zeroed before the copy starts.
struct WriteProgress {
  uint32_t starttick;  // tick count (ms) when the copy began
  uint32_t nowtick;    // tick count after the latest chunk
  uint32_t percent;    // the input's percent after the latest chunk, 0..100
  char text[kProgressTextBytes];  // UTF-8, zero-terminated
};

// Fills `text` from the two ticks and the percent:
// "経過 XmYYs 残り XmYYs", or "経過 XmYYs" alone when the estimate is
// below one second (always at 0 and at 100 percent).
void format_progress(WriteProgress& progress);

// A monotonic millisecond clock kept in 32 bits; it wraps after 49.7 days,
// which the unsigned difference in format_progress absorbs.
uint32_t monotonic_tick();

}  // namespace korvane
