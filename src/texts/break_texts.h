// The window's texts for the commercial breaks: the menu's choice, a
// break's tooltip on the timeline strip and the box of its pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// The checked choice that writes the programme without its breaks.
inline constexpr const char* kDropBreaksChoice = "CMを除いて書き出す";
inline constexpr const char* kDropBreaksTip =
    "チェックすると、見つかったCMを除いた番組を1つのファイルに書き出します";
// The title of the box with the pictures either side of a break.
inline constexpr const char* kBreakPicturesTitle = "CMの前後";

// "CM 2  00:12:01.001 - 00:13:31.131  (15+15+60秒)"
std::string break_line(size_t number, int64_t start_ms, int64_t end_ms, const std::vector<int>& spots);
// The captions of the box's four pictures, in order.
std::vector<std::string> break_picture_captions();

}  // namespace korvane
