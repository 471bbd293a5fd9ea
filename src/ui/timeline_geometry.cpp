#include "ui/timeline_geometry.h"

#include <algorithm>

namespace korvane::ui {

int timeline_x(uint64_t pos, uint64_t scanned, int width) {
  if (width <= 0 || scanned == 0) return 0;
  if (pos >= scanned) return width - 1;
  // 128-bit product: offsets reach 2^41 and widths 2^12 without overflow anyway,
  // but the division must not round a pixel away at the far end.
  return static_cast<int>(static_cast<unsigned __int128>(pos) * static_cast<unsigned>(width) / scanned);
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
