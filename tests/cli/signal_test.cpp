// Interrupt and terminate sent to a running korvane-cli. The program is held
// at a known point of its scan: its trace lines go to a pipe that the test
// stops reading, so the scan blocks on a full pipe until the signal has been
// sent, and then runs on to see the stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/scan_fixtures.h"
#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

using namespace korvane::testing;

// Every AAC PES start writes trace lines: 20000 of them hold far more than a
// pipe's buffer.
fixtures::Bytes chatty_recording() {
  fixtures::PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt()).at(2, mpeg2_packet(kVideoPid, 720, 480));
  for (uint32_t i = 0; i < 20000; ++i) plan.at(10 + 2 * i, aac_packet(kAudioPid, i < 10000 ? 2 : 6));
  plan.at(30000, mpeg2_packet(kVideoPid, 1440, 1080));
  return plan.build(40100);
}

struct SignalCase {
  const char* name;
  const char* command;
  int signal;
  int status;
};

class CliSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(CliSignals, StopCleanlyWithTheSignalsStatus) {
  const SignalCase& c = GetParam();
  fixtures::ScratchDir in_dir, out_dir;
  const std::string recording = in_dir.write("rec.ts", chatty_recording());

  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> args = {KORVANE_CLI, c.command, "--trace"};
  if (std::string(c.command) == "write") args.insert(args.end(), {"--out", out_dir.path()});
  args.push_back(recording);
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, KORVANE_CLI, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(err[1]);

  // "pmt end" comes just before the scan, once the signals are taken.
  std::string seen;
  char buffer[4096];
  while (seen.find("pmt end") == std::string::npos) {
    const ssize_t n = ::read(err[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0) << "the program ended before its scan: " << seen;
    seen.append(buffer, static_cast<size_t>(n));
  }
  // Unread, the pipe fills and holds the scan in a trace write.
  ::usleep(100 * 1000);
  ASSERT_EQ(::kill(pid, c.signal), 0);
  while (::read(err[0], buffer, sizeof buffer) > 0) {
  }
  ::close(err[0]);
  int wstatus = 0;
  ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
  EXPECT_EQ(WEXITSTATUS(wstatus), c.status);
  EXPECT_TRUE(std::filesystem::is_empty(out_dir.path())) << "a clip or a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, CliSignals,
                         ::testing::Values(SignalCase{"AnalyseInterrupt", "analyse", SIGINT, 130},
                                           SignalCase{"AnalyseTerminate", "analyse", SIGTERM, 143},
                                           SignalCase{"WriteInterrupt", "write", SIGINT, 130},
                                           SignalCase{"WriteTerminate", "write", SIGTERM, 143}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::cli_testing
