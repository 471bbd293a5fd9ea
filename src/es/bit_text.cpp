#include "es/bit_text.h"

namespace korvane {

void ByteToBitText(char* dst, uint8_t b) {
  for (int i = 0; i < 8; ++i) dst[i] = (b & (0x80 >> i)) != 0 ? '1' : '0';
}

uint32_t BitTextToInt(BitText text, uint32_t n) {
  const uint32_t inside = n < text.length ? n : text.length;
  uint32_t v = 0;
  for (uint32_t i = 0; i < inside; ++i) v = (v << 1) | (text.chars[i] == '1' ? 1u : 0u);
  // Characters past the end read as 0 bits: they only move v up.
  const uint32_t outside = n - inside;
  return outside >= 32 ? 0 : v << outside;
}

uint32_t BitTextUE(BitText text, uint32_t& pos) {
  uint32_t zeros = 0;
  while (zeros < text.length && text.chars[zeros] != '1') ++zeros;

  if (zeros == text.length) {
    // No '1' before the end: step one past it so the caller's bound test
    // sees the overrun.
    pos += text.length + 1;
    return 0;
  }
  if (zeros == 0) {
    pos += 1;
    return 0;
  }
  const uint32_t code_length = 2 * zeros + 1;
  const uint32_t v = BitTextToInt(text, code_length);
  pos += code_length;
  return v - 1;
}

int32_t BitTextSE(BitText text, uint32_t& pos) {
  const uint32_t k = BitTextUE(text, pos);
  if (k <= 1) return static_cast<int32_t>(k);
  if (k % 2 == 1) return static_cast<int32_t>((uint64_t{k} + 1) / 2);
  return -static_cast<int32_t>(k / 2);
}

}  // namespace korvane
