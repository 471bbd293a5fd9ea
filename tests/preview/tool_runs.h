// Runs ffmpeg and ffprobe for the preview tests and collects what they print.
#pragma once

#include <string>
#include <vector>

namespace korvane::preview_testing {

struct ToolRun {
  int status = -1;  // exit status; -1 when the program could not start or was killed
  std::string out;
  std::string err;
};

// Runs `program` (looked up on PATH) with `args` and standard input /dev/null.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args);

// True when both ffmpeg and ffprobe can be started.
bool have_media_tools();

}  // namespace korvane::preview_testing
