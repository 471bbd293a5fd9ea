#include "writer/write_clip.h"

namespace korvane {

// Filled in by the writer work; kept linkable meanwhile.
int write_clip(const ClipPlan&, const WriteOptions&, Reporter&, std::string*) { return 1; }

}  // namespace korvane
