/*
 * Starts a program directly, with no shell, sends its output and errors to files in a scratch
 * folder, waits for it to exit and reads both files back. Since no shell parses the arguments,
 * they need no quoting. A nonzero exit is not an error here; callers judge the status themselves.
 */
#include "tool_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "fixtures/ts_builder.h"

namespace korvane::preview_testing {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args) {
  // Output goes to files rather than pipes, so that a chatty program can
  // never block on a full pipe while this side waits for it to exit.
  fixtures::ScratchDir capture;
  const std::string out_path = capture.path() + "/out";
  const std::string err_path = capture.path() + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> storage{program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of storage, so storage must be complete before this loop and stay
  // unchanged until the spawn.
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ToolRun run;
  if (spawned != 0) return run;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // Death by a signal becomes -1, which no exit status (0 to 255) can equal.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.out = slurp(out_path);
  run.err = slurp(err_path);
  return run;
}

bool have_media_tools() {
  return run_tool("ffmpeg", {"-version"}).status == 0 && run_tool("ffprobe", {"-version"}).status == 0;
}

}  // namespace korvane::preview_testing
