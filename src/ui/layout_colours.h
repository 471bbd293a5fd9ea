// The colours of the timeline's blocks. A layout (a segment caption such as
// "1440x1080 5.1ch") keeps its colour from one recording to the next, since
// the colour follows from the caption alone; only when two layouts of one
// recording would share a colour does the later one move on to a free one.
#pragma once

#include <QColor>
#include <cstddef>
#include <string>
#include <vector>

namespace korvane::ui {

inline constexpr size_t kLayoutPaletteSize = 8;

// A palette slot for each caption, in the order given: equal captions get
// equal slots, different captions different slots while there are free ones.
std::vector<size_t> layout_slots(const std::vector<std::string>& captions);

QColor layout_colour(size_t slot);

}  // namespace korvane::ui
