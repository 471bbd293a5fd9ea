// `korvane-cli preview`: the last picture before the cut and the first at or
// after it, as before.png and after.png; the same around the schedule's end.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/fault_words.h"
#include "cli/preview_module.h"
#include "cli/schedule_cut.h"
#include "cli/terminal.h"
#include "cli/trim.h"
#include "cli/watch/signal_stop.h"
#include "ts/trace.h"

namespace korvane::cli {
namespace {

// Filled by the parser and read by run_preview. An empty segment keeps the cut that the analysis
// chose.
struct PreviewArgs {
  AnalyseOptions options;
  std::optional<int> segment;
  std::string out_folder = ".";
  std::string file;
};

// The video stream the cut lies on: the one whose record starts the clip.
uint16_t cut_pid(const Analysis& a, uint64_t startpos) {
  // Only an exact match of positions counts. A cut where no video record starts, as can happen at
  // the schedule's end, falls back to the stream the analysis takes its times from.
  for (const VideoRecord& video : a.videos) {
    if (video.pos == startpos) return static_cast<uint16_t>(video.pid);
  }
  return static_cast<uint16_t>(a.time_pid);
}

int run_preview(const PreviewArgs& args) {
  set_trace_sink(nullptr);
  // The module is loaded before the analysis, so that a missing one is reported without first
  // reading through the recording.
  const LoadedPreview loaded = load_preview();
  if (loaded.calls == nullptr) {
    std::fprintf(stderr, "korvane-cli: cannot load the preview: %s\n", loaded.error.c_str());
    return kExitFailed;
  }
  // Standard error carries korvane's own sentence for a recording it cannot show.
  loaded.calls->quiet_library_log();
  const SignalStop signals;
  TerminalListener listener(false);
  const Analysis a = analyse_clip(args.file, args.options, listener, signals.token());
  // Tested before the analysis result, so that a run ended by a signal gives the signal's status
  // and not that of an unfinished analysis.
  if (signals.signal() != 0) return signal_exit_status(signals.signal());
  // A missing schedule has its own exit status, so it is tested before the general failure; an
  // analysis that failed outright is left to report its fault below.
  if (a.outcome != AnalysisOutcome::failed && lacks_schedule(a, args.options)) {
    std::fprintf(stderr, "korvane-cli: %s\n", no_schedule_words(a, args.file).c_str());
    return kExitNoSchedule;
  }
  if (!a.ok()) {
    std::fprintf(stderr, "korvane-cli: %s\n", fault_words(a.fault, args.file).c_str());
    return analysis_exit_status(a);
  }
  ClipPlan plan = plan_of(a, args.file);
  if (args.segment) {
    // Counts from 1, or from -1 at the last: with three segments, -1 means index 2, while 4 gives
    // no index and ends as a usage error.
    const std::optional<size_t> index = segment_index(*args.segment, a.segments.size());
    if (!index) {
      std::fprintf(stderr, "%s: no segment %d (the recording has %zu)\n", args.file.c_str(), *args.segment,
                   a.segments.size());
      return kExitUsage;
    }
    // Replaces the whole plan, including its end, so whether end pictures are made depends on the
    // segment's plan.
    plan = plan_of_segment(a, args.file, *index);
  }

  std::string folder = args.out_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // The start's two pictures, then the end's when the schedule ends the clip.
  std::vector<std::pair<uint64_t, std::string>> cuts = {{plan.startpos, ""}};
  // The prefix goes before the file name, giving end-before.png and end-after.png, so the end's
  // pictures do not overwrite the start's.
  if (plan.endpos) cuts.emplace_back(*plan.endpos, "end-");
  for (const auto& [pos, prefix] : cuts) {
    const preview::CutFrames frames = loaded.calls->frames_at_cut(args.file, pos, cut_pid(a, pos), signals.token());
    // A stop can also leave the frames not ok, so the signal is looked at first.
    if (signals.signal() != 0) return signal_exit_status(signals.signal());
    if (!frames.ok) {
      std::fprintf(stderr, "%s: %s\n", args.file.c_str(), frames.message.c_str());
      return kExitFailed;
    }
    // The list holds pointers, so the pictures are not copied; frames lives until the end of this
    // round.
    for (const auto& [name, picture] :
         {std::pair{"before.png", &frames.before}, std::pair{"after.png", &frames.after}}) {
      if (picture->width == 0) continue;  // nothing before a cut at the start
      const std::string path = folder + prefix + name;
      // An empty error text means the picture was written.
      if (const std::string error = loaded.calls->write_png(*picture, path); !error.empty()) {
        std::fprintf(stderr, "korvane-cli: %s: %s\n", path.c_str(), error.c_str());
        return kExitFailed;
      }
      std::printf("%s %dx%d\n", path.c_str(), picture->width, picture->height);
    }
  }
  return kExitOk;
}

}  // namespace

void add_preview_command(CLI::App& app, int& status) {
  // The options bind to members of args and the callback runs after this function has returned.
  // The shared pointer held by the callback keeps args alive until then; status is held by
  // reference and must outlive the parsing.
  auto args = std::make_shared<PreviewArgs>();
  CLI::App* command = app.add_subcommand("preview", "Write the pictures either side of the cut as before.png and after.png (and of the "
                                         "schedule's end as end-before.png and end-after.png)");
  add_scan_options(command, args->options);
  add_cut_options(command, args->options);
  command->add_option("--segment", args->segment,
                      "Show the cut at this segment's start (1 is the first, -1 the last); one the recording lacks "
                      "is a usage error (status 2)")
      ->check(segment_number());
  command->add_option("--out", args->out_folder, "Folder for the two pictures (default: the working folder)")
      ->check(CLI::ExistingDirectory);
  command->add_option("FILE", args->file, "The recording (.ts)")->required();
  command->footer(kExitStatusHelp);
  command->callback([args, &status] { status = run_preview(*args); });
}

}  // namespace korvane::cli
