// Commercial breaks from the main audio's loudness: silences, and chains of
// spot-length intervals between them. The loudness is measured outside the
// engine (src/breaks decodes the sound); this is the decision, on numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

inline constexpr uint64_t kLevelStepTicks = 900;  // one loudness value per 10 ms

// What the decoder is asked to measure: the recorded span of a recording.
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

// A packet unit that starts a picture a clip can begin at, with its PTS (else DTS).
struct LevelEntry {
  uint64_t pos;
  uint64_t pts;
  // Its PTS on the loudness steps' clock (AudioLevels::first_pts): where the
  // timestamps jump (two recordings joined) that clock goes on in file
  // order, and the PTS alone would place the picture across the jump.
  uint64_t placed;
};

// The main audio's layout from a given step on.
struct ChannelSpan {
  size_t step;
  int32_t channels;
};

// The main audio of a span of the recording, as the decoder measured it.
struct AudioLevels {
  uint64_t span_begin = 0;  // the span measured, [span_begin, span_end)
  uint64_t span_end = 0;
  uint64_t first_pts = 0;  // the PTS of step 0 (steps run on past a jump in the timestamps)
  // Mean-square loudness of all channels per 10 ms, in dB below full scale;
  // NaN where no sound was decoded (a gap in the stream).
  std::vector<float> db;
  std::vector<ChannelSpan> channels;  // in step order
  std::vector<LevelEntry> entries;    // the followed video's entry points in the span, in file order
};

// The thresholds the finder works with.
struct BreakTuning {
  float silence_db = -60.0f;       // at or below: silent
  uint32_t min_silence_steps = 10;  // a silence lasts at least 0.1 s
  // Each spot carries up to half a second of silence at its head and its
  // tail: a spot's boundary lies within this much of each end of a silence.
  uint32_t edge_steps = 50;
  // A silence longer than this is no join between two spots, only the end
  // of a break (the programme's own quiet on the far side).
  uint32_t max_join_steps = 120;
  uint32_t tolerance_steps = 20;  // a spot's length is met within 0.2 s
  uint32_t min_spots = 2;  // of 15, 30, 45 or 60 s; a break opens and closes with one
};

// The lengths a spot is sold in, in seconds.
inline constexpr int kSpotSeconds[] = {5, 10, 15, 20, 30, 45, 60};

// A stretch of silence, [begin, end) in steps.
struct Silence {
  size_t begin;
  size_t end;
};

struct FoundBreak {
  size_t first_step;  // the boundary in the break's first silence
  size_t last_step;   // the boundary in its last silence
  std::vector<int> spots;  // the spots' lengths in seconds, in order
  // The main audio's layout differs on the far side of both ends (a stereo
  // break in a 5.1 programme).
  bool layout_change = false;
  uint64_t startpos = 0;  // the entry point nearest the first boundary
  uint64_t endpos = 0;    // the entry point nearest the last, where the programme resumes
  uint64_t start_pts = 0;  // PTS of those two entry points
  uint64_t end_pts = 0;
  uint64_t start_placed = 0;  // the same on the steps' clock (LevelEntry::placed)
  uint64_t end_placed = 0;
};

// The programme around the breaks: [startpos, endpos) of each part of
// [begin, end) that no break covers, empty parts left out.
struct ProgrammePart {
  uint64_t startpos;
  uint64_t endpos;
};
std::vector<ProgrammePart> programme_parts(uint64_t begin, uint64_t end, const std::vector<FoundBreak>& breaks);

// The silences of `levels` in step order. A gap in the sound ends a silence
// and is none itself.
std::vector<Silence> find_silences(const std::vector<float>& db, const BreakTuning& tuning = {});

// The breaks: each a chain of at least tuning.min_spots intervals between
// silences, every one a spot's length, not overlapping, in time order, cut
// at the entry points nearest their ends; a break whose silence runs into
// an edge of the span is cut there. A break whose two positions coincide is
// dropped.
std::vector<FoundBreak> find_breaks(const AudioLevels& levels, const BreakTuning& tuning = {});

}  // namespace korvane
