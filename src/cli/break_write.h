// write and watch without the commercial breaks: the programme's parts as
// one clip (--drop-breaks) or each as its own file (--split-breaks).
#pragma once

#include <stop_token>

#include <CLI/CLI.hpp>

#include "cli/trim.h"

namespace korvane::cli {

// --drop-breaks and --split-breaks, as write and watch take them.
void add_break_write_options(CLI::App* command, TrimSettings& settings);
// Refuses what does not go with them (-o with --split-breaks).
void check_break_write_options(const TrimSettings& settings);

// The clip's programme without its breaks, written as settings.breaks says
// with `options` as write_clip takes them; report.parts gets the clips'
// paths and report.breaks the breaks found.
WriteResult write_without_breaks(TrimReport& report, const TrimSettings& settings, const WriteOptions& options,
                                 Listener& listener, std::stop_token stop);

}  // namespace korvane::cli
