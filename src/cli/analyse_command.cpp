#include "cli/commands.h"

namespace korvane::cli {
// Pending: the analyse subcommand.
void add_analyse_command(CLI::App& app, int&) { app.add_subcommand("analyse", "Analyse a recording"); }
}  // namespace korvane::cli
