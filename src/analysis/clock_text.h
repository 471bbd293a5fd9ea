// How both front ends write a stream time: "hh:mm:ss.mmm", the hours going on
// past 99. Times count from a recording's first timestamp, so none is below
// zero; one that were would read as 00:00:00.000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

// Room write_clock may need: the hours of the largest time and ":mm:ss.mmm".
inline constexpr size_t kClockTextBytes = 32;

// Writes the text at `at`, without a terminator, and returns its end.
char* write_clock(char* at, int64_t ms);

std::string clock_text(int64_t ms);

}  // namespace korvane
