#include "es/avc_labels.h"

namespace korvane {
// Pending: filled in with the label tables.
void AVC_AspectLabel(char* dest, uint8_t) { dest[0] = 0; }
void AVC_ProfileLevelLabel(char* dest, uint32_t, uint8_t, uint8_t) { dest[0] = 0; }
}  // namespace korvane
