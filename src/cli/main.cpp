// korvane-cli: the command-line front end over the same engine as the window.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "cli/commands.h"

namespace {

// CLI11 answers a mistyped command with "A subcommand is required", which
// names neither the word nor the commands there are.
bool refuse_unknown_command(const CLI::App& app, int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return false;
  const std::string word = argv[1];
  std::string names;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->check_name(word)) return false;
    names += (names.empty() ? "" : ", ") + command->get_name();
  }
  std::fprintf(stderr, "korvane-cli: unknown command '%s' (the commands are %s)\nRun with --help for more information.\n",
               word.c_str(), names.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"korvane: trims the lead-in from an MPEG-2 transport stream recording", "korvane-cli"};
  app.set_version_flag("--version", "korvane-cli " KORVANE_VERSION, "Print the program's version and exit");
  app.require_subcommand(1);
  int status = 0;
  korvane::cli::add_analyse_command(app, status);
  korvane::cli::add_write_command(app, status);
  korvane::cli::add_watch_command(app, status);
  korvane::cli::add_preview_command(app, status);
  app.footer(korvane::cli::kExitStatusHelp);
  if (refuse_unknown_command(app, argc, argv)) return korvane::cli::kExitUsage;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int rc = app.exit(e);
    return rc == 0 ? korvane::cli::kExitOk : korvane::cli::kExitUsage;
  }
  return status;
}
