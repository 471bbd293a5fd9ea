// The subcommands of korvane-cli; each registers itself on the app and
// returns the process exit status through `status` when it runs.
#pragma once

#include <CLI/CLI.hpp>

namespace korvane::cli {

// Exit statuses of both subcommands; several recordings give the largest.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoVideo = 3;

void add_analyse_command(CLI::App& app, int& status);
void add_write_command(CLI::App& app, int& status);

}  // namespace korvane::cli
