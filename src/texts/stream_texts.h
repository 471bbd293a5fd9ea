// The texts the front ends show for the analysis's values: the PID list's
// columns, the TS-property rows and the two positions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "analysis/clip_plan.h"
#include "analysis/listener.h"
#include "ts/ts_info.h"

namespace korvane {

// "%.4x": four lower-case hexadecimal digits (more when the value needs them).
std::string hex4(uint32_t value);

// The PID list's three columns: stream type and PID as hex4, and the
// description, "*" until the scan described the stream.
std::array<std::string, 3> stream_columns(const StreamRow& row);

// The TS-property rows (name, signed decimal value) of a layout.
std::vector<std::pair<std::string, std::string>> ts_property_rows(const TsInfo& info);

// The four lines that show a plan's positions: "PMT書き出し位置", pmtpos,
// "ビデオ書き出し位置", startpos, each position as 12 upper-case hex digits
// (an absent pmtpos shows as zeros). The two names are pieces of the
// catalogue (text_lookup.h), looked up whole.
std::array<std::string, 4> mmresult_lines(const ClipPlan& plan);

}  // namespace korvane
