// The CRC_32 of PSI and SI sections (polynomial 0x04C11DB7, no reflection,
// initial value all ones): a whole section including its CRC_32 field gives 0.
#pragma once

#include <cstdint>
#include <span>

namespace korvane {

uint32_t section_crc32(std::span<const uint8_t> bytes);

}  // namespace korvane
