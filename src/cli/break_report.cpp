/*
 * Searches a recording for breaks by its audio levels and renders the result in four forms.
 * find_recording_breaks turns the analysis and the plan into a level request, has the preview
 * module measure it and hands the levels to find_breaks. The BreakReport it fills feeds the JSON,
 * the printed section, the EDL and the chapters. The EDL and the chapters also read the report's
 * levels, so these must stay together with the breaks found in them.
 */
#include "cli/break_report.h"

#include <cinttypes>

#include "analysis/break_span.h"
#include "analysis/clock_text.h"
#include "cli/preview_module.h"
#include "cli/trim.h"

namespace korvane::cli {
namespace {

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

// Works in stages and sets ok only after the last, so an early return leaves ok false and the
// breaks empty.
BreakReport find_recording_breaks(const Analysis& analysis, const ClipPlan& plan, std::stop_token stop) {
  BreakReport report;
  const std::optional<LevelRequest> request = level_request(analysis, plan);
  if (!request) {
    report.no_audio = true;
    report.error = "the recording has no AAC main audio or no timed video to find breaks by";
    return report;
  }
  const LoadedPreview loaded = load_preview();
  if (loaded.calls == nullptr) {
    report.error = "cannot load the audio decoder: " + loaded.error;
    return report;
  }
  loaded.calls->quiet_library_log();
  // The stop token is moved because nothing after this call looks at it; whether the measuring was
  // stopped comes back in the result.
  breaks::LevelResult measured = loaded.calls->measure_levels(*request, std::move(stop));
  report.stopped = measured.stopped;
  if (!measured.ok) {
    report.error = measured.stopped ? std::string("stopped") : measured.error;
    return report;
  }
  // The levels move into the report before the search, which reads them there; edl_text and
  // break_chapters need them later.
  report.levels = std::move(measured.levels);
  report.breaks = find_breaks(report.levels);
  report.ok = true;
  return report;
}

nlohmann::json breaks_json(const BreakReport& report, const Analysis& a) {
  nlohmann::json breaks = nlohmann::json::array();
  for (const FoundBreak& b : report.breaks) {
    breaks.push_back({{"start", seconds_of(time_of(a, b.startpos, b.start_pts))},
                      {"end", seconds_of(time_of(a, b.endpos, b.end_pts))},
                      {"startpos", b.startpos},
                      {"endpos", b.endpos},
                      {"spots", b.spots},
                      {"layout_change", b.layout_change}});
  }
  return breaks;
}

void print_breaks(std::FILE* out, const BreakReport& report, const Analysis& a) {
  if (!report.ok) {
    std::fprintf(out, "\nBreaks: not found (%s)\n", report.error.c_str());
    return;
  }
  std::fprintf(out, "\nBreaks (startpos, endpos, spots in seconds)\n");
  if (report.breaks.empty()) std::fprintf(out, "  none\n");
  for (size_t i = 0; i < report.breaks.size(); ++i) {
    const FoundBreak& b = report.breaks[i];
    std::string spots;
    // Spots are joined with plus signs: 15, 30 and 15 become "15+30+15".
    for (int s : b.spots) spots += (spots.empty() ? "" : "+") + std::to_string(s);
    std::fprintf(out, "  %zu  %s-%s  0x%" PRIX64 "-0x%" PRIX64 "  %s%s\n", i + 1,
                 clock_text(time_of(a, b.startpos, b.start_pts)).c_str(),
                 clock_text(time_of(a, b.endpos, b.end_pts)).c_str(), b.startpos, b.endpos, spots.c_str(),
                 b.layout_change ? "  (layout changes)" : "");
  }
}

// A break from 61.5 to 121.5 seconds into the clip gives "61.500 121.500 3"; without breaks the
// text is empty.
std::string edl_text(const BreakReport& report) {
  std::string text;
  for (const FoundBreak& b : report.breaks) {
    text += seconds_text(seconds_into_clip(report.levels, b.start_placed)) + " " +
            seconds_text(seconds_into_clip(report.levels, b.end_placed)) + " 3\n";
  }
  return text;
}

std::string break_chapters(const BreakReport& report, const Analysis& a) {
  std::string text;
  auto chapter = [&text](int64_t start, int64_t end, const std::string& title) {
    text += "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(start) + "\nEND=" + std::to_string(end) +
            "\ntitle=" + title + "\n";
  };
  const AudioLevels& levels = report.levels;
  // front() below needs at least one entry.
  if (levels.entries.empty()) return text;
  int64_t at = time_of(a, levels.entries.front().pos, levels.entries.front().pts);
  // The span ends one level step after the last level, so its time is the first PTS plus a step
  // for each level.
  const int64_t last = time_of(a, levels.span_end, levels.first_pts + levels.db.size() * kLevelStepTicks);
  int part = 0;
  for (size_t i = 0; i < report.breaks.size(); ++i) {
    const FoundBreak& b = report.breaks[i];
    const int64_t start = time_of(a, b.startpos, b.start_pts);
    const int64_t end = time_of(a, b.endpos, b.end_pts);
    // `at` is where the last chapter ended. With a span of 0 to 1000000 ms and a break from 300000
    // to 420000, this gives part 1, break 1 and, after the loop, part 2 from 420000. A break that
    // starts right at `at` has no part before it, and no part number is used up.
    if (start > at) chapter(at, start, "part " + std::to_string(++part));
    chapter(start, end, "break " + std::to_string(i + 1));
    at = end;
  }
  if (last > at) chapter(at, last, "part " + std::to_string(++part));
  return text;
}

}  // namespace korvane::cli
