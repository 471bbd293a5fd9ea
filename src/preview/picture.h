// A decoded picture as plain RGB bytes, and its PNG form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::preview {

// RGB24: three bytes a pixel, rows packed (width * 3 bytes, no padding).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// True when the picture has a size and exactly width * height * 3 bytes.
bool well_formed(const Picture& picture);

// Encodes the picture as PNG at `path` (replacing a file there). Returns ""
// when written, otherwise a sentence saying why not.
std::string write_png(const Picture& picture, const std::string& path);

}  // namespace korvane::preview
