/*
 * Builds clip file names from an input path, an output folder and a label, by string work alone;
 * the disk is not consulted. clip_output_path splits the input with name_parts, puts the label
 * between the pieces and hands the file name to fit_name. expand_name fills a template from the
 * same pieces but leaves the length to its caller. fit_name and numbered_name share joined_within,
 * which shortens only the stem, so the number and the extension survive.
 */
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
  // With an empty label clip_output_path still writes the parentheses, as in "news().ts".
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
  // "a.b.ts" splits into "a.b" and ".ts". This split takes any last dot, while extension_start is
  // stricter.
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
      // The template is walked once and inserted values are not scanned again, so a label that
      // contains "{ext}" stays as typed.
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
  // An empty folder must stay empty: a '/' added here would turn a relative path into one at the
  // root.
  if (!path.empty() && path.back() != '/') path += '/';
  // Only the file name is fitted, not the folder. The label ends the stem, so a cut takes the
  // closing parenthesis and the label's tail before the base name.
  path += fit_name(base + "(" + label + ")" + extension);
  return path;
}

size_t extension_start(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name.size();
  const std::string_view extension = name.substr(dot + 1);
  if (extension.empty() || extension.size() > 8) return name.size();
  for (const char c : extension) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return name.size();
  }
  return dot;
}

namespace {

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte dropped. While it continues a sequence the cut moves back, so with
  // three-byte characters and a limit of 4 it lands on 3.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// `stem` + `suffix` + the extension, the stem cut so that the whole fits.
std::string joined_within(std::string_view name, std::string_view suffix, size_t limit) {
  const size_t dot = extension_start(name);
  const std::string_view extension = name.substr(dot);
  const size_t tail = suffix.size() + extension.size();
  // The comparison keeps the unsigned subtraction from wrapping. With limit 255, " (2)" and ".ts"
  // leave 248 bytes for the stem.
  std::string out(cut_utf8(name.substr(0, dot), limit > tail ? limit - tail : 0));
  out += suffix;
  out += extension;
  return out;
}

}  // namespace

std::string fit_name(std::string_view name, size_t limit) {
  if (name.size() <= limit) return std::string(name);
  return joined_within(name, {}, limit);
}

std::string numbered_name(std::string_view name, int number) {
  if (number <= 1) return fit_name(name);
  return joined_within(name, " (" + std::to_string(number) + ")", kNameMaxBytes);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The slash is kept so that "/a.ts" gives "/", distinct from the empty result of a bare name.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace korvane
