// Finds and loads the preview module (preview/preview_calls.h).
#pragma once

#include <string>

#include "preview/preview_calls.h"

namespace korvane::cli {

struct LoadedPreview {
  const preview::PreviewCalls* calls = nullptr;  // null when the module could not be loaded
  std::string error;                             // why, for the user
};

// Looks beside the running program first, then in ../lib/korvane from its
// folder. A module built for another interface or korvane version is refused
// (PreviewModuleInfo) before any of its calls is taken. The module stays
// loaded until the process ends.
LoadedPreview load_preview();

}  // namespace korvane::cli
