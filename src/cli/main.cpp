// korvane-cli: the command-line front end over the same engine as the window.
#include <CLI/CLI.hpp>

#include "cli/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"korvane: trims the lead-in from an MPEG-2 transport stream recording", "korvane-cli"};
  app.set_version_flag("--version", "korvane-cli " KORVANE_VERSION, "Print the program's version and exit");
  app.require_subcommand(1);
  // The chosen subcommand's callback writes here while parse runs.
  int status = 0;
  korvane::cli::add_analyse_command(app, status);
  korvane::cli::add_write_command(app, status);
  korvane::cli::add_watch_command(app, status);
  korvane::cli::add_preview_command(app, status);
  app.footer(korvane::cli::kExitStatusHelp);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Requests for help and version arrive as exceptions too: exit prints their text and returns
    // 0. Other codes are folded into kExitUsage.
    int rc = app.exit(e);
    return rc == 0 ? korvane::cli::kExitOk : korvane::cli::kExitUsage;
  }
  return status;
}
