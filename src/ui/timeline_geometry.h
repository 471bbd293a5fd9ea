// Where the timeline strip draws things: the scanned part of the recording (or
// the whole file, when the clip ends past the scan) as a bar, one block per
// segment, marks at the cut, the PMT unit and the clip's end, and the
// scheduled programme's span under the bar. Pure
// arithmetic on byte offsets, so that it is tested without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::ui {

struct TimelineInput {
  uint64_t scanned = 0;                 // the bar spans file offsets [0, scanned)
  std::vector<uint64_t> segment_starts;  // in file order; each block runs to the next start or to `scanned`
  std::optional<uint64_t> cut;          // the clip's start
  std::optional<uint64_t> pmt;          // the PMT unit copied ahead of it
  int width = 0;                        // of the bar, in pixels
  // The bar spans [0, max(length, scanned)); past `scanned` nothing was read.
  // The schedule's end usually lies far past the scan, so the bar then takes
  // the whole file.
  uint64_t length = 0;
  std::optional<uint64_t> end;  // where the clip ends; none: the end of the file
  bool scheduled = false;       // the cut is the programme's: its span is drawn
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
  std::optional<int> end_x;
  int scanned_x = 0;  // one past the last column of the scanned part
  // The programme's span [x0, x1) when the cut is the schedule's.
  std::optional<std::pair<int, int>> span;
};

// The pixel column of a file offset: offsets are spread evenly over the bar
// (`scanned` here is the bar's span); anything at or past it lands on its
// last column.
int timeline_x(uint64_t pos, uint64_t scanned, int width);
// The first file offset that lands on column `x` (the hover's position);
// columns outside the bar give the bar's ends.
uint64_t timeline_pos(int x, uint64_t scanned, int width);

TimelineGeometry timeline_geometry(const TimelineInput& input);

// The segment whose block holds column `x`; none over the lead-in before the
// first segment or outside the bar. Where blocks overlap (segments thinner
// than a pixel), the later one wins, as it is drawn last.
std::optional<size_t> segment_at(const TimelineGeometry& geometry, int x);

}  // namespace korvane::ui
