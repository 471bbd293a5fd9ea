// The flags korvane-cli takes ahead of any subcommand.
#include <gtest/gtest.h>

#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

// The second case puts a subcommand after the flag; the exact output and empty standard error show
// that --version wins and x.ts is not analysed.
TEST(ProgramFlags, VersionPrintsTheProjectVersionWithoutASubcommand) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                               std::vector<std::string>{"--version", "analyse", "x.ts"}}) {
    const CliResult run = run_cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // KORVANE_VERSION has to be a string literal, as it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(run.out, "korvane-cli " KORVANE_VERSION "\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(ProgramFlags, HelpListsTheVersionFlagAndBothSubcommands) {
  const CliResult run = run_cli({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* word : {"--version", "analyse", "write"}) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word << " missing from\n" << run.out;
  }
}

// A mistyped command or option is named, with status 2; the commands are
// listed for the first.
TEST(ProgramFlags, UnknownCommandOrOptionIsNamed) {
  // The typo does not contain "analyse", so the search for that name below cannot be met by the
  // echoed word, only by the list of commands.
  const CliResult command = run_cli({"anlyse", "x.ts"});
  EXPECT_EQ(command.status, 2);
  EXPECT_EQ(command.out, "");
  EXPECT_NE(command.err.find("unknown command 'anlyse'"), std::string::npos) << command.err;
  for (const char* name : {"analyse", "write", "watch", "preview"}) {
    EXPECT_NE(command.err.find(name), std::string::npos) << name << " not listed in " << command.err;
  }
  // Only the status and the option's name are checked, leaving the wording of the message free.
  const CliResult option = run_cli({"analyse", "--bogus", "x.ts"});
  EXPECT_EQ(option.status, 2);
  EXPECT_NE(option.err.find("--bogus"), std::string::npos) << option.err;
}

}  // namespace
}  // namespace korvane::cli_testing
