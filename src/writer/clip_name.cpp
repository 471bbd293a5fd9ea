#include "writer/clip_name.h"

#include <utility>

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

namespace {

struct NameParts {
  std::string base;       // the name after the last '/', cut before its last dot
  std::string extension;  // from the last dot on; "" without one
};

NameParts name_parts(const std::string& input_path) {
  const size_t slash = input_path.rfind('/');
  const std::string name = slash == std::string::npos ? input_path : input_path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::string expand_name(const std::string& name_template, const std::string& input_path, const std::string& label) {
  const NameParts parts = name_parts(input_path);
  const std::pair<const char*, const std::string*> fields[] = {
      {"{stem}", &parts.base}, {"{label}", &label}, {"{ext}", &parts.extension}};
  std::string name;
  for (size_t i = 0; i < name_template.size();) {
    bool replaced = false;
    for (const auto& [key, value] : fields) {
      if (name_template.compare(i, std::char_traits<char>::length(key), key) == 0) {
        name += *value;
        i += std::char_traits<char>::length(key);
        replaced = true;
        break;
      }
    }
    if (!replaced) name += name_template[i++];
  }
  return name;
}

std::string clip_output_path(const std::string& input_path, const std::string& out_folder, const std::string& label) {
  const NameParts parts = name_parts(input_path);
  const std::string& base = parts.base;
  const std::string& extension = parts.extension;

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
