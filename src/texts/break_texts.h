// The window's texts for the commercial breaks: the menu's choice, a
// break's tooltip on the timeline strip and the box of its pictures, in the
// language `lookup` gives (none keeps the Japanese).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "texts/text_lookup.h"

namespace korvane {

// The checked choice that writes the programme without its breaks, and its tip.
std::string drop_breaks_choice(TextLookup lookup = nullptr);
std::string drop_breaks_tip(TextLookup lookup = nullptr);
// The title of the box with the pictures either side of a break.
std::string break_pictures_title(TextLookup lookup = nullptr);

// "CM 2  00:12:01.001 - 00:13:31.131  (15+15+60秒)"
std::string break_line(size_t number, int64_t start_ms, int64_t end_ms, const std::vector<int>& spots,
                       TextLookup lookup = nullptr);
// The captions of the box's four pictures, in order.
std::vector<std::string> break_picture_captions(TextLookup lookup = nullptr);

}  // namespace korvane
