// Spelling one NAL unit as a BitText: its bytes up to the next start code,
// emulation-prevention bytes dropped, one '0'/'1' character per bit.
#pragma once

#include <cstdint>

namespace korvane {

// Writes the characters of the NAL unit at nal, read from at most length
// bytes, into dst (room for 8 × length characters). Stops before a start
// code 00 00 01 whose following byte has a non-zero nal_unit_type. Returns
// the number of characters written.
uint32_t spell_nal_unit(const uint8_t* nal, uint32_t length, char* dst);

}  // namespace korvane
