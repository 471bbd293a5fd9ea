// The README's korvane-cli examples, run as written from the top of a clone
// in which `make run` or `make test` has built the program: each line of its
// first example block in a scratch folder that holds the recordings they
// name (an ffmpeg-made lead-in joined to a programme of another picture size
// and channel layout) and build/src/cli/korvane-cli.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "ffmpeg_part.h"
#include "fixtures/ts_builder.h"

namespace korvane::cli_testing {
namespace {

// The lines of the first ```sh block after `heading`.
std::vector<std::string> example_lines(const std::string& readme, const std::string& heading) {
  std::vector<std::string> lines;
  std::ifstream in(readme);
  bool in_section = false, in_block = false;
  for (std::string line; std::getline(in, line);) {
    if (!in_section) {
      in_section = line == heading;
    } else if (!in_block) {
      in_block = line == "```sh";
    } else if (line == "```") {
      break;
    } else if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

TEST(ReadmeExamples, RunAsWrittenFromTheClone) {
  const std::vector<std::string> lines = example_lines(KORVANE_SOURCE_DIR "/README.md", "## Without a window");
  ASSERT_FALSE(lines.empty()) << "no example block under \"## Without a window\"";

  fixtures::ScratchDir clone;
  const std::string lead_in = clone.path() + "/lead-in.part";
  const std::string programme = clone.path() + "/programme.part";
  make_part(lead_in, "720x480", "1M", 2, "128k");
  make_part(programme, "1440x1080", "2M", 6, "384k");
  if (HasFatalFailure()) return;
  fixtures::Bytes recording = fixtures::read_file(lead_in);
  fixtures::append(recording, fixtures::read_file(programme));
  for (const char* name : {"recording.ts", "a.ts", "b.ts", "rec.ts"}) clone.write(name, recording);
  std::filesystem::create_directories(clone.path() + "/recordings");
  clone.write("recordings/new.ts", recording);
  std::filesystem::create_directories(clone.path() + "/build/src/cli");
  std::filesystem::create_symlink(cli_program(), clone.path() + "/build/src/cli/korvane-cli");

  for (const std::string& line : lines) {
    const CliResult run = run_timed("sh", {"-c", line}, clone.path(), std::chrono::minutes(2)).run;
    EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
  }
}

}  // namespace
}  // namespace korvane::cli_testing
