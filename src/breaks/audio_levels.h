// The main audio of a span of a recording decoded (libavcodec) into a
// loudness per 10 ms, with the followed video's entry points in the span:
// what the break finder (analysis/breaks.h) works on.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "analysis/breaks.h"

namespace korvane::breaks {

struct LevelResult {
  bool ok = false;
  bool stopped = false;
  std::string error;  // why not ok, for the user
  AudioLevels levels;
};

LevelResult measure_levels(const LevelRequest& request, std::stop_token stop = {});

}  // namespace korvane::breaks
