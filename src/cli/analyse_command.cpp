// `korvane-cli analyse`: the analysis of one recording, printed as a report
// or as one JSON object.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis/analyse.h"
#include "analysis/clock_text.h"
#include "cli/break_report.h"
#include "cli/commands.h"
#include "cli/fault_words.h"
#include "cli/report_text.h"
#include "cli/schedule_cut.h"
#include "cli/terminal.h"
#include "cli/trim.h"
#include "cli/watch/signal_stop.h"
#include "texts/box_texts.h"
#include "texts/english_catalogue.h"
#include "texts/stream_texts.h"
#include "ts/trace.h"

namespace korvane::cli {
namespace {

// The parsed command line. The options registered in add_analyse_command write straight into these
// fields, so the object has to outlive the parsing.
struct AnalyseArgs {
  AnalyseOptions options;
  std::string chapters;  // the FFmpeg metadata file to write; "" for none
  bool breaks = false;   // find the commercial breaks
  std::string edl;       // the breaks as an EDL file; "" for none
  bool json = false;
  bool pretty = false;
  bool quiet = false;
  bool verbose = false;
  bool trace = false;
  std::string file;
};

// An analysis without a layout gives JSON null, so the key stays in the report and readers can
// tell "unknown" from zeros.
nlohmann::json layout_json(const Analysis& analysis) {
  if (!analysis.layout) return nullptr;
  const TsInfo& info = *analysis.layout;
  return {{"packetsize", info.packetsize}, {"headerdummy", info.headerdummy}, {"taildummy", info.taildummy},
          {"dummylength", info.dummylength}, {"packetcount", info.packetcount}, {"filesize", info.filesize}};
}

// Every box text in the order a window shows them: the run's, then the closing notice.
std::vector<std::string> box_texts(const Analysis& analysis, const std::string& path) {
  std::vector<std::string> texts = analysis_box_texts(analysis, path);
  if (std::string notice = analysis_notice(analysis); !notice.empty()) texts.push_back(std::move(notice));
  return texts;
}

// Builds the whole report as one object. Values that may be absent are written as null and their
// keys stay, so the set of keys here doesn't depend on how the analysis ended.
nlohmann::json report_json(const Analysis& a, const std::string& path, const std::vector<std::string>& log) {
  nlohmann::json streams = nlohmann::json::array();
  for (const StreamRow& row : a.streams) {
    streams.push_back({{"stream_type", row.stream_type},
                       {"pid", row.pid},
                       {"description", stream_columns(row)[2]},
                       {"checked", row.checked}});
  }
  nlohmann::json services = nlohmann::json::array();
  for (const Service& s : a.services) {
    services.push_back({{"program_number", s.program_number},
                        {"pmt_pid", s.pmt_pid},
                        {"has_video", s.has_video},
                        {"chosen", s.chosen}});
  }
  nlohmann::json video = nlohmann::json::array();
  for (const VideoRecord& r : a.videos) {
    video.push_back({{"pos", r.pos},
                     {"pid", r.pid},
                     {"horizontal", r.horizontal},
                     {"vertical", r.vertical},
                     {"time", seconds_of(r.time_ms)}});
  }
  nlohmann::json audio = nlohmann::json::array();
  for (const AudioRecord& r : a.audios) audio.push_back({{"pos", r.pos}, {"pid", r.pid}, {"channel", r.channel}});
  nlohmann::json merge = nlohmann::json::array();
  for (const MergeRecord& r : a.merges) {
    merge.push_back({{"pos", r.pos}, {"stream", r.stream}, {"horizontal", r.horizontal}, {"vertical", r.vertical},
                     {"ch", r.ch}});
  }
  // Three parallel arrays: entry i of each describes the same segment, so they must be filled
  // together in one loop.
  nlohmann::json segments = nlohmann::json::array();
  nlohmann::json segment_positions = nlohmann::json::array();
  nlohmann::json segment_times = nlohmann::json::array();
  const std::optional<size_t> cut = cut_segment(a);
  for (const Segment& s : a.segments) {
    segments.push_back(s.caption);
    segment_positions.push_back(s.pos);
    segment_times.push_back({{"start", seconds_of(s.start_ms)}, {"end", seconds_of(s.end_ms)}});
  }
  // Both arms of each conditional are wrapped in nlohmann::json because they need a common type; a
  // bare number and nullptr would not compile.
  return {{"result", result_word(a)},
          {"message", fault_words(a.fault, path)},
          {"error", a.fault ? nlohmann::json(fault_code(a.fault.kind)) : nlohmann::json(nullptr)},
          {"stopped", a.stopped},
          {"layout", layout_json(a)},
          {"service", a.service ? nlohmann::json(*a.service) : nlohmann::json(nullptr)},
          {"services", services},
          {"streams", streams},
          {"video", video},
          {"audio", audio},
          {"merge", merge},
          {"segments", segments},
          {"segment_positions", segment_positions},
          {"segment_times", segment_times},
          {"cut_segment", cut ? nlohmann::json(*cut + 1) : nlohmann::json(nullptr)},
          {"starttime", seconds_of(a.starttime_ms)},
          {"pmtpos", a.pmtpos ? nlohmann::json(*a.pmtpos) : nlohmann::json(nullptr)},
          {"startpos", a.startpos},
          {"cut", cut_word(a.cut)},
          {"endpos", a.endpos ? nlohmann::json(*a.endpos) : nlohmann::json(nullptr)},
          {"schedule", schedule_json(a)},
          {"schedule_search", schedule_outcome_word(a.schedule_outcome)},
          {"schedule_bytes", a.schedule_bytes},
          {"scanned", a.scanned},
          {"messages", box_texts(a, path)},
          {"log", log}};
}

// The segments as chapters of an FFmpeg metadata file.
std::string chapters_text(const Analysis& a, const BreakReport* breaks) {
  // Puts a backslash before the characters that have a meaning in the metadata format, so that a
  // title "a=b" is written "a\=b" and a line break inside a title doesn't end the entry.
  auto escaped = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
      out += c;
    }
    return out;
  };
  std::string text = ";FFMETADATA1\n";
  // The time base of 1/1000 makes one unit a millisecond, so the segment times go in unconverted.
  for (const Segment& s : a.segments) {
    text += "\n[CHAPTER]\nTIMEBASE=1/1000\n";
    text += "START=" + std::to_string(s.start_ms) + "\n";
    text += "END=" + std::to_string(s.end_ms) + "\n";
    text += "title=" + escaped(s.caption) + "\n";
  }
  // The programme the schedule names, from its start to its end, which
  // never lies past the recording's last picture; a point at its start when
  // the end is not known.
  if (a.schedule) {
    // A known end time is taken as it is. Otherwise the end comes from the duration, capped at the
    // last time: start 60000 and 5400 s give 5460000, or 5000000 if the recording's last time is
    // that. The duration is widened to 64 bits before it is multiplied.
    const Schedule& s = *a.schedule;
    const int64_t start = a.schedule_starttime_ms.value_or(0);
    int64_t end = start;
    if (a.schedule_endtime_ms) {
      end = *a.schedule_endtime_ms;
    } else if (s.duration_s) {
      end = std::min(start + int64_t{*s.duration_s} * 1000, a.schedule_lasttime_ms);
    }
    text += "\n[CHAPTER]\nTIMEBASE=1/1000\n";
    text += "START=" + std::to_string(start) + "\n";
    // The cap can fall before the start; the larger value then keeps the chapter from ending
    // before it begins.
    text += "END=" + std::to_string(std::max(start, end)) + "\n";
    text += "title=" + escaped(s.name.empty() ? std::string("programme") : s.name) + "\n";
  }
  if (breaks != nullptr) text += break_chapters(*breaks, a);
  return text;
}

// Replaces the file's former content. fclose stands first in the last test so that the file is
// closed even after a short write, and its own failure counts too, since buffered bytes may only
// reach the disk there.
bool write_text(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}

// Runs the analysis, then the break search, then prints, and writes the files last. Each early
// return below decides the exit status and also skips the files that come after it.
int run_analyse(const AnalyseArgs& args) {
  set_trace_sink(args.trace ? stderr : nullptr);
  // Has to live until the function returns: its token stops both the analysis and the break
  // search, and the signal number is asked for again before the files are written.
  const SignalStop signals;

  TerminalListener listener(false);
  const Analysis analysis = analyse_clip(args.file, args.options, listener, signals.token());
  // The window's notes of the scan and its closing box, as they were; what
  // failed, in plain words.
  if (!args.quiet) {
    // A fresh Analysis with just these two fields set limits the texts to the notes of the scan.
    // The fault is left out here because it is printed separately below, even with --quiet.
    Analysis notes;
    notes.lost_sync = analysis.lost_sync;
    notes.stopped = analysis.stopped;
    for (const std::string& text : analysis_box_texts(notes, {}, terminal_lookup())) std::fprintf(stderr, "%s\n", one_line(text).c_str());
  }
  if (analysis.fault) std::fprintf(stderr, "korvane-cli: %s\n", fault_words(analysis.fault, args.file).c_str());
  if (const std::string notice = analysis_notice(analysis, terminal_lookup()); !notice.empty() && !args.quiet) {
    std::fprintf(stderr, "%s\n", one_line(notice).c_str());
  }

  BreakReport breaks;
  // Breaks are searched only in an analysis that succeeded and was not interrupted. Asking for an
  // EDL file is enough to start the search.
  const bool want_breaks = (args.breaks || !args.edl.empty()) && analysis.ok() && signals.signal() == 0;
  if (want_breaks) {
    breaks = find_recording_breaks(analysis, plan_of(analysis, args.file), signals.token());
    // A search that was stopped is not reported as an error here; only a real failure prints its
    // reason.
    if (!breaks.ok && !breaks.stopped) std::fprintf(stderr, "korvane-cli: breaks: %s\n", breaks.error.c_str());
  }

  // JSON is printed even with --quiet. Notes and errors go to standard error, so standard output
  // holds just the one object.
  if (args.json) {
    nlohmann::json report = report_json(analysis, args.file, listener.stages());
    // The key is absent when no breaks were wanted and null when the search failed or was stopped.
    if (want_breaks) report["breaks"] = breaks.ok ? breaks_json(breaks, analysis) : nlohmann::json(nullptr);
    std::fprintf(stdout, "%s\n", json_text(report, args.pretty).c_str());
  } else if (!args.quiet) {
    print_report(stdout, analysis, args.file, ReportChoice{args.options, args.verbose});
    if (want_breaks) print_breaks(stdout, breaks, analysis);
  }
  std::fflush(stdout);

  // An interrupted run ends here with the signal's status, before either file is written.
  if (signals.signal() != 0) return signal_exit_status(signals.signal());
  // A failed break search also holds back the chapters file, which would otherwise lack the breaks
  // that were asked for.
  if (want_breaks && !breaks.ok) return kExitFailed;
  // Past the two returns above, an EDL file wanted from a successful analysis has a finished break
  // search behind it. After an analysis that did not succeed, both files are skipped and the
  // status below tells why.
  if (!args.edl.empty() && analysis.ok() && !write_text(args.edl, edl_text(breaks))) {
    std::fprintf(stderr, "korvane-cli: cannot write %s: %s\n", args.edl.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  if (!args.chapters.empty() && analysis.ok() &&
      !write_text(args.chapters, chapters_text(analysis, want_breaks ? &breaks : nullptr))) {
    std::fprintf(stderr, "korvane-cli: cannot write %s: %s\n", args.chapters.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  // A missing schedule takes precedence over the no-video status, but a failed analysis keeps its
  // own. The files have been written by now, so this status doesn't mean that they are missing.
  if (lacks_schedule(analysis, args.options) && analysis.outcome != AnalysisOutcome::failed) {
    std::fprintf(stderr, "korvane-cli: %s\n", no_schedule_words(analysis, args.file).c_str());
    return kExitNoSchedule;
  }
  return analysis_exit_status(analysis);
}

}  // namespace

// The switch has no default, so compilers can warn about an outcome without a case; at run time
// such a value counts as failed.
int analysis_exit_status(const Analysis& analysis) {
  switch (analysis.outcome) {
    case AnalysisOutcome::done: return kExitOk;
    case AnalysisOutcome::no_video: return kExitNoVideo;
    case AnalysisOutcome::failed: break;
  }
  return kExitFailed;
}

// The callback holds a copy of the shared pointer, which keeps the arguments alive after this
// function returns, when the command line is parsed. `status` is held by reference, so the
// caller's variable must last as long.
void add_analyse_command(CLI::App& app, int& status) {
  auto args = std::make_shared<AnalyseArgs>();
  CLI::App* command = app.add_subcommand("analyse", "Find where the programme of a recording begins");
  add_scan_options(command, args->options);
  add_cut_options(command, args->options);
  command->add_option("--chapters", args->chapters,
                      "Write the segments, and the scheduled programme when there is one, as chapters to this "
                      "FFmpeg metadata file");
  command->add_flag("--breaks", args->breaks,
                    "Find the commercial breaks of the clip from its main audio (chains of silences 15 s apart); "
                    "with --chapters each break and programme part is a chapter");
  command->add_option("--edl", args->edl,
                      "Write the breaks to this EDL file: one 'start end 3' line each, seconds from the clip's "
                      "first picture (implies --breaks)");
  command->add_flag("--json", args->json, "Print one JSON object on one line instead of the report");
  command->add_flag("--pretty", args->pretty, "Indent the JSON object (implies --json)");
  command->add_flag("-v,--verbose", args->verbose, "List every video, audio and merged record in the report");
  command->add_flag("-q,--quiet", args->quiet, "Print nothing but errors (and the JSON when asked for)");
  command->add_flag("--trace", args->trace, "Write diagnostic trace lines to standard error");
  command->add_option("FILE", args->file, "The recording (.ts)")->required();
  command->footer(kExitStatusHelp);
  command->callback([args, &status] {
    // Done here because the flags have their final values only once parsing is over; run_analyse
    // then needs to test json alone.
    args->json = args->json || args->pretty;
    status = run_analyse(*args);
  });
}

}  // namespace korvane::cli
