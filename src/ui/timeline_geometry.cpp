#include "ui/timeline_geometry.h"

#include <algorithm>

namespace korvane::ui {

namespace {
// An offset times a width: a 64-bit offset leaves no room for the product,
// and it must be exact for the columns to round the same way at both ends.
__extension__ using Wide = unsigned __int128;
}  // namespace

int timeline_x(uint64_t pos, uint64_t scanned, int width) {
  if (width <= 0 || scanned == 0) return 0;
  if (pos >= scanned) return width - 1;
  return static_cast<int>(static_cast<Wide>(pos) * static_cast<unsigned>(width) / scanned);
}

uint64_t timeline_pos(int x, uint64_t scanned, int width) {
  if (width <= 0 || x <= 0) return 0;
  if (x >= width) return scanned;
  // The smallest pos with pos * width / scanned >= x.
  const auto product = static_cast<Wide>(static_cast<unsigned>(x)) * scanned;
  return static_cast<uint64_t>((product + static_cast<unsigned>(width) - 1) / static_cast<unsigned>(width));
}

TimelineGeometry timeline_geometry(const TimelineInput& in) {
  TimelineGeometry g;
  if (in.width <= 0 || in.scanned == 0) return g;
  for (size_t i = 0; i < in.segment_starts.size(); ++i) {
    const uint64_t start = in.segment_starts[i];
    if (start >= in.scanned) break;
    const uint64_t end = i + 1 < in.segment_starts.size() ? std::min(in.segment_starts[i + 1], in.scanned) : in.scanned;
    const int x0 = timeline_x(start, in.scanned, in.width);
    const int x1 = end >= in.scanned ? in.width : timeline_x(end, in.scanned, in.width);
    g.blocks.push_back(TimelineBlock{x0, std::max(x1, std::min(x0 + 1, in.width)), i});
  }
  if (in.cut) g.cut_x = timeline_x(*in.cut, in.scanned, in.width);
  if (in.pmt) g.pmt_x = timeline_x(*in.pmt, in.scanned, in.width);
  return g;
}

std::optional<size_t> segment_at(const TimelineGeometry& g, int x) {
  for (auto block = g.blocks.rbegin(); block != g.blocks.rend(); ++block) {
    if (x >= block->x0 && x < block->x1) return block->segment;
  }
  return std::nullopt;
}

}  // namespace korvane::ui
