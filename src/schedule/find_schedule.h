// The schedule of a recording read from its file without reading all of it.
//
// The EIT section is looked for from the middle byte on (then before it).
// The clock is then followed by PCR samples, by interpolation, to where the
// entry points around S and S + D should lie; around each the search reads
// one contiguous stretch, growing it back to the anchor that places its
// entry points and on past the boundary, until the rule's answer cannot
// change. The stretches end once an entry point more than kScheduleGuard
// beyond the boundary is in hand: the search takes W to drift back across
// the boundary by less than that (TOT seconds are whole, and a picture is
// shown a little after it arrives), as in any continuous recording. The
// bytes read grow with the spacing of the TOT/TDT sections (one spacing and
// the guard on each side of each boundary, at the stream's rate).
#pragma once

#include <stop_token>
#include <string>

#include "schedule/schedule.h"

namespace korvane {

inline constexpr int64_t kScheduleGuard = 2 * 90000;  // ticks

ScheduleResult find_schedule(const std::string& path, const ScheduleRequest& request, std::stop_token stop = {});

}  // namespace korvane
