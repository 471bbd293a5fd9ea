// The main audio of a span of a recording decoded (libavcodec) into a
// loudness per 10 ms, with the followed video's entry points in the span:
// what the break finder (analysis/breaks.h) works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

#include "analysis/breaks.h"

namespace korvane::breaks {

// The most of one PES packet's payload gathered for decoding: 64 ADTS frames
// of the largest size (8191 bytes), far more than a PES of broadcast audio
// holds. The bytes of a PES that runs on past it (damaged, or a stream that
// never starts another) are dropped, so that memory stays bounded.
inline constexpr size_t kPesPayloadLimit = 64 * 8191;

struct LevelResult {
  bool ok = false;
  bool stopped = false;
  std::string error;  // why not ok, for the user
  AudioLevels levels;
};

LevelResult measure_levels(const LevelRequest& request, std::stop_token stop = {});

}  // namespace korvane::breaks
