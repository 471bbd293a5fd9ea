// Where the timeline strip draws things: the scanned part of the recording as
// a bar, one block per segment, and marks at the cut and the PMT unit. Pure
// arithmetic on byte offsets, so that it is tested without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvane::ui {

struct TimelineInput {
  uint64_t scanned = 0;                 // the bar spans file offsets [0, scanned)
  std::vector<uint64_t> segment_starts;  // in file order; each block runs to the next start or to `scanned`
  std::optional<uint64_t> cut;          // the clip's start
  std::optional<uint64_t> pmt;          // the PMT unit copied ahead of it
  int width = 0;                        // of the bar, in pixels
};

struct TimelineBlock {
  int x0 = 0;  // first pixel column of the block
  int x1 = 0;  // one past its last; at least x0 + 1, so that a short segment stays visible
  size_t segment = 0;
};

struct TimelineGeometry {
  std::vector<TimelineBlock> blocks;
  std::optional<int> cut_x;
  std::optional<int> pmt_x;
};

// The pixel column of a file offset: offsets are spread evenly over the bar;
// anything at or past `scanned` lands on its last column.
int timeline_x(uint64_t pos, uint64_t scanned, int width);

TimelineGeometry timeline_geometry(const TimelineInput& input);

// The segment whose block holds column `x`; none over the lead-in before the
// first segment or outside the bar. Where blocks overlap (segments thinner
// than a pixel), the later one wins, as it is drawn last.
std::optional<size_t> segment_at(const TimelineGeometry& geometry, int x);

}  // namespace korvane::ui
