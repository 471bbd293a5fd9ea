// The subcommands of korvane-cli; each registers itself on the app and
// returns the process exit status through `status` when it runs.
#pragma once

#include <CLI/CLI.hpp>

#include "analysis/analyse.h"
#include "writer/write_clip.h"

namespace korvane::cli {

// Exit statuses of the subcommands; with several recordings, see kExitStatusHelp.
// A signal that stops a command gives 128 + its number instead (130 for
// Ctrl-C, 143 for SIGTERM), whatever the recordings before it gave.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;         // also write: --segment names a segment the recording lacks
inline constexpr int kExitNoVideo = 3;
inline constexpr int kExitNothingToCut = 4;  // write: the programme starts at the beginning; nothing written
inline constexpr int kExitNoSchedule = 5;    // --cut schedule: the recording carries no schedule; nothing written

// The status an analysis ends with when no signal stopped it.
int analysis_exit_status(const Analysis& analysis);

// --scan-units, --lead-in and --service, as every command that analyses takes them.
void add_scan_options(CLI::App* command, AnalyseOptions& options);
// --cut, --event-id and --keep-tail, as every command that analyses takes them.
void add_cut_options(CLI::App* command, AnalyseOptions& options);

// --copy and --in-place, as write and watch take them; returns --in-place,
// which the options that name or shape a new clip exclude.
CLI::Option* add_clip_way_options(CLI::App* command, ClipWay& way);
// --segment's check: segments count from 1 (and -1 from the last), so 0
// names none. One the recording lacks is known only once it is analysed;
// that too ends the command with kExitUsage.
CLI::Validator segment_number();

// --name's help, for write and watch.
inline constexpr const char* kNameHelp =
    "The clip's file name: {stem}, {label} and {ext} stand for the recording's name without extension, the "
    "segment label and the extension; {event} for the scheduled programme's name ('/' and control characters "
    "made '_'; {stem}'s text without one) and {start} for its scheduled start as YYYYMMDD-HHMM (empty without "
    "a schedule). A name with {event} or {start}, and every name watch makes, never replaces a file: a taken name "
    "gets a free number, 'name (2).ts'";

void add_analyse_command(CLI::App& app, int& status);
void add_write_command(CLI::App& app, int& status);
void add_watch_command(CLI::App& app, int& status);
void add_preview_command(CLI::App& app, int& status);

// The exit statuses, for --help.
inline constexpr const char* kExitStatusHelp =
    "Exit status: 0 done; 1 failed (cannot open, not a transport stream, write error); 2 usage (also a "
    "--segment the recording lacks, or -o - on a terminal); "
    "3 no video found; 4 nothing to cut (write: the programme starts at the beginning, nothing written); "
    "5 no schedule (--cut schedule on a recording without TOT/TDT and EIT present/following for its service, "
    "nothing written); 130 stopped by Ctrl-C (SIGINT), 143 by SIGTERM, 129 by SIGHUP. With several recordings: "
    "1 if any failed, else 2 if one lacked the segment asked for, else 3 if any had no video, else 5 if any had "
    "no schedule, else 4 if any had nothing to cut, else 0.";

}  // namespace korvane::cli
