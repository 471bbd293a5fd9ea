// From the scan's event lists to the cut point: the merged list, the audio
// switch, the start position, the segment captions and the PMT position.
// Pure functions over arrays in file order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/record_list.h"
#include "analysis/records.h"

namespace korvane {

// Each video record paired with the main audio's layout when it is shown:
// that of the last audio record whose timestamp is at most the video
// record's plus kPairingSlackTicks. `jumps` (ascending positions) are where
// a stream's timestamps step back or on by more than a second: an audio
// record is compared in time only with the video records between the same
// two jumps, and a video record that none of those audio records is in
// force for takes the last audio record before its stretch, in file order
// (as a record without a timestamp takes the last before it). Video records
// that no audio record is in force for are left out.
RecordList<MergeRecord> merge_records(std::span<const VideoRecord> videos, std::span<const AudioRecord> audios,
                                      std::span<const uint64_t> jumps = {});

// An audio frame's misalignment with the picture it is shown with, and well
// under a group of pictures: 50 ms.
inline constexpr uint64_t kPairingSlackTicks = 4500;

// Position of the last change of channel layout between neighbouring audio
// records; 0 when there is none.
uint64_t find_switchpos(std::span<const AudioRecord> audios);

struct StartChoice {
  uint64_t startpos = 0;     // 0 when no rule gave a position
  bool by_height = false;    // no audio switch: the picture height decided ("ch nochange")
  int32_t horizontal = 0;    // picture size of the video record at startpos
  int32_t vertical = 0;
};

// The first merged record shown in the layout of the audio record at
// `switchpos` or a later one; with no switch (0), the first video record
// whose height differs from the one before it.
StartChoice find_startpos(std::span<const VideoRecord> videos, std::span<const MergeRecord> merges,
                          uint64_t switchpos);

// A run of merged records with equal picture size and channel layout.
struct Segment {
  std::string caption;  // "%dx%d %sch" with the channel's short label
  uint64_t pos;         // of its first merged record
  uint32_t first;       // index of its first merged record
  uint32_t count;       // merged records in the run
  int64_t start_ms = 0;  // time of its first record
  int64_t end_ms = 0;    // time of the next segment's first record; for the last, of the last PES start scanned
};

// The runs in file order.
std::vector<Segment> find_segments(std::span<const MergeRecord> merges);

// The last section mark wholly before `startpos` (its last unit strictly
// before it); none when no mark is.
std::optional<size_t> find_section_before(std::span<const SectionMark> marks, uint64_t startpos);
// Where that PMT section starts; none when no mark qualifies.
std::optional<uint64_t> find_pmtpos(std::span<const PmtMark> marks, uint64_t startpos);

// Percent of `done` in `total`, truncated toward zero; 0 for an empty total.
int gauge_percent(uint64_t done, uint64_t total);

}  // namespace korvane
