#include "es/byte_readers.h"

#include <cstring>

namespace korvane {

uint32_t ReadBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint32_t ReadBE24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[2]}; }

uint32_t ReadBE16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | uint32_t{p[1]}; }

int MaskedCompare(const uint8_t* data, const uint8_t* mask, const uint8_t* pattern, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if ((data[i] & mask[i]) != pattern[i]) return -1;
  }
  return 0;
}

void TopBitMask(int32_t n, uint8_t& b) {
  // Past eight rounds the byte is 0xFF and stays so; stopping there keeps a
  // huge n from looping for nothing.
  for (int32_t i = 0; i < n && i < 8; ++i) b = static_cast<uint8_t>((b >> 1) | 0x80);
}

namespace {
uint8_t top_bits(uint32_t n) {
  uint8_t mask = 0;
  TopBitMask(static_cast<int32_t>(n), mask);
  return mask;
}
}  // namespace

int ShiftLeftBits(uint8_t* buf, uint32_t count, uint32_t n) {
  if (count < 2) return 2;
  if (n == 0) return 1;

  if (n >= 8) {
    // Whole bytes move first; a shift past the end of the buffer leaves zeros.
    const uint32_t k = n / 8 < count ? n / 8 : count;
    std::memmove(buf, buf + k, count - k);
    std::memset(buf + (count - k), 0, k);
    n %= 8;
  }

  const uint8_t m = top_bits(n);
  if (n == 0) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Byte i + 1 is still unshifted here, so its top bits are the ones that
    // belong at the bottom of byte i.
    const uint8_t next = i + 1 < count ? buf[i + 1] : 0;
    buf[i] = static_cast<uint8_t>(((buf[i] & ~m) << n) | ((next & m) >> (8 - n)));
  }
  return 0;
}

uint32_t PeekBits8(const uint8_t* p, uint32_t n) { return (p[0] & top_bits(n)) >> (8 - n); }

uint32_t PeekBits16(const uint8_t* p, uint32_t n) {
  const uint32_t r = n % 8;
  return ((uint32_t{p[0]} << 8) + (p[1] & top_bits(r))) >> (8 - r);
}

uint32_t PeekBits32(const uint8_t* p, uint32_t n) {
  const uint32_t k = n / 8;
  const uint32_t r = n % 8;
  uint32_t v = 0;
  for (uint32_t i = 0; i < k; ++i) v = (v << 8) | p[i];
  // p[k] is read even when r is 0; its mask is then empty.
  v = (v << 8) + (p[k] & top_bits(r));
  return v >> (8 - r);
}

}  // namespace korvane
