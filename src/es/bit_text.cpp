#include "es/bit_text.h"

namespace korvane {
// Pending: filled in with the readers.
void ByteToBitText(char*, uint8_t) {}
uint32_t BitTextToInt(BitText, uint32_t) { return 0; }
uint32_t BitTextUE(BitText, uint32_t& pos) { return ++pos, 0; }
int32_t BitTextSE(BitText, uint32_t& pos) { return ++pos, 0; }
}  // namespace korvane
