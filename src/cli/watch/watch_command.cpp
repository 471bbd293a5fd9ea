// `korvane-cli watch`: trims each new recording in a folder once it is
// complete, for a recording server that drops its recordings there.
//
// A recording is complete when it is closed after writing or moved into the
// folder; recordings already there at the start are taken as complete. With
// --settle, for a folder written over a network share where inotify sees
// nothing, a recording is complete only once its size and modification time
// have not changed for that many seconds, those at the start included, and
// closes and moves are not trusted (a copy over a share may close a file
// many times before it is whole).
//
// What was handled is kept in .korvane-watch in the output folder, so that a
// restart repeats nothing and the clips written into the watched folder are
// never taken for recordings. The watcher holds a lock on that file for its
// whole run: a second watcher on the same output folder would trim the same
// recordings again. A trim that failed for a reason that may pass (no room,
// a device error, an output folder not writable yet) is recorded as such and
// tried again, by the running watcher after a wait that grows with each
// failure, and at the next start. The watcher's clips never take another
// file's name, and it removes what killed writers left in the output folder:
// at the start, at each look at the watched folder and at least every
// kSweepPeriod while it keeps going.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/break_write.h"
#include "cli/commands.h"
#include "cli/terminal.h"
#include "cli/trim.h"
#include "cli/watch/folder_watch.h"
#include "cli/watch/retry_policy.h"
#include "cli/watch/settle_tracker.h"
#include "cli/watch/signal_stop.h"
#include "cli/watch/watch_inputs.h"
#include "cli/watch/watch_state.h"
#include "ts/trace.h"
#include "writer/pending_clip.h"

namespace korvane::cli {
namespace {

using Clock = std::chrono::steady_clock;

// The longest a writer's abandoned temporary file stays while the watched
// folder is quiet: it holds room that may be short.
constexpr std::chrono::seconds kSweepPeriod{60};

struct WatchArgs {
  TrimSettings settings;  // out_folder "" for the watched folder
  std::string folder;
  double settle = 0;  // seconds; 0 without --settle
  bool once = false;
  bool json = false;
  bool pretty = false;
  bool quiet = false;  // errors alone on standard error, and only the JSON on standard output
  double retry_after = 10;  // seconds before the first try again
  double retry_max = 300;   // the longest wait between tries
};

struct WatchRun {
  const WatchArgs& args;
  const SignalStop& signals;
  std::string out_folder;
  bool outputs_here = false;  // the clips land in the watched folder itself
  WatchState state;
  RetrySchedule retries;
  int status = kExitOk;  // combined over the recordings handled
  bool broken = false;   // the record could not be written: carrying on could repeat work
  std::set<std::string> unremovable;  // abandoned temporary files already said to resist removal
  Clock::time_point next_sweep{};
};

std::string reason(int error) { return std::error_code(error, std::generic_category()).message(); }

int fail(const std::string& what, int error) {
  std::fprintf(stderr, "korvane-cli: %s: %s\n", what.c_str(), reason(error).c_str());
  return kExitFailed;
}

// The status a run ends with once it can go no further.
int ending(const WatchRun& run) {
  if (run.signals.signal() != 0) return signal_exit_status(run.signals.signal());
  return run.broken ? kExitFailed : run.status;
}

bool must_end(const WatchRun& run) { return run.broken || run.signals.token().stop_requested(); }

// The stamp of `name` when it is a recording waiting to be handled: not one
// of the watcher's own files, a regular file, and not handled in this version.
// A recording waiting for another try is waiting too, once its time has come.
std::optional<FileStamp> waiting_input(const WatchRun& run, const std::string& name) {
  if (!is_recording_name(name) || is_pending_clip_name(name) || name == kWatchStateName) return std::nullopt;
  if (run.outputs_here && run.state.is_output(name)) return std::nullopt;
  std::optional<FileStamp> stamp = regular_file_stamp(path_in(run.args.folder, name));
  if (!stamp || run.state.handled(name, *stamp)) return std::nullopt;
  if (run.retries.waiting(name, *stamp, Clock::now())) return std::nullopt;
  return stamp;
}

void print_report(const TrimReport& report, const WatchArgs& args) {
  if (args.json) {
    std::printf("%s\n", json_text(report_json(report), args.pretty).c_str());
  } else if (args.quiet) {
    return;
  } else if (report.outcome == TrimOutcome::written) {
    std::printf("%s\n", report.written.output.c_str());
  } else {
    std::printf("%s: %s: %s\n", report.input.c_str(), outcome_word(report.outcome), one_line(report.message).c_str());
  }
  std::fflush(stdout);
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Notes a failure that may pass: the recording is tried again after a wait,
// and recorded as waiting for that (once per version) so that a restart
// takes it too. A record that cannot be written here costs nothing: the
// recording is not handled either way.
void schedule_retry(WatchRun& run, const std::string& name, const FileStamp& stamp) {
  const bool first = !run.retries.retrying(name, stamp);
  const std::chrono::milliseconds wait = run.retries.failed(name, stamp, Clock::now());
  std::fprintf(stderr, "korvane-cli: %s: trying again in %.1f s\n", path_in(run.args.folder, name).c_str(),
               std::chrono::duration<double>(wait).count());
  if (!first) return;
  if (const int error = run.state.add(HandledInput{name, stamp, std::string(kRetryOutcome), "", {}})) {
    fail("cannot record " + name + " in " + path_in(run.out_folder, std::string(kWatchStateName)) +
             " (carrying on)",
         error);
  }
}

// Trims one recording and records what came of it; a stop leaves no record,
// so that the recording is taken again after a restart.
void handle(WatchRun& run, const std::string& name, const FileStamp& stamp) {
  TerminalListener listener(!run.args.json && !run.args.quiet);
  TrimSettings settings = run.args.settings;
  int naming_error = 0;
  // Each name the clip tries is noted, with the clip's own stamp, before it
  // takes it: a watcher ended between the name and the record line below
  // then knows the clip for its own at the next start.
  settings.before_naming = [&](const std::string& from, const std::string& to) {
    const std::optional<FileStamp> clip = regular_file_stamp(from);
    if (!clip) return ENOENT;
    naming_error = run.state.add(HandledInput{name, stamp, std::string(kNamingOutcome), name_of(to), clip});
    return naming_error;
  };
  const TrimReport report = trim_recording(path_in(run.args.folder, name), settings, listener, run.signals.token());
  say_boxes(report, run.args.quiet);
  if (naming_error != 0) {
    fail("cannot record " + name + " in " + path_in(run.out_folder, std::string(kWatchStateName)), naming_error);
    run.broken = true;
  } else if (report.outcome == TrimOutcome::failed && is_recoverable(report.fault)) {
    run.status = combine_status(run.status, exit_status(report));
    schedule_retry(run, name, stamp);
  } else if (report.outcome != TrimOutcome::stopped) {
    run.retries.forget(name);
    run.status = combine_status(run.status, exit_status(report));
    // Recorded before the line is printed: a watcher killed in between loses
    // the line rather than repeating the recording.
    // A recording trimmed in place is handled in the version the trim left,
    // and is no clip of the watcher's: a new recording of that name is taken.
    const bool trimmed = report.outcome == TrimOutcome::written && report.written.output == report.input;
    // Each clip of a recording written in parts has its own line, so that
    // none of them is taken for a recording.
    const FileStamp kept = trimmed ? regular_file_stamp(report.input).value_or(stamp) : stamp;
    std::vector<std::string> clips;
    if (report.outcome == TrimOutcome::written && !trimmed) {
      for (const std::string& part : report.parts) clips.push_back(name_of(part));
      if (clips.empty()) clips.push_back(name_of(report.written.output));
    }
    if (clips.empty()) clips.emplace_back();
    for (const std::string& clip : clips) {
      if (const int error = run.state.add(HandledInput{name, kept, outcome_word(report.outcome), clip, {}})) {
        fail("cannot record " + name + " in " + path_in(run.out_folder, std::string(kWatchStateName)), error);
        run.broken = true;
        break;
      }
    }
  }
  print_report(report, run.args);
}

// Every recording waiting in the folder, in name order.
int waiting_inputs(const WatchRun& run, std::vector<std::pair<std::string, FileStamp>>& inputs) {
  inputs.clear();
  std::vector<std::string> names;
  if (const int error = folder_names(run.args.folder, names)) return error;
  for (const std::string& name : names) {
    if (std::optional<FileStamp> stamp = waiting_input(run, name)) inputs.emplace_back(name, *stamp);
  }
  return 0;
}

// The recordings whose next try has come, still in the version that failed
// (a recording replaced meanwhile is new, and is taken as any other).
void retry_due(WatchRun& run) {
  for (const auto& [name, stamp] : run.retries.due(Clock::now())) {
    if (must_end(run)) break;
    if (waiting_input(run, name) == stamp) {
      handle(run, name, stamp);
    } else {
      run.retries.forget(name);
    }
  }
}

// How long a wait may last before the next try or sweep falls due.
std::chrono::milliseconds until_next_due(const WatchRun& run) {
  Clock::time_point next = run.next_sweep;
  if (const std::optional<Clock::time_point> retry = run.retries.next_due()) next = std::min(next, *retry);
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()));
}

// The temporary files of writers that ended without finishing (killed, or
// a power cut), which nothing else would ever remove. A writer still at work
// holds its file, which is then left alone; the watcher's lock on its record
// keeps a second watcher from sweeping the same folder.
// A file that cannot be removed is said so once, not at every look.
void remove_abandoned_clips(WatchRun& run) {
  run.next_sweep = Clock::now() + kSweepPeriod;
  std::vector<std::string> names;
  if (folder_names(run.out_folder, names) != 0) return;
  for (const std::string& name : names) {
    if (!is_pending_clip_name(name) || run.state.is_output(name)) continue;
    const std::string path = path_in(run.out_folder, name);
    const int error = remove_abandoned_clip(path);
    if (error == 0) {
      if (!run.args.quiet) {
        std::fprintf(stderr, "korvane-cli: removed %s, left by a writer that ended before it finished\n",
                     path.c_str());
      }
    } else if (error != EWOULDBLOCK && error != ENOENT && run.unremovable.insert(name).second) {
      fail("cannot remove " + path, error);
    }
  }
}

// Handles every recording in the folder as complete.
int handle_all(WatchRun& run) {
  remove_abandoned_clips(run);
  std::vector<std::pair<std::string, FileStamp>> inputs;
  if (const int error = waiting_inputs(run, inputs)) return fail("cannot read " + run.args.folder, error);
  for (const auto& [name, stamp] : inputs) {
    if (must_end(run)) break;
    handle(run, name, stamp);
  }
  return kExitOk;
}

// Without --settle: a file closed after writing or moved in is complete.
int watch_events(WatchRun& run, FolderWatch& watch) {
  if (const int status = handle_all(run); status != kExitOk) return status;
  while (!must_end(run)) {
    const FolderEvents events = watch.wait(until_next_due(run));
    if (must_end(run)) break;
    if (events.folder_gone) return fail(run.args.folder, ENOENT);
    if (events.overflowed) {
      // Which files were closed is lost; they are taken as at the start.
      if (const int status = handle_all(run); status != kExitOk) return status;
      continue;
    }
    if (!events.names.empty() || Clock::now() >= run.next_sweep) remove_abandoned_clips(run);
    for (const std::string& name : events.names) {
      if (must_end(run)) break;
      // The name may have been handled, replaced or removed since the event.
      if (std::optional<FileStamp> stamp = waiting_input(run, name)) handle(run, name, *stamp);
    }
    retry_due(run);
  }
  return ending(run);
}

// With --settle: the folder is looked at in full every interval, and a file
// is complete once it has not changed for the settle time. With --once the
// run takes one settle time and handles what settled in it.
int watch_settling(WatchRun& run, FolderWatch& watch) {
  const auto settle = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(run.args.settle));
  SettleTracker tracker(settle);
  const Clock::time_point began = Clock::now();
  std::vector<std::pair<std::string, FileStamp>> inputs;
  while (!must_end(run)) {
    retry_due(run);
    remove_abandoned_clips(run);
    const Clock::time_point now = Clock::now();
    if (const int error = waiting_inputs(run, inputs)) return fail("cannot read " + run.args.folder, error);
    std::set<std::string> waiting;
    std::vector<std::pair<std::string, FileStamp>> ready;
    for (const auto& [name, stamp] : inputs) {
      waiting.insert(name);
      if (tracker.settled(name, stamp, now)) ready.emplace_back(name, stamp);
    }
    tracker.keep_only(waiting);
    for (const auto& [name, stamp] : ready) {
      if (must_end(run)) break;
      // Another recording's trim may have taken long; one that changed
      // meanwhile starts its settle time again at the next look.
      if (waiting_input(run, name) != stamp) continue;
      tracker.forget(name);
      handle(run, name, stamp);
    }
    if (run.args.once && now - began >= settle) break;

    Clock::time_point next = now + tracker.look_interval();
    if (run.args.once) next = std::min(next, began + settle);
    // A recording waiting for another try has settled before: it is taken
    // again (retry_due) once its time has come, without settling anew.
    if (const std::optional<Clock::time_point> retry = run.retries.next_due()) next = std::min(next, *retry);
    for (Clock::time_point at = Clock::now(); at < next && !must_end(run); at = Clock::now()) {
      const FolderEvents events = watch.wait(std::chrono::ceil<std::chrono::milliseconds>(next - at));
      if (events.folder_gone) return fail(run.args.folder, ENOENT);
    }
  }
  return ending(run);
}

// A clip noted as about to take its name whose name holds it now (the same
// size and time) was named by a watcher that ended before its record line:
// it is recorded as written, and so neither taken for a recording nor
// written again.
int own_interrupted_clips(WatchRun& run) {
  std::vector<HandledInput> named;
  for (const HandledInput& r : run.state.records()) {
    if (r.outcome != kNamingOutcome || !r.clip || run.state.handled(r.name, r.stamp)) continue;
    if (regular_file_stamp(path_in(run.out_folder, r.output)) == r.clip) named.push_back(r);
  }
  for (const HandledInput& r : named) {
    if (!run.args.quiet) {
      std::fprintf(stderr, "korvane-cli: %s: the clip %s was written before the last watcher ended; recorded now\n",
                   path_in(run.args.folder, r.name).c_str(), path_in(run.out_folder, r.output).c_str());
    }
    if (const int error = run.state.add(HandledInput{r.name, r.stamp, "written", r.output, {}})) return error;
  }
  return 0;
}

int run_watch(const WatchArgs& args) {
  // Standard output carries one line per recording alone.
  set_trace_sink(nullptr);
  const SignalStop signals;
  const std::string out_folder = args.settings.out_folder.empty() ? args.folder : args.settings.out_folder;
  const auto seconds = [](double s) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(s));
  };
  WatchRun run{args,
               signals,
               out_folder,
               same_folder(out_folder, args.folder),
               WatchState{},
               RetrySchedule(RetryDelays{seconds(args.retry_after), seconds(args.retry_max)}),
               kExitOk,
               false,
               {},
               Clock::now()};

  const std::string state_path = path_in(run.out_folder, std::string(kWatchStateName));
  if (const int error = run.state.lock(state_path); error == EWOULDBLOCK) {
    std::fprintf(stderr, "korvane-cli: another watcher is already writing into %s (it holds %s)\n",
                 out_folder.c_str(), state_path.c_str());
    return kExitFailed;
  } else if (error != 0) {
    return fail("cannot lock " + state_path, error);
  }
  if (const int error = run.state.load(state_path)) return fail("cannot read " + state_path, error);
  if (const int error = own_interrupted_clips(run)) return fail("cannot record in " + state_path, error);
  // A record matters while its recording (that version) or its clip is
  // still there; the rest would only grow the file. A recording waiting for
  // another try is taken again now, and recorded again if it fails again.
  const int tidy = run.state.keep_only([&](const HandledInput& r) {
    if (r.outcome == kRetryOutcome || r.outcome == kNamingOutcome) return false;
    return regular_file_stamp(path_in(args.folder, r.name)) == r.stamp ||
           (!r.output.empty() && regular_file_stamp(path_in(run.out_folder, r.output)).has_value());
  });
  if (tidy != 0) fail("cannot tidy " + state_path + " (carrying on)", tidy);

  if (args.once && args.settle == 0) {
    if (const int status = handle_all(run); status != kExitOk) return status;
    return ending(run);
  }
  FolderWatch watch(args.folder, signals.token());
  if (watch.error() != 0) return fail("cannot watch " + args.folder, watch.error());
  if (!args.once && !args.quiet) std::fprintf(stderr, "korvane-cli: watching %s\n", args.folder.c_str());
  return args.settle > 0 ? watch_settling(run, watch) : watch_events(run, watch);
}

}  // namespace

void add_watch_command(CLI::App& app, int& status) {
  auto args = std::make_shared<WatchArgs>();
  TrimSettings& s = args->settings;
  CLI::App* watch = app.add_subcommand(
      "watch", "Trim each new recording in a folder once it is complete, until stopped (or once with --once)");
  watch->add_option("DIR", args->folder, "The folder the recordings arrive in")
      ->required()
      ->check(CLI::ExistingDirectory);
  watch->add_option("--out", s.out_folder, "Output folder, which also keeps the record .korvane-watch (default: DIR)")
      ->check(CLI::ExistingDirectory);
  watch->add_option("--settle", args->settle,
                    "Take a recording once its size and time have not changed for this many seconds "
                    "(for folders written over a network share), instead of when it is closed or moved in")
      ->check(CLI::PositiveNumber);
  watch->add_flag("--once", args->once, "Handle the complete recordings there now, then exit");
  watch->add_option("--retry-after", args->retry_after,
                    "Seconds before a recording whose trim failed for a reason that may pass (no room, a device "
                    "error, an output folder not writable yet) is tried again; the wait doubles after each further "
                    "failure")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  watch->add_option("--retry-max", args->retry_max, "The longest wait between such tries, in seconds")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  watch->add_flag("--json", args->json, "Print one JSON object per recording, one per line");
  watch->add_flag("--pretty", args->pretty, "Indent the JSON objects (implies --json)");
  watch->add_flag("-q,--quiet", args->quiet, "Print nothing but errors (and the JSON when asked for)");
  auto* name = watch->add_option("--name", s.name_template, kNameHelp);
  add_scan_options(watch, s.analyse);
  add_cut_options(watch, s.analyse);
  auto* with_head = watch->add_flag("--with-pat-pmt", s.with_pat_pmt, "Put the PAT and the chosen PMT packet ahead of the clip");
  add_break_write_options(watch, s);
  add_clip_way_options(watch, s.way)->excludes(name)->excludes(with_head)->excludes("--drop-breaks")->excludes(
      "--split-breaks");
  watch->footer(kExitStatusHelp);
  // A watcher's clips never take another file's place.
  s.keep_existing = true;
  watch->callback([args, &status] {
    if (args->settings.name_template.find('/') != std::string::npos) {
      throw CLI::ValidationError("--name", "is a file name, not a path; use --out for the folder");
    }
    check_break_write_options(args->settings);
    args->json = args->json || args->pretty;
    status = run_watch(*args);
  });
}

}  // namespace korvane::cli
