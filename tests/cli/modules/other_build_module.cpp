// A preview module as another build of korvane would make it: one that names
// another interface (or version), or one from before modules said which
// build they came from. Its calls must never be reached.
#include <cstdlib>

#include "preview/preview_calls.h"

namespace {

korvane::preview::CutFrames frames_at_cut(const std::string&, uint64_t, uint16_t, std::stop_token) { std::abort(); }
std::string write_png(const korvane::preview::Picture&, const std::string&) { std::abort(); }
void quiet_library_log() { std::abort(); }

}  // namespace

#ifdef OTHER_INTERFACE
extern "C" __attribute__((visibility("default"))) const korvane::preview::PreviewModuleInfo*
korvane_preview_module_info() {
  static const korvane::preview::PreviewModuleInfo info{OTHER_INTERFACE, OTHER_VERSION};
  return &info;
}
#endif

extern "C" __attribute__((visibility("default"))) const korvane::preview::PreviewCalls* korvane_preview_calls() {
  static const korvane::preview::PreviewCalls calls{frames_at_cut, write_png, quiet_library_log, nullptr};
  return &calls;
}
