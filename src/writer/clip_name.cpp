#include "writer/clip_name.h"

namespace korvane {

std::string clip_label(const std::string& segment_caption, int32_t start_horizontal, int32_t start_vertical) {
  if (!segment_caption.empty()) return segment_caption;
  // No segment row (a start found by the picture-height rule alone): the
  // picture size at the start still tells the clips of one recording apart.
  if (start_horizontal > 0 && start_vertical > 0) {
    return std::to_string(start_horizontal) + "x" + std::to_string(start_vertical);
  }
  return {};
}

std::string clip_output_path(const std::string& input_path, const std::string& out_folder, const std::string& label) {
  const size_t slash = input_path.rfind('/');
  const std::string name = slash == std::string::npos ? input_path : input_path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);

  std::string path = out_folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += base;
  path += '(';
  path += label;
  path += ')';
  path += extension;
  return path;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace korvane
