// The module korvane-cli loads for its preview command (preview_calls.h).
#include "preview/library_log.h"
#include "preview/preview_calls.h"

namespace {

korvane::preview::CutFrames frames_at_cut(const std::string& path, uint64_t startpos, uint16_t pid,
                                          std::stop_token stop) {
  // The qualified name is needed: unqualified, the call would find this wrapper itself and recurse
  // without end.
  return korvane::preview::frames_at_cut(path, startpos, pid, std::move(stop));
}

std::string write_png(const korvane::preview::Picture& picture, const std::string& path) {
  return korvane::preview::write_png(picture, path);
}

void quiet_library_log() { korvane::preview::quiet_library_log(); }

korvane::breaks::LevelResult measure_levels(const korvane::LevelRequest& request, std::stop_token stop) {
  return korvane::breaks::measure_levels(request, std::move(stop));
}

}  // namespace

// C linkage keeps the symbol unmangled, so it must stay spelled exactly as kPreviewInfoSymbol.
extern "C" __attribute__((visibility("default"))) const korvane::preview::PreviewModuleInfo*
korvane_preview_module_info() {
  // Both values are compiled into the module, so they tell what it was built with, not what the
  // caller has.
  static const korvane::preview::PreviewModuleInfo info{korvane::preview::kPreviewInterface, KORVANE_VERSION};
  return &info;
}

extern "C" __attribute__((visibility("default"))) const korvane::preview::PreviewCalls* korvane_preview_calls() {
  // Filled by position, in the order of PreviewCalls' fields; a field added at its end without an
  // entry here would be null.
  static const korvane::preview::PreviewCalls calls{frames_at_cut, write_png, quiet_library_log, measure_levels};
  return &calls;
}
