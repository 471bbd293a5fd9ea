/*
 * Runs one trim from input path to report, and puts that report into exit statuses, JSON and
 * terminal messages. trim_recording analyses the recording, settles a plan and a label, chooses
 * where the output goes and writes the clip; each way out passes through one closure that
 * completes the TrimReport. The outcome set there is what the reporting functions branch on, while
 * the fault and message carry the detail. The statuses of several runs can be folded into one with
 * combine_status.
 */
#include "cli/trim.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "cli/break_write.h"
#include "cli/commands.h"
#include "cli/fault_words.h"
#include "cli/scan_limit.h"
#include "cli/schedule_cut.h"
#include "texts/box_texts.h"
#include "texts/english_catalogue.h"
#include "writer/clip_name.h"

namespace korvane::cli {

// Positive numbers count from the front and negative ones from the back: with 3 segments, 1 gives
// 0, -1 gives 2 and -4 gives none. Working in signed long long lets a position before the front
// show as a negative index.
std::optional<size_t> segment_index(int wanted, size_t count) {
  const long long n = static_cast<long long>(count);
  const long long index = wanted > 0 ? wanted - 1LL : n + wanted;
  if (wanted == 0 || index < 0 || index >= n) return std::nullopt;
  return static_cast<size_t>(index);
}

TrimReport trim_recording(const std::string& input, const TrimSettings& settings, TerminalListener& listener,
                          std::stop_token stop) {
  const auto began = std::chrono::steady_clock::now();
  TrimReport report;
  report.input = input;
  // Moves the report out, so a call must be the last thing done with it: each one here is returned
  // straight away. The fault is taken by value, so one that comes from the report itself outlives
  // the move. An empty message means the fault's own words are used.
  auto finish = [&](TrimOutcome outcome, Fault fault, std::string message = {}) {
    report.outcome = outcome;
    report.fault = fault;
    report.message = message.empty() ? fault_words(fault, input, report.written.output) : std::move(message);
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return std::move(report);
  };

  report.analysis = analyse_clip(input, settings.analyse, listener, stop);
  const Analysis& a = report.analysis;
  // Tested ahead of the outcome, so a stop asked for during the scan is reported as stopped
  // whatever the analysis came to.
  if (stop.stop_requested()) return finish(TrimOutcome::stopped, Fault{FaultKind::stopped, FaultStep::scan});
  // A failed analysis keeps its own fault rather than being put down to a missing schedule. This
  // also comes before the no-video case, so a demanded schedule that is missing wins over missing
  // video.
  if (a.outcome != AnalysisOutcome::failed && lacks_schedule(a, settings.analyse)) {
    return finish(TrimOutcome::no_schedule, {}, no_schedule_words(a, input));
  }
  switch (a.outcome) {
    case AnalysisOutcome::done: break;
    case AnalysisOutcome::no_video: return finish(TrimOutcome::no_video, a.fault);
    case AnalysisOutcome::failed: return finish(TrimOutcome::failed, a.fault);
  }
  if (settings.analyse.cut == CutChoice::automatic && !a.schedule) {
    std::fprintf(stderr, "korvane-cli: %s\n", rule_taken_words(a, input).c_str());
  }

  // The plan and caption start out as the analysis's own choice. A requested segment replaces both
  // below, and the label is made after that so it matches the clip.
  const std::optional<size_t> named = naming_segment(a);
  std::string caption = named ? a.segments[*named].caption : std::string();
  report.plan = plan_of(a, input);
  if (settings.segment) {
    const std::optional<size_t> index = segment_index(*settings.segment, a.segments.size());
    if (!index) {
      return finish(TrimOutcome::no_segment, {},
                    "no segment " + std::to_string(*settings.segment) + " in " + input + " (it has " +
                        std::to_string(a.segments.size()) + ")");
    }
    report.plan = plan_of_segment(a, input, *index);
    caption = a.segments[*index].caption;
  }
  report.label = clip_label(caption, report.plan.start_horizontal, report.plan.start_vertical);
  // The schedule cuts a recording that began after the programme's start at
  // the programme's end alone. Without its breaks the programme may be cut
  // all the same.
  if (!report.plan.cuts() && settings.breaks == BreakWrite::keep) {
    // The scan's reach can explain an uncut plan that the analysis chose. For a requested segment
    // the note is left out, and the empty message falls back to the fault's words.
    const std::optional<std::string> note = settings.segment ? std::nullopt : scan_limit_note(a, settings.analyse);
    return finish(TrimOutcome::nothing_to_cut, Fault{FaultKind::nothing_to_cut},
                  note ? "nothing to cut in " + input + " as far as it was scanned: " + *note : std::string());
  }

  WriteOptions options;
  // The output folder a dropped file sets: the input's own.
  options.out_folder = settings.out_folder.empty() ? folder_of(input) : settings.out_folder;
  options.segment_caption = caption;
  options.no_head = !settings.with_pat_pmt;
  options.way = settings.way;
  // An explicit output wins over the name template. With neither, output_path keeps its default
  // and the writer has out_folder and the caption to go by.
  if (settings.output == "-") {
    options.output_fd = STDOUT_FILENO;
    options.output_path = "(standard output)";
  } else if (!settings.output.empty()) {
    options.output_path = settings.output;
  } else if (!settings.name_template.empty()) {
    std::string folder = options.out_folder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    options.output_path = folder + fit_name(clip_name(settings.name_template, input, report.label, a));
  }
  // A programme's name may be any other recording's, or the same for every
  // episode: a name made from it never takes another file's place.
  const bool from_schedule = settings.output.empty() && (settings.name_template.find("{event}") != std::string::npos ||
                                                         settings.name_template.find("{start}") != std::string::npos);
  // An explicit output makes from_schedule false whatever the template says, so then keep_existing
  // alone decides the rule.
  if (settings.keep_existing || from_schedule) options.name_rule = NameRule::keep_existing;
  options.before_naming = settings.before_naming;
  report.written = settings.breaks == BreakWrite::keep
                       ? write_clip(report.plan, options, listener, stop)
                       : write_without_breaks(report, settings, options, listener, stop);
  listener.clear_bar();
  switch (report.written.outcome) {
    case WriteOutcome::done: return finish(TrimOutcome::written, {});
    case WriteOutcome::stopped: return finish(TrimOutcome::stopped, report.written.fault);
    case WriteOutcome::failed: break;
  }
  // The writer can find nothing to cut as well. Giving it the same outcome as the check above
  // makes exit_status return kExitNothingToCut instead of kExitFailed.
  if (report.written.fault.kind == FaultKind::nothing_to_cut) {
    return finish(TrimOutcome::nothing_to_cut, report.written.fault);
  }
  return finish(TrimOutcome::failed, report.written.fault);
}

int exit_status(const TrimReport& report) {
  switch (report.outcome) {
    case TrimOutcome::written: return kExitOk;
    case TrimOutcome::nothing_to_cut: return kExitNothingToCut;
    case TrimOutcome::no_schedule: return kExitNoSchedule;
    case TrimOutcome::no_segment: return kExitUsage;
    case TrimOutcome::no_video: return kExitNoVideo;
    case TrimOutcome::failed:
    case TrimOutcome::stopped: break;
  }
  return kExitFailed;
}

// Returns whichever status stands first in the list, so the order of the runs doesn't matter: no
// video and nothing to cut give kExitNoVideo either way round. Start from kExitOk, which lets the
// other status through.
int combine_status(int so_far, int next) {
  for (int status : {kExitFailed, kExitUsage, kExitNoVideo, kExitNoSchedule, kExitNothingToCut}) {
    if (so_far == status || next == status) return status;
  }
  return kExitOk;
}

const char* outcome_word(TrimOutcome outcome) {
  switch (outcome) {
    case TrimOutcome::written: return "written";
    case TrimOutcome::nothing_to_cut: return "nothing-to-cut";
    case TrimOutcome::no_schedule: return "no-schedule";
    case TrimOutcome::no_segment: return "no-segment";
    case TrimOutcome::no_video: return "no-video";
    case TrimOutcome::failed: return "failed";
    case TrimOutcome::stopped: return "stopped";
  }
  return "failed";
}

std::string made_of_words(const TrimReport& r) {
  const WriteResult& w = r.written;
  if (w.output == r.input) return r.input + " trimmed in place to " + std::to_string(w.bytes) + " bytes";
  if (w.shared_bytes == 0) return {};
  return w.output + " shares " + std::to_string(w.shared_bytes) + " of its " + std::to_string(w.bytes) +
         " bytes with " + r.input;
}

const char* result_word(const Analysis& analysis) {
  switch (analysis.outcome) {
    case AnalysisOutcome::done: return "ok";
    case AnalysisOutcome::no_video: return "no-video";
    case AnalysisOutcome::failed: break;
  }
  return "failed";
}

// The run in analyse's words: a run that wrote nothing for a reason of the
// recording's (nothing to cut, no schedule) still analysed it.
const char* run_result_word(const TrimReport& r) {
  switch (r.outcome) {
    case TrimOutcome::written:
    case TrimOutcome::nothing_to_cut:
    // The outcome and this word can differ: when a demanded schedule is missing from a recording
    // without video, the outcome is "no-schedule" and the result "no-video".
    case TrimOutcome::no_schedule: return result_word(r.analysis);
    case TrimOutcome::no_video: return "no-video";
    case TrimOutcome::no_segment:
    case TrimOutcome::failed:
    case TrimOutcome::stopped: break;
  }
  return "failed";
}

double seconds_of(int64_t ms) { return static_cast<double>(ms) / 1000.0; }

nlohmann::json report_json(const TrimReport& r) {
  const bool written = r.outcome == TrimOutcome::written;
  const Analysis& a = r.analysis;
  // The schedule's start may lie past the scanned timeline: its time is the analysis's own.
  const int64_t starttime_ms =
      r.plan.startpos == 0 ? 0 : r.plan.startpos == a.startpos ? a.starttime_ms : time_at(a, r.plan.startpos);
  // The two outcomes below finish with an empty Fault, which has no code to give, so their words
  // are set by hand.
  nlohmann::json error = r.fault ? nlohmann::json(fault_code(r.fault.kind)) : nlohmann::json(nullptr);
  if (r.outcome == TrimOutcome::no_schedule) error = "no-schedule";
  if (r.outcome == TrimOutcome::no_segment) error = "no-segment";
  return {{"result", run_result_word(r)},
          {"input", r.input},
          {"output", written ? nlohmann::json(r.written.output) : nlohmann::json(nullptr)},
          {"startpos", r.plan.startpos},
          {"endpos", r.plan.endpos ? nlohmann::json(*r.plan.endpos) : nlohmann::json(nullptr)},
          {"pmtpos", r.plan.pmtpos ? nlohmann::json(*r.plan.pmtpos) : nlohmann::json(nullptr)},
          {"starttime", seconds_of(starttime_ms)},
          {"cut", cut_word(a.cut)},
          {"event", a.schedule ? nlohmann::json(a.schedule->name) : nlohmann::json(nullptr)},
          {"schedule_search", schedule_search_json(a)},
          {"bytes", written ? r.written.bytes : 0},
          {"shared_bytes", written ? r.written.shared_bytes : 0},
          {"segment", r.label},
          {"seconds", r.seconds},
          {"outcome", outcome_word(r.outcome)},
          {"error", error},
          {"message", r.message},
          {"breaks", r.breaks ? nlohmann::json(*r.breaks) : nlohmann::json(nullptr)},
          {"parts", r.parts}};
}

std::string json_text(const nlohmann::json& object, bool pretty) {
  // Paths and broadcast names may hold bytes that aren't valid UTF-8; the replace handler puts
  // U+FFFD in their place where dump would otherwise throw. An indent of -1 gives a single line.
  return object.dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}


void say_boxes(const TrimReport& r, bool quiet) {
  if (quiet) {
    // Quiet mode still tells of a failure in one line; a stop stays silent, as does success.
    if (r.outcome != TrimOutcome::written && r.outcome != TrimOutcome::stopped) {
      std::fprintf(stderr, "korvane-cli: %s\n", r.message.c_str());
    }
    return;
  }
  auto say = [&r](const std::string& text) { std::fprintf(stderr, "%s: %s\n", r.input.c_str(), one_line(text).c_str()); };
  // The window's notes of the scan (a lost sync byte, a stop), then what
  // failed in plain words.
  Analysis notes;
  // Copying just these two fields keeps the analysis's fault and outcome out of the boxes, since
  // failures are put in plain words below.
  notes.lost_sync = r.analysis.lost_sync;
  notes.stopped = r.analysis.stopped;
  const TextLookup lookup = terminal_lookup();
  for (const std::string& text : analysis_box_texts(notes, {}, lookup)) say(text);
  if (r.analysis.ok()) say(analysis_notice(r.analysis, lookup));
  // These outcomes carry no fault, so the test on r.fault below would pass them by.
  if (r.outcome == TrimOutcome::no_schedule || r.outcome == TrimOutcome::no_segment) {
    std::fprintf(stderr, "korvane-cli: %s\n", r.message.c_str());
  } else if (r.fault && r.fault.kind != FaultKind::stopped) {
    std::fprintf(stderr, "korvane-cli: %s\n", r.message.c_str());
  } else if (r.outcome == TrimOutcome::written) {
    say(look_up(lookup, "korvane::BoxTexts", kWriteNotice));
    // The text is empty when the clip shares no bytes and isn't the input itself, and then no line
    // is printed.
    if (const std::string made = made_of_words(r); !made.empty()) std::fprintf(stderr, "korvane-cli: %s\n", made.c_str());
  }
}

}  // namespace korvane::cli
