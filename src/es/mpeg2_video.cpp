#include "es/mpeg2_video.h"

namespace korvane {
// Pending: filled in with the inspector.
const char* const AspectRatioLabels[16] = {};
const char* const FrameRateLabels[16] = {};
int ParseSequenceHeader(SequenceHeader&, const uint8_t*) { return 1; }
std::string describe_sequence_header(const SequenceHeader&) { return {}; }
}  // namespace korvane
