// The flags korvane-cli takes ahead of any subcommand.
#include <gtest/gtest.h>

#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

TEST(ProgramFlags, VersionPrintsTheProjectVersionWithoutASubcommand) {
  // In the second list the flag must win over the subcommand after it, so analyse adds nothing to
  // either stream.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                               std::vector<std::string>{"--version", "analyse", "x.ts"}}) {
    const CliResult run = run_cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // KORVANE_VERSION must be a string literal, since it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(run.out, "korvane-cli " KORVANE_VERSION "\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST(ProgramFlags, HelpListsTheVersionFlagAndBothSubcommands) {
  const CliResult run = run_cli({"--help"});
  EXPECT_EQ(run.status, 0);
  // Plain substring search, so the help's wording and order may change freely.
  for (const char* word : {"--version", "analyse", "write"}) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word << " missing from\n" << run.out;
  }
}

}  // namespace
}  // namespace korvane::cli_testing
