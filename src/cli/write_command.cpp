// `korvane-cli write`: the analysis and then the writer on its plan, for each
// recording in turn, as the two window commands would run them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analyse.h"
#include "cli/commands.h"
#include "cli/signal_stop.h"
#include "cli/terminal.h"
#include "ts/trace.h"
#include "writer/clip_name.h"
#include "writer/write_clip.h"

namespace korvane::cli {
namespace {

struct WriteArgs {
  uint32_t scan_units = kDefaultScanUnits;
  std::string out_folder;  // empty: each input's own folder
  bool with_pat_pmt = false;
  bool trace = false;
  std::vector<std::string> files;
};

// Analyses one recording and writes its clip; prints the clip's path.
int write_one(const std::string& file, const WriteArgs& args, const SignalStop& signals) {
  TerminalListener listener(true);
  auto say = [&](std::string_view text) {
    listener.clear_bar();
    std::fprintf(stderr, "%s: %s\n", file.c_str(), one_line(text).c_str());
    std::fflush(stderr);
  };
  const Analysis analysis = analyse_clip(file, args.scan_units, listener, signals.token());
  if (analysis.outcome == AnalysisOutcome::cannot_open) {
    std::fprintf(stderr, "korvane-cli: cannot open %s: %s\n", file.c_str(), analysis.message.c_str());
  }
  for (const std::string& text : analysis.messages) say(text);
  if (!analysis.notice.empty()) say(analysis.notice);
  if (signals.signal() != 0) return signal_exit_status(signals.signal());
  if (!analysis.ok()) return exit_status(analysis);

  WriteOptions options;
  // The output folder a dropped file sets: the input's own.
  options.out_folder = args.out_folder.empty() ? folder_of(file) : args.out_folder;
  options.segment_caption = analysis.segments.empty() ? std::string() : analysis.segments.back().caption;
  options.no_head = !args.with_pat_pmt;
  const WriteResult written = write_clip(plan_of(analysis, file), options, listener, signals.token());
  listener.clear_bar();
  if (!written.message.empty()) say(written.message);
  if (!written.notice.empty()) say(written.notice);
  if (signals.signal() != 0) return signal_exit_status(signals.signal());
  if (!written.ok()) return kExitFailed;
  std::printf("%s\n", written.output.c_str());
  std::fflush(stdout);
  return kExitOk;
}

int run_write(const WriteArgs& args) {
  // Standard output carries the clips' paths alone; trace lines go to
  // standard error when asked for.
  set_trace_sink(args.trace ? stderr : nullptr);
  const SignalStop signals;
  int worst = kExitOk;
  for (const std::string& file : args.files) {
    worst = std::max(worst, write_one(file, args, signals));
    if (signals.signal() != 0) return signal_exit_status(signals.signal());
  }
  return worst;
}

}  // namespace

void add_write_command(CLI::App& app, int& status) {
  auto args = std::make_shared<WriteArgs>();
  CLI::App* write = app.add_subcommand("write", "Analyse each recording and write its trimmed clip");
  write->add_option("--scan-units", args->scan_units, "Scan length in units of 1024 packets")
      ->check(CLI::Range(0u, kMaxScanUnits))
      ->capture_default_str();
  write->add_option("--out", args->out_folder, "Output folder (default: each recording's own folder)")
      ->check(CLI::ExistingDirectory);
  write->add_flag("--with-pat-pmt", args->with_pat_pmt, "Put the PAT and the chosen PMT packet ahead of the clip");
  write->add_flag("--trace", args->trace, "Write diagnostic trace lines to standard error");
  write->add_option("FILE", args->files, "Recordings (.ts)")->required();
  write->callback([args, &status] { status = run_write(*args); });
}

}  // namespace korvane::cli
