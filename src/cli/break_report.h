// What korvane-cli shows and writes of the breaks: the search through the
// preview's module, the JSON member, the report's lines, the EDL and the
// chapters.
#pragma once

#include <cstdio>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/analyse.h"
#include "analysis/breaks.h"

namespace korvane::cli {

struct BreakReport {
  bool ok = false;
  bool stopped = false;
  bool no_audio = false;  // no AAC main audio (or no timed video) to seek them by
  std::string error;  // why the search did not run or failed, in plain words
  AudioLevels levels;
  std::vector<FoundBreak> breaks;
};

// The breaks of the clip `plan` makes (analysis/break_span.h).
BreakReport find_recording_breaks(const Analysis& analysis, const ClipPlan& plan, std::stop_token stop);

// The "breaks" member of `analyse --json`.
nlohmann::json breaks_json(const BreakReport& report, const Analysis& analysis);
// The report's section: each break's two positions with their times and its spots.
void print_breaks(std::FILE* out, const BreakReport& report, const Analysis& analysis);
// One "start end 3" line per break, seconds from the clip's first picture.
std::string edl_text(const BreakReport& report);
// Each break and each programme part as chapters of an FFmpeg metadata file
// (the blocks after its header).
std::string break_chapters(const BreakReport& report, const Analysis& analysis);

}  // namespace korvane::cli
