#include "cli/commands.h"

namespace korvane::cli {
// Pending: the write subcommand.
void add_write_command(CLI::App& app, int&) { app.add_subcommand("write", "Write the trimmed clip"); }
}  // namespace korvane::cli
