// One recording through the analysis and the writer, as `write` and `watch`
// run it, with what a script needs to know about the run.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/analyse.h"
#include "cli/terminal.h"
#include "writer/write_clip.h"

namespace korvane::cli {

// What becomes of the commercial breaks: kept, dropped from one clip, or
// cut out between a clip per programme part.
enum class BreakWrite { keep, drop, split };

struct TrimSettings {
  AnalyseOptions analyse;
  std::string out_folder;     // "" for each recording's own folder
  std::string output;         // the clip's exact path (one recording only), "-" for standard output; "" to name it
  std::string name_template;  // the clip's name with {stem}, {label}, {ext}, {event}, {start}; "" for the usual name
  bool with_pat_pmt = false;
  // Never replace a file under the clip's name but take a free number
  // (watch); names from the schedule ({event}, {start}) do so anyway.
  bool keep_existing = false;
  // Called with each name the clip is about to take (WriteOptions).
  std::function<int(const std::string& from, const std::string& to)> before_naming;
  ClipWay way = ClipWay::share;  // --copy: copy; --in-place: trim the recording itself
  std::optional<int> segment;  // 1-based; negative counts from the end; none for the rule's choice
  BreakWrite breaks = BreakWrite::keep;
};

// no_segment: --segment names a segment the recording does not have.
enum class TrimOutcome { written, nothing_to_cut, no_schedule, no_segment, no_video, failed, stopped };

struct TrimReport {
  std::string input;
  TrimOutcome outcome = TrimOutcome::failed;
  Fault fault;          // why, when not written
  std::string message;  // the fault in plain words
  Analysis analysis;
  ClipPlan plan;
  std::string label;    // the segment label the clip is named by
  WriteResult written;  // when the writer ran
  std::optional<size_t> breaks;    // the breaks found, when they were sought
  std::vector<std::string> parts;  // --split-breaks: every clip written, in order
  double seconds = 0;   // the whole run
};

// The index into a list of `count` segments that --segment `wanted` names
// (1 the first, -1 the last); none when it names no segment.
std::optional<size_t> segment_index(int wanted, size_t count);

TrimReport trim_recording(const std::string& input, const TrimSettings& settings, TerminalListener& listener,
                          std::stop_token stop);

// The exit status of one run: 0 written, 4 nothing to cut, 5 no schedule, 2
// no such segment, 3 no video, 1 failed. (A stop is reported by the caller
// with the signal's status.)
int exit_status(const TrimReport& report);
// Several recordings: 1 if any failed, else 2 if one lacked the segment
// asked for, else 3 if any had no video, else 5 if any had no schedule, else
// 4 if any had nothing to cut, else 0.
int combine_status(int so_far, int next);

const char* outcome_word(TrimOutcome outcome);
// An analysis's result in one word, as `analyse --json` and `write --json`
// give it: "ok", "no-video" or "failed".
const char* result_word(const Analysis& analysis);
// One object of `write --json` and `watch --json`.
nlohmann::json report_json(const TrimReport& report);
// A JSON object as text: on one line, or indented with `pretty`; bytes of a
// path that are not UTF-8 become U+FFFD rather than failing the dump.
std::string json_text(const nlohmann::json& object, bool pretty);
// The boxes a window would show, one line each on standard error, named by
// the recording, and what failed; with `quiet` only what failed.
void say_boxes(const TrimReport& report, bool quiet = false);
// What a written clip is made of where it is not a plain copy: blocks shared
// with the recording, or the recording trimmed in place; "" for a copy.
std::string made_of_words(const TrimReport& report);
// Seconds with millisecond precision, as JSON shows times.
double seconds_of(int64_t ms);

}  // namespace korvane::cli
