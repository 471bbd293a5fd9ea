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
  const uint64_t span = std::max(in.length, in.scanned);
  if (in.width <= 0 || span == 0) return g;
  auto x_of = [&](uint64_t pos) { return timeline_x(pos, span, in.width); };
  g.scanned_x = in.scanned >= span ? in.width : x_of(in.scanned);
  for (size_t i = 0; i < in.segment_starts.size(); ++i) {
    const uint64_t start = in.segment_starts[i];
    if (start >= in.scanned) break;
    const uint64_t end = i + 1 < in.segment_starts.size() ? std::min(in.segment_starts[i + 1], in.scanned) : in.scanned;
    const int x0 = x_of(start);
    const int x1 = end >= in.scanned ? g.scanned_x : x_of(end);
    g.blocks.push_back(TimelineBlock{x0, std::max(x1, std::min(x0 + 1, in.width)), i});
  }
  if (in.cut) g.cut_x = x_of(*in.cut);
  if (in.pmt) g.pmt_x = x_of(*in.pmt);
  if (in.end) g.end_x = x_of(*in.end);
  if (in.scheduled) {
    const int x0 = in.cut ? *g.cut_x : 0;
    const int x1 = in.end ? *g.end_x : in.width;
    g.span = std::make_pair(x0, std::max(x1, std::min(x0 + 1, in.width)));
  }
  return g;
}

std::optional<size_t> segment_at(const TimelineGeometry& g, int x) {
  for (auto block = g.blocks.rbegin(); block != g.blocks.rend(); ++block) {
    if (x >= block->x0 && x < block->x1) return block->segment;
  }
  return std::nullopt;
}

}  // namespace korvane::ui
