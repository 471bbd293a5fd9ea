/*
 * Works out the executable's own folder, builds two candidate paths from it and opens the first
 * that exists with dlopen. The opened library has to state its interface number and version
 * through one symbol before a second symbol is looked up and called for the table of calls. A
 * failure at a step ends the search with its reason in `error`, and `calls` is then still null.
 */
#include "cli/preview_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace korvane::cli {
namespace {

// The running program's folder with a trailing slash; empty when unknown.
std::string program_folder() {
  std::vector<char> path(4096);
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink adds no terminator and does not report a cut: a result that fills all 4096 bytes may
  // be incomplete, so it counts as unknown.
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  const std::string program(path.data(), static_cast<size_t>(n));
  const size_t slash = program.rfind('/');
  // The slash is kept so that file names can be appended directly: "/opt/k/bin/cli" gives
  // "/opt/k/bin/".
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

// Why the module at `path` must not be called; empty when it is this build's.
std::string refusal(void* module, const std::string& path) {
  const std::string expected = "interface " + std::to_string(preview::kPreviewInterface) + ", korvane " KORVANE_VERSION;
  auto info_entry = reinterpret_cast<preview::PreviewInfoEntry>(::dlsym(module, preview::kPreviewInfoSymbol));
  if (info_entry == nullptr) {
    return path + " is from another build of korvane (it does not say which); this program needs " + expected +
           ". Install the korvane-cli and korvane-preview.so of one build together.";
  }
  const preview::PreviewModuleInfo* info = info_entry();
  // A std::string must not be built from a null pointer, so a missing version becomes empty text.
  const std::string version = info->version != nullptr ? info->version : "";
  if (info->interface == preview::kPreviewInterface && version == KORVANE_VERSION) return {};
  return path + " is from another build of korvane (interface " + std::to_string(info->interface) + ", korvane " +
         version + "); this program needs " + expected +
         ". Install the korvane-cli and korvane-preview.so of one build together.";
}

}  // namespace

LoadedPreview load_preview() {
  LoadedPreview loaded;
  const std::string folder = program_folder();
  if (folder.empty()) {
    loaded.error = "cannot find the program's folder to load " + std::string(preview::kPreviewModuleFile);
    return loaded;
  }
  for (const std::string& candidate :
       {folder + preview::kPreviewModuleFile, folder + "../lib/korvane/" + preview::kPreviewModuleFile}) {
    // Only a candidate that access does not find leads on to the next. One that is there but fails
    // to load or is refused ends the search, so the error names the real obstacle.
    if (::access(candidate.c_str(), F_OK) != 0) continue;
    // RTLD_NOW binds the functions here, so an unresolved one fails this call and not a later one.
    // RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded afterwards.
    void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      loaded.error = ::dlerror();
      return loaded;
    }
    if (std::string refused = refusal(module, candidate); !refused.empty()) {
      loaded.error = refused;
      return loaded;
    }
    auto entry = reinterpret_cast<preview::PreviewCallsEntry>(::dlsym(module, preview::kPreviewCallsSymbol));
    if (entry == nullptr) {
      loaded.error = candidate + ": no " + preview::kPreviewCallsSymbol;
      return loaded;
    }
    loaded.calls = entry();
    return loaded;
  }
  loaded.error = std::string(preview::kPreviewModuleFile) + " is neither beside " + folder + " nor in " + folder +
                 "../lib/korvane/";
  return loaded;
}

}  // namespace korvane::cli
