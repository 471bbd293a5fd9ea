// Time along one video stream, from the timestamps of its PES starts: the
// first is time 0, and each next one adds the step from the one before,
// modulo 2^33. A step of 0 or of more than a second is a discontinuity (a
// splice of two recordings, say): the last good step is added instead.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ts/timestamps.h"

namespace korvane {


class StreamClock {
 public:
  // Places the next PES start and returns its time in 90 kHz ticks.
  uint64_t place(uint64_t timestamp) {
    if (last_) {
      const uint64_t step = ticks_between(*last_, timestamp);
      if (step != 0 && step <= kTicksPerSecond) good_step_ = step;
      elapsed_ += good_step_;
    }
    if (!first_) first_ = timestamp;
    last_ = timestamp;
    return elapsed_;
  }
  // The timestamp placed at time 0, once there is one.
  std::optional<uint64_t> first() const { return first_; }
  // The timestamp placed last, once there is one.
  std::optional<uint64_t> last() const { return last_; }

 private:
  std::optional<uint64_t> first_;
  std::optional<uint64_t> last_;
  uint64_t good_step_ = 0;
  uint64_t elapsed_ = 0;
};

// A step from one timestamp of a stream to its next that breaks the
// comparison of times across it: backwards, or on by more than a second.
inline bool is_timestamp_jump(uint64_t from, uint64_t to) {
  return ticks_between(from, to) > kTicksPerSecond;
}

// Ticks as whole milliseconds, rounded to the nearest.
inline int64_t ticks_to_ms(uint64_t ticks) { return static_cast<int64_t>((ticks + 45) / 90); }

// A PES start of a video stream placed in time.
struct TimedStart {
  uint64_t pos;    // file offset of its packet unit
  uint32_t pid;
  uint64_t ticks;  // its time on its stream's clock
};

}  // namespace korvane
