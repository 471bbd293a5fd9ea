// Labels for H.264 sample aspect ratio codes and profile@level pairs.
#pragma once

#include <cstdint>

namespace korvane {

// dest holds 32 characters; every label fits.
void AVC_AspectLabel(char* dest, uint8_t code);
// At most capacity - 1 characters and a terminator.
void AVC_ProfileLevelLabel(char* dest, uint32_t capacity, uint8_t profile, uint8_t level);

}  // namespace korvane
