// `korvane-cli analyse`: the analyse command of the window on one recording,
// its results printed as a report or as one JSON object.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis/analyse.h"
#include "analysis/clip_plan.h"
#include "cli/cli_reporter.h"
#include "cli/commands.h"
#include "ts/trace.h"

namespace korvane::cli {
namespace {

struct AnalyseArgs {
  uint32_t scan_units = kDefaultScanUnits;
  bool json = false;
  bool trace = false;
  std::string file;
};

const char* result_word(const AnalyseResult& result) {
  if (result.result == 0) return "ok";
  return result.no_video ? "no-video" : "failed";
}

nlohmann::json layout_json(const CliReporter& ui) {
  if (!ui.layout_info) return nullptr;
  const TsInfo& info = *ui.layout_info;
  return {{"packetsize", info.packetsize}, {"headerdummy", info.headerdummy}, {"taildummy", info.taildummy},
          {"dummylength", info.dummylength}, {"packetcount", info.packetcount}, {"filesize", info.filesize}};
}

nlohmann::json report_json(const AnalyseResult& result, const ClipPlan& plan, const CliReporter& ui) {
  nlohmann::json streams = nlohmann::json::array();
  for (const PidRow& row : ui.pids) {
    streams.push_back(
        {{"stream_type", row.stream_type}, {"pid", row.pid}, {"description", row.description}, {"checked", row.checked}});
  }
  nlohmann::json video = nlohmann::json::array();
  for (const VideoRecord& r : ui.videos) {
    video.push_back({{"pos", r.pos}, {"pid", r.pid}, {"horizontal", r.horizontal}, {"vertical", r.vertical}});
  }
  nlohmann::json audio = nlohmann::json::array();
  for (const AudioRecord& r : ui.audios) audio.push_back({{"pos", r.pos}, {"pid", r.pid}, {"channel", r.channel}});
  nlohmann::json merge = nlohmann::json::array();
  for (const MergeRecord& r : ui.merges) {
    merge.push_back({{"pos", r.pos}, {"stream", r.stream}, {"horizontal", r.horizontal}, {"vertical", r.vertical},
                     {"ch", r.ch}});
  }
  return {{"result", result_word(result)},
          {"layout", layout_json(ui)},
          {"streams", streams},
          {"video", video},
          {"audio", audio},
          {"merge", merge},
          {"segments", ui.segments},
          {"pmtpos", plan.pmtpos},
          {"startpos", plan.startpos},
          {"messages", ui.messages},
          {"log", ui.logs}};
}

void print_report(std::FILE* out, const ClipPlan& plan, const CliReporter& ui) {
  std::fprintf(out, "TS properties\n");
  for (const auto& [name, value] : ui.properties) std::fprintf(out, "  %-12s %s\n", name.c_str(), value.c_str());

  std::fprintf(out, "\nStreams (PMT STREAM ID, PMT ELEMENTARY ID, Stream)\n");
  for (const PidRow& row : ui.pids) {
    std::fprintf(out, "  [%c] %s %s %s\n", row.checked ? 'x' : ' ', row.stream_type.c_str(), row.pid.c_str(),
                 row.description.c_str());
  }

  std::fprintf(out, "\nVideo (No, pos, pid, horizontal, vertical)\n");
  for (size_t i = 0; i < ui.videos.size(); ++i) {
    const VideoRecord& r = ui.videos[i];
    std::fprintf(out, "  %zu 0x%X %u %d %d\n", i, r.pos, r.pid, r.horizontal, r.vertical);
  }
  std::fprintf(out, "\nAudio (no, pos, pid, channel)\n");
  for (size_t i = 0; i < ui.audios.size(); ++i) {
    const AudioRecord& r = ui.audios[i];
    std::fprintf(out, "  %zu 0x%X %u %d\n", i, r.pos, r.pid, r.channel);
  }
  std::fprintf(out, "\nMerge (No, pos, stream, horizontal, vertical, ch)\n");
  for (size_t i = 0; i < ui.merges.size(); ++i) {
    const MergeRecord& r = ui.merges[i];
    std::fprintf(out, "  %zu 0x%X %d %d %d %d\n", i, r.pos, r.stream, r.horizontal, r.vertical, r.ch);
  }
  std::fprintf(out, "\nSegments (the last one is written)\n");
  for (size_t i = 0; i < ui.segments.size(); ++i) {
    std::fprintf(out, "  %s%s\n", ui.segments[i].c_str(), i + 1 == ui.segments.size() ? "  <- written" : "");
  }

  std::fprintf(out, "\n");
  for (const std::string& line : mmresult_lines(plan)) std::fprintf(out, "%s\n", line.c_str());
}

int run_analyse(const AnalyseArgs& args) {
  set_trace_sink(args.trace ? stderr : nullptr);
  install_stop_on_interrupt();

  ClipPlan plan;
  plan.path = args.file;
  CliReporter ui(stderr);
  const AnalyseResult result = analyse_clip(plan, args.scan_units, ui);
  if (result.open_failed) std::fprintf(stderr, "korvane-cli: cannot open %s\n", args.file.c_str());

  if (args.json) {
    // Replace rather than throw should a description ever hold bytes that are not UTF-8.
    const std::string text = report_json(result, plan, ui).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(stdout, "%s\n", text.c_str());
  } else {
    print_report(stdout, plan, ui);
  }
  std::fflush(stdout);

  if (result.result == 0) return kExitOk;
  return result.no_video ? kExitNoVideo : kExitFailed;
}

}  // namespace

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
