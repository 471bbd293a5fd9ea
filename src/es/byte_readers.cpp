#include "es/byte_readers.h"

namespace korvane {
// Pending: filled in with the readers.
uint32_t ReadBE32(const uint8_t*) { return 0; }
uint32_t ReadBE24(const uint8_t*) { return 0; }
uint32_t ReadBE16(const uint8_t*) { return 0; }
int MaskedCompare(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t) { return -1; }
void TopBitMask(int32_t, uint8_t&) {}
int ShiftLeftBits(uint8_t*, uint32_t, uint32_t) { return 1; }
uint32_t PeekBits8(const uint8_t*, uint32_t) { return 0; }
uint32_t PeekBits16(const uint8_t*, uint32_t) { return 0; }
uint32_t PeekBits32(const uint8_t*, uint32_t) { return 0; }
}  // namespace korvane
