// The subcommands of korvane-cli; each registers itself on the app and
// returns the process exit status through `status` when it runs.
#pragma once

#include <CLI/CLI.hpp>

namespace korvane::cli {

void add_analyse_command(CLI::App& app, int& status);
void add_write_command(CLI::App& app, int& status);

}  // namespace korvane::cli
