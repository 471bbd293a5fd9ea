// write_png: what it writes is read back by ffprobe and ffmpeg, the tools
// the rest of the world will open it with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/ts_builder.h"
#include "preview/picture.h"
#include "tool_runs.h"

namespace korvane::preview_testing {
namespace {

using preview::Picture;
using preview::write_png;

// An odd width, so that a row packed with padding would shear the picture.
Picture pattern(int width, int height) {
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The cast wraps modulo 256: x = 36, y = 22, c = 2 gives 252 + 286 + 100 = 638, stored as
      // 126. The step of 50 between channels makes swapped colours show.
      for (int c = 0; c < 3; ++c) picture.rgb.push_back(static_cast<uint8_t>(x * 7 + y * 13 + c * 50));
    }
  }
  return picture;
}

TEST(WritePng, FfmpegReadsBackTheSamePixels) {
  if (!have_media_tools()) GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
  fixtures::ScratchDir dir;
  // Rows of 37 pixels take 111 bytes, which is not a multiple of 4.
  const Picture picture = pattern(37, 23);
  // A file already there is replaced.
  const std::string path = dir.write("shot.png", fixtures::Bytes(5000, 0xAB));
  ASSERT_EQ(write_png(picture, path), "");

  const ToolRun probe = run_tool("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height", "-of",
                                             "default=nw=1", path});
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_EQ(probe.out, "codec_name=png\nwidth=37\nheight=23\n");

  const std::string raw = dir.path() + "/back.rgb";
  const ToolRun back = run_tool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", path, "-f", "rawvideo", "-pix_fmt",
                                           "rgb24", raw});
  ASSERT_EQ(back.status, 0) << back.err;
  // PNG is lossless and both sides are packed RGB24, so all 37 * 23 * 3 = 2553 bytes must match
  // exactly, with no margin.
  EXPECT_EQ(fixtures::read_file(raw), picture.rgb);
}

// Runs without ffmpeg, since nothing should be written: each case expects an exact sentence and no
// file at the path.
TEST(WritePng, RefusesWhatCannotBeSaved) {
  fixtures::ScratchDir dir;
  Picture short_by_one = pattern(4, 4);
  // A 4x4 picture needs 48 bytes; this leaves 47, so the size check has to be exact to catch it.
  short_by_one.rgb.pop_back();
  const std::string no_picture = "There is no picture to save.";
  const std::string missing_folder = dir.path() + "/absent/shot.png";
  // The zero-width case carries 12 bytes on purpose, so a check for an empty buffer alone would
  // let it through. The last case has a valid picture, so only opening the file can fail.
  const std::vector<std::tuple<const char*, Picture, std::string, std::string>> cases = {
      {"empty", Picture{}, dir.path() + "/empty.png", no_picture},
      {"short", short_by_one, dir.path() + "/short.png", no_picture},
      {"no width", Picture{0, 4, std::vector<uint8_t>(12)}, dir.path() + "/narrow.png", no_picture},
      {"missing folder", pattern(4, 4), missing_folder,
       "The picture could not be saved as " + missing_folder + ": No such file or directory."},
  };
  for (const auto& [name, picture, path, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(write_png(picture, path), text);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

}  // namespace
}  // namespace korvane::preview_testing
