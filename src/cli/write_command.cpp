// `korvane-cli write`: the analysis and then the writer on its plan, for each
// recording in turn, as the two window commands would run them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/break_write.h"
#include "cli/commands.h"
#include "cli/terminal.h"
#include "cli/trim.h"
#include "cli/watch/signal_stop.h"
#include "ts/trace.h"

namespace korvane::cli {
namespace {

// The option values of one `write` call. CLI11 stores into these members while it parses, and
// run_write reads them afterwards; files keeps the order in which the recordings are handled.
struct WriteArgs {
  TrimSettings settings;
  bool json = false;
  bool pretty = false;
  bool quiet = false;
  bool trace = false;
  std::vector<std::string> files;
};

// Handles the recordings one after another and returns the exit status for them all. A recording
// that fails does not stop the loop: its status is folded in and the next one is taken; only a
// signal ends the run early.
int run_write(const WriteArgs& args) {
  // Standard output carries the clips' paths, the JSON objects or the clip
  // itself alone; trace lines go to standard error when asked for.
  set_trace_sink(args.trace ? stderr : nullptr);
  // One object serves the whole loop, so the token handed to each trim_recording call and the test
  // at the end of each round refer to the same signal state.
  const SignalStop signals;
  int status = kExitOk;
  for (const std::string& file : args.files) {
    TerminalListener listener(!args.json && !args.quiet);
    const TrimReport report = trim_recording(file, args.settings, listener, signals.token());
    say_boxes(report, args.quiet);
    if (args.json) {
      // JSON is printed whatever the outcome, so a failed recording still gets its object; the
      // branches below print a path only for a clip that was written.
      std::printf("%s\n", json_text(report_json(report), args.pretty).c_str());
    } else if (report.outcome == TrimOutcome::written && !args.quiet && !report.parts.empty()) {
      // A clip split into parts lists each part's path on a line of its own, in place of the
      // single output path.
      for (const std::string& part : report.parts) std::printf("%s\n", part.c_str());
    } else if (report.outcome == TrimOutcome::written && !args.quiet && args.settings.output != "-") {
      // With `-o -` the clip itself went to standard output, so a path printed here would end up
      // inside its bytes.
      std::printf("%s\n", report.written.output.c_str());
    }
    // Standard output is block buffered when it is a pipe or a file; flushing each round lets a
    // reader see a recording's line as soon as it is done.
    std::fflush(stdout);
    // Tested after the report is out, so the interrupted recording is still told of. The signal's
    // status replaces whatever the earlier recordings had combined to.
    if (signals.signal() != 0) return signal_exit_status(signals.signal());
    status = combine_status(status, exit_status(report));
  }
  return status;
}

}  // namespace

void add_write_command(CLI::App& app, int& status) {
  // The options bind to members of this object and the callback runs after this function has
  // returned; the callback's copy of the pointer keeps the object alive until then.
  auto args = std::make_shared<WriteArgs>();
  TrimSettings& s = args->settings;
  CLI::App* write = app.add_subcommand("write", "Analyse each recording and write its trimmed clip");
  add_scan_options(write, s.analyse);
  add_cut_options(write, s.analyse);
  auto* out = write->add_option("--out", s.out_folder, "Output folder (default: each recording's own folder)")
                  ->check(CLI::ExistingDirectory);
  auto* output = write->add_option("-o,--output", s.output,
                                   "The clip's exact path (one recording only); - for standard output, which must "
                                   "not be a terminal");
  auto* name = write->add_option("--name", s.name_template, kNameHelp);
  // -o gives the whole path, which leaves nothing for a folder or a name template to decide.
  output->excludes(out)->excludes(name);
  write->add_option("--segment", s.segment,
                    "Write this segment (1 is the first, -1 the last) instead of the one the rule picks; one the "
                    "recording lacks is a usage error (status 2)")
      ->check(segment_number());
  auto* with_head = write->add_flag("--with-pat-pmt", s.with_pat_pmt, "Put the PAT and the chosen PMT packet ahead of the clip");
  // Must come before the exclusions by name further down, since CLI11 looks up "--drop-breaks" and
  // "--split-breaks" among the options already added.
  add_break_write_options(write, s);
  auto* in_place = add_clip_way_options(write, s.way);
  in_place->excludes(out)->excludes(output)->excludes(name)->excludes(with_head);
  // The recording itself cannot lose its breaks: their parts are new files.
  in_place->excludes("--drop-breaks")->excludes("--split-breaks");
  write->add_flag("--json", args->json, "Print one JSON object per recording, one per line");
  write->add_flag("--pretty", args->pretty, "Indent the JSON objects (implies --json)");
  write->add_flag("-q,--quiet", args->quiet, "Print nothing but errors (and the JSON when asked for)");
  write->add_flag("--trace", args->trace, "Write diagnostic trace lines to standard error");
  write->add_option("FILE", args->files, "Recordings (.ts)")->required();
  write->footer(kExitStatusHelp);
  // Runs once the values are stored, for the checks that involve several options or the terminal.
  // A ValidationError thrown here leaves through CLI11's parse like any other usage error, before
  // a recording is opened and with status unchanged.
  write->callback([args, &status, write] {
    if (!args->settings.output.empty() && args->files.size() != 1) {
      throw CLI::ValidationError("-o", "names the clip of one recording; use --name for several");
    }
    // Comes before the `-o -` test so that --pretty alone is refused there just as --json is.
    args->json = args->json || args->pretty;
    if (args->settings.output == "-") {
      if (args->json) throw CLI::ValidationError("-o -", "puts the clip on standard output; --json cannot go there too");
      if (::isatty(STDOUT_FILENO) == 1) {
        throw CLI::ValidationError("-o -", "standard output is a terminal; redirect it to a file or a pipe");
      }
    }
    if (args->settings.name_template.find('/') != std::string::npos) {
      throw CLI::ValidationError("--name", "is a file name, not a path; use --out for the folder");
    }
    if (args->settings.segment && args->settings.analyse.cut != CutChoice::rule) {
      throw CLI::ValidationError("--segment", "chooses among the rule's segments; it does not go with --cut "
                                              "schedule or auto");
    }
    check_break_write_options(args->settings);
    (void)write;
    status = run_write(*args);
  });
}

}  // namespace korvane::cli
