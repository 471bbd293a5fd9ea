// How the clip is named: the output folder, the input's base name, the
// segment label in parentheses and the input's extension.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// The label between the parentheses: the caption of the last segment row;
// without one, the picture size at the start position ("1440x1080"); without
// that either, nothing.
std::string clip_label(const std::string& segment_caption, int32_t start_horizontal, int32_t start_vertical);

// folder + base + "(" + label + ")" + extension. The base name is the input's
// name after its last '/', cut before its last dot (the whole name when it has
// none); the extension keeps its dot. A folder without a trailing '/' gets one.
std::string clip_output_path(const std::string& input_path, const std::string& out_folder, const std::string& label);

// A clip's file name from a template: {stem} is the input's base name
// without its extension, {label} the segment label, {ext} the extension with
// its dot. Any other text is kept as it is.
std::string expand_name(const std::string& name_template, const std::string& input_path, const std::string& label);

// Everything up to and including the last '/'; "" for a bare name, which
// then stands for the working folder.
std::string folder_of(const std::string& path);

}  // namespace korvane
