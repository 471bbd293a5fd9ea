// The main audio of a span of a recording decoded (libavcodec) into a
// loudness per 10 ms, with the followed video's entry points in the span:
// what the break finder (analysis/breaks.h) works on.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "analysis/breaks.h"

namespace korvane::breaks {

struct LevelRequest {
  std::string path;
  uint64_t begin = 0;  // the span [begin, end), file offsets of packet units
  uint64_t end = 0;
  uint32_t packetsize = 188;  // the recording's packet unit
  uint32_t dummylength = 0;   // bytes ahead of the sync byte in each unit
  uint16_t audio_pid = 0;     // the main audio (AAC in ADTS)
  uint16_t video_pid = 0;     // whose entry points the breaks are cut at
  uint8_t video_stream_type = 0x1B;
  unsigned threads = 0;  // decoding threads; 0: one per processor, at most 8
};

struct LevelResult {
  bool ok = false;
  bool stopped = false;
  std::string error;  // why not ok, for the user
  AudioLevels levels;
};

LevelResult measure_levels(const LevelRequest& request, std::stop_token stop = {});

}  // namespace korvane::breaks
