// The preview's entry points as korvane-cli reaches them: through a module
// loaded only when the preview command runs. The FFmpeg libraries behind the
// preview take tens of milliseconds and about 25 MB to load, which every
// other command would otherwise pay before reading a byte.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "breaks/audio_levels.h"
#include "preview/cut_frames.h"
#include "preview/picture.h"

namespace korvane::preview {

struct PreviewCalls {
  CutFrames (*frames_at_cut)(const std::string& path, uint64_t startpos, uint16_t pid, std::stop_token stop);
  std::string (*write_png)(const Picture& picture, const std::string& path);
  void (*quiet_library_log)();  // library_log.h, for the module's own copy of the libraries
  // The main audio's loudness for the break finder (breaks/audio_levels.h).
  breaks::LevelResult (*measure_levels)(const LevelRequest& request, std::stop_token stop);
};

// The module's file name, and the symbol of a function that returns its
// PreviewCalls.
inline constexpr const char* kPreviewModuleFile = "korvane-preview.so";
inline constexpr const char* kPreviewCallsSymbol = "korvane_preview_calls";
using PreviewCallsEntry = const PreviewCalls* (*)();

// Raised whenever PreviewCalls or a type it passes changes.
inline constexpr uint32_t kPreviewInterface = 2;

// What a module says of itself before anything else of it is used: the
// interface it was built for and the korvane version it was built with. The
// layout of this record and its symbol never change, so that a module from
// any build can be asked, and one from another build refused rather than
// called through a table it does not have.
struct PreviewModuleInfo {
  uint32_t interface;
  const char* version;
};
inline constexpr const char* kPreviewInfoSymbol = "korvane_preview_module_info";
using PreviewInfoEntry = const PreviewModuleInfo* (*)();

}  // namespace korvane::preview
