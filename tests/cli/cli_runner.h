// Runs a program (korvane-cli, ffmpeg, ffprobe) with arguments and collects
// its exit status, standard output and standard error. A run that outlasts
// its time limit is killed, so a hang ends as a failed check rather than a
// stuck test run.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/ts_builder.h"

namespace korvane::cli_testing {

struct CliResult {
  int status = -1;  // exit status; -1 when killed by a signal
  std::string out;
  std::string err;
};

struct TimedResult {
  CliResult run;
  bool timed_out = false;
  int signal = 0;  // the signal that ended the program, 0 when it exited
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `program` (looked up on PATH when it has no slash) with `args`,
// standard input /dev/null, in `workdir` when one is given.
inline TimedResult run_timed(const std::string& program, const std::vector<std::string>& args,
                             const std::string& workdir, std::chrono::milliseconds limit) {
  fixtures::ScratchDir capture;
  const std::string out_path = capture.path() + "/out";
  const std::string err_path = capture.path() + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> storage;
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + program);

  TimedResult result;
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      break;
    }
    const timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  result.run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  result.run.out = slurp(out_path);
  result.run.err = slurp(err_path);
  return result;
}

// A run in the current folder with a limit no healthy run comes near.
inline CliResult run_program(const std::string& program, const std::vector<std::string>& args) {
  return run_timed(program, args, "", std::chrono::minutes(5)).run;
}

// The korvane-cli under test: the build's, or the copy that KORVANE_TEST_CLI
// names when the tests run from a copy of their own (run_unprivileged.sh).
inline std::string cli_program() {
  const char* staged = std::getenv("KORVANE_TEST_CLI");
  return staged != nullptr && *staged != '\0' ? std::string(staged) : std::string(KORVANE_CLI);
}

inline CliResult run_cli(const std::vector<std::string>& args) { return run_program(cli_program(), args); }

}  // namespace korvane::cli_testing
