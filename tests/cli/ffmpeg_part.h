// One second of a lavfi test pattern with a tone, encoded by ffmpeg as an
// MPEG-2 transport stream: the parts the end-to-end tests join into a
// recording with a cut in it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cli_runner.h"

namespace korvane::cli_testing {

inline void make_part(const std::string& path, const std::string& size, const std::string& video_rate, int channels,
                      const std::string& audio_rate) {
  const CliResult made = run_program(
      "ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=30000/1001",
                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "1", "-c:v", "mpeg2video", "-b:v",
                 video_rate, "-c:a", "aac", "-b:a", audio_rate, "-ac", std::to_string(channels), "-f", "mpegts", path});
  ASSERT_EQ(made.status, 0) << "ffmpeg failed (it is one of the project's dependencies): " << made.err;
}

}  // namespace korvane::cli_testing
