// `korvane-cli analyse`: the analysis of one recording, printed as a report
// or as one JSON object.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis/analyse.h"
#include "cli/commands.h"
#include "cli/signal_stop.h"
#include "cli/terminal.h"
#include "ts/trace.h"

namespace korvane::cli {
namespace {

struct AnalyseArgs {
  uint32_t scan_units = kDefaultScanUnits;
  bool json = false;
  bool trace = false;
  std::string file;
};

const char* result_word(const Analysis& analysis) {
  switch (analysis.outcome) {
    case AnalysisOutcome::done: return "ok";
    case AnalysisOutcome::no_video: return "no-video";
    case AnalysisOutcome::failed:
    case AnalysisOutcome::cannot_open: break;
  }
  return "failed";
}

nlohmann::json layout_json(const Analysis& analysis) {
  if (!analysis.layout) return nullptr;
  const TsInfo& info = *analysis.layout;
  return {{"packetsize", info.packetsize}, {"headerdummy", info.headerdummy}, {"taildummy", info.taildummy},
          {"dummylength", info.dummylength}, {"packetcount", info.packetcount}, {"filesize", info.filesize}};
}

// Every box text in the order a window shows them: the run's, then the closing notice.
std::vector<std::string> box_texts(const Analysis& analysis) {
  std::vector<std::string> texts = analysis.messages;
  if (!analysis.notice.empty()) texts.push_back(analysis.notice);
  return texts;
}

nlohmann::json report_json(const Analysis& a, const std::vector<std::string>& log) {
  nlohmann::json streams = nlohmann::json::array();
  for (const PidRow& row : a.streams) {
    streams.push_back(
        {{"stream_type", row.stream_type}, {"pid", row.pid}, {"description", row.description}, {"checked", row.checked}});
  }
  nlohmann::json video = nlohmann::json::array();
  for (const VideoRecord& r : a.videos) {
    video.push_back({{"pos", r.pos}, {"pid", r.pid}, {"horizontal", r.horizontal}, {"vertical", r.vertical}});
  }
  nlohmann::json audio = nlohmann::json::array();
  for (const AudioRecord& r : a.audios) audio.push_back({{"pos", r.pos}, {"pid", r.pid}, {"channel", r.channel}});
  nlohmann::json merge = nlohmann::json::array();
  for (const MergeRecord& r : a.merges) {
    merge.push_back({{"pos", r.pos}, {"stream", r.stream}, {"horizontal", r.horizontal}, {"vertical", r.vertical},
                     {"ch", r.ch}});
  }
  nlohmann::json segments = nlohmann::json::array();
  nlohmann::json segment_positions = nlohmann::json::array();
  for (const Segment& s : a.segments) {
    segments.push_back(s.caption);
    segment_positions.push_back(s.pos);
  }
  return {{"result", result_word(a)},
          {"message", a.message},
          {"stopped", a.stopped},
          {"layout", layout_json(a)},
          {"streams", streams},
          {"video", video},
          {"audio", audio},
          {"merge", merge},
          {"segments", segments},
          {"segment_positions", segment_positions},
          {"pmtpos", a.pmtpos ? nlohmann::json(*a.pmtpos) : nlohmann::json(nullptr)},
          {"startpos", a.startpos},
          {"messages", box_texts(a)},
          {"log", log}};
}

void print_report(std::FILE* out, const Analysis& a, const std::string& path) {
  std::fprintf(out, "TS properties\n");
  for (const auto& [name, value] : a.properties) std::fprintf(out, "  %-12s %s\n", name.c_str(), value.c_str());

  std::fprintf(out, "\nStreams (PMT STREAM ID, PMT ELEMENTARY ID, Stream)\n");
  for (const PidRow& row : a.streams) {
    std::fprintf(out, "  [%c] %s %s %s\n", row.checked ? 'x' : ' ', row.stream_type.c_str(), row.pid.c_str(),
                 row.description.c_str());
  }

  std::fprintf(out, "\nVideo (No, pos, pid, horizontal, vertical)\n");
  for (size_t i = 0; i < a.videos.size(); ++i) {
    const VideoRecord& r = a.videos[i];
    std::fprintf(out, "  %zu 0x%" PRIX64 " %u %d %d\n", i, r.pos, r.pid, r.horizontal, r.vertical);
  }
  std::fprintf(out, "\nAudio (no, pos, pid, channel)\n");
  for (size_t i = 0; i < a.audios.size(); ++i) {
    const AudioRecord& r = a.audios[i];
    std::fprintf(out, "  %zu 0x%" PRIX64 " %u %d\n", i, r.pos, r.pid, r.channel);
  }
  std::fprintf(out, "\nMerge (No, pos, stream, horizontal, vertical, ch)\n");
  for (size_t i = 0; i < a.merges.size(); ++i) {
    const MergeRecord& r = a.merges[i];
    std::fprintf(out, "  %zu 0x%" PRIX64 " %d %d %d %d\n", i, r.pos, r.stream, r.horizontal, r.vertical, r.ch);
  }
  std::fprintf(out, "\nSegments (the last one is written)\n");
  for (size_t i = 0; i < a.segments.size(); ++i) {
    std::fprintf(out, "  %s%s\n", a.segments[i].caption.c_str(), i + 1 == a.segments.size() ? "  <- written" : "");
  }

  std::fprintf(out, "\n");
  for (const std::string& line : mmresult_lines(plan_of(a, path))) std::fprintf(out, "%s\n", line.c_str());
}

int run_analyse(const AnalyseArgs& args) {
  set_trace_sink(args.trace ? stderr : nullptr);
  const SignalStop signals;

  TerminalListener listener(false);
  const Analysis analysis = analyse_clip(args.file, args.scan_units, listener, signals.token());
  if (analysis.outcome == AnalysisOutcome::cannot_open) {
    std::fprintf(stderr, "korvane-cli: cannot open %s: %s\n", args.file.c_str(), analysis.message.c_str());
  }
  for (const std::string& text : box_texts(analysis)) std::fprintf(stderr, "%s\n", one_line(text).c_str());

  if (args.json) {
    // Replace rather than throw should a text ever hold bytes that are not UTF-8.
    const std::string text =
        report_json(analysis, listener.stages()).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(stdout, "%s\n", text.c_str());
  } else {
    print_report(stdout, analysis, args.file);
  }
  std::fflush(stdout);

  if (signals.signal() != 0) return signal_exit_status(signals.signal());
  return exit_status(analysis);
}

}  // namespace

int exit_status(const Analysis& analysis) {
  switch (analysis.outcome) {
    case AnalysisOutcome::done: return kExitOk;
    case AnalysisOutcome::no_video: return kExitNoVideo;
    case AnalysisOutcome::failed:
    case AnalysisOutcome::cannot_open: break;
  }
  return kExitFailed;
}

void add_analyse_command(CLI::App& app, int& status) {
  auto args = std::make_shared<AnalyseArgs>();
  CLI::App* command = app.add_subcommand("analyse", "Find where the programme of a recording begins");
  command->add_option("--scan-units", args->scan_units, "Scan length in units of 1024 packets (0 to 10240)")
      ->check(CLI::Range(0u, kMaxScanUnits));
  command->add_flag("--json", args->json, "Print one JSON object instead of the report");
  command->add_flag("--trace", args->trace, "Write diagnostic trace lines to standard error");
  command->add_option("FILE", args->file, "The recording (.ts)")->required();
  command->callback([args, &status] { status = run_analyse(*args); });
}

}  // namespace korvane::cli
