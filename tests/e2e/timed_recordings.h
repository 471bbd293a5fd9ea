// Recordings joined byte for byte from ffmpeg-made parts, with everything
// the analysis should find in them derived from ffprobe's packet lists by the
// analysis's rules: the video records, the audio layout changes, the start,
// the segments and the time of every video PES start on the clock of the
// video stream. Never from korvane's own output.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corpus_parts.h"

namespace korvane::e2e {

// One part as made and probed, positions within the part.
struct TimedPart {
  ProbedPart probed;
  std::vector<TimedPacket> video;  // every video PES start with its timestamp
  const ProbedStream* video_stream() const;
  const ProbedStream* audio_stream() const;
};

// The parts joined in order, positions in the joined file.
struct JoinedRecording {
  std::string path;
  Bytes bytes;
  std::vector<uint64_t> part_offsets;
  std::vector<TimedPacket> pes;  // every video PES start

  struct VideoRecord {
    uint64_t pos;
    int width, height;
    int64_t pts;
  };
  std::vector<VideoRecord> records;  // key frames: each starts with a sequence header
  struct AudioStart {
    uint64_t pos;
    int channels;
    int64_t pts;
  };
  std::vector<AudioStart> audio;  // every audio PES start
};

// `path` is where the joined bytes are written.
JoinedRecording join_parts(const std::vector<const TimedPart*>& parts, const std::string& path);

// The clock of the video stream applied to timestamps in file order: the
// first is 0 ticks; each next adds the step from the one before modulo 2^33,
// or the last good step where that is 0 or over a second.
std::vector<uint64_t> clock_ticks(const std::vector<TimedPacket>& pes);

// 90 kHz ticks as milliseconds, rounded to the nearest.
inline int64_t ms_of(uint64_t ticks) { return static_cast<int64_t>((ticks + 45) / 90); }

struct ExpectedAnalysis {
  std::map<uint64_t, int64_t> time_ms;  // of each video PES start scanned, by position
  std::vector<JoinedRecording::VideoRecord> videos;
  uint64_t startpos = 0;
  int64_t starttime_ms = 0;
  std::vector<std::string> captions;
  std::vector<uint64_t> segment_positions;
  std::vector<std::pair<int64_t, int64_t>> segment_times;  // start, end in ms
  std::vector<std::pair<int, int>> segment_sizes;
  uint64_t scan_end = 0;  // the first position not scanned
};

// What the analysis finds in `joined` when its scan ends before `scan_end`
// (none: the whole file).
ExpectedAnalysis expect_analysis(const JoinedRecording& joined, std::optional<uint64_t> scan_end = std::nullopt);

// Where a lead-in bound of `ticks` ends the scan: the first video PES start
// whose time exceeds it.
std::optional<uint64_t> lead_in_end(const JoinedRecording& joined, uint64_t ticks);

}  // namespace korvane::e2e
