// How the clip is named: the output folder, the input's base name, the
// segment label in parentheses and the input's extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// The label between the parentheses: the caption of the last segment row;
// without one, the picture size at the start position ("1440x1080"); without
// that either, nothing.
std::string clip_label(const std::string& segment_caption, int32_t start_horizontal, int32_t start_vertical);

// folder + base + "(" + label + ")" + extension. The base name is the input's
// name after its last '/', cut before its last dot (the whole name when it has
// none); the extension keeps its dot. A folder without a trailing '/' gets one.
// A name too long for a folder entry is cut as fit_name cuts it.
std::string clip_output_path(const std::string& input_path, const std::string& out_folder, const std::string& label);

// A clip's file name from a template: {stem} is the input's base name
// without its extension, {label} the segment label, {ext} the extension with
// its dot. Any other text is kept as it is.
std::string expand_name(const std::string& name_template, const std::string& input_path, const std::string& label);

// The longest file name Linux file systems take, in bytes.
inline constexpr size_t kNameMaxBytes = 255;

// Where a made name's extension begins: at its last dot when one to eight
// ASCII letters or digits follow it and it is not the name's first byte;
// else the name's size (no extension). A dot inside a programme's name
// ("Mr. Smith") is not an extension.
size_t extension_start(std::string_view name);

// `name` cut to `limit` bytes before its extension, at a UTF-8 character
// boundary, so that the extension survives; a name that fits is kept.
std::string fit_name(std::string_view name, size_t limit = kNameMaxBytes);

// The `number`th name a clip may take where `name` is taken: `name` itself
// for 1, else "name (2).ts", "name (3).ts", ..., each fitted as fit_name does.
std::string numbered_name(std::string_view name, int number);

// Everything up to and including the last '/'; "" for a bare name, which
// then stands for the working folder.
std::string folder_of(const std::string& path);

}  // namespace korvane
