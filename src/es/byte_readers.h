// Readers over raw bytes: big-endian integers, a masked comparison, and the
// peek-and-shift way of taking a header apart bit by bit.
#pragma once

#include <cstdint>

namespace korvane {

uint32_t ReadBE32(const uint8_t* p);
uint32_t ReadBE24(const uint8_t* p);
uint32_t ReadBE16(const uint8_t* p);

// 0 when (data[i] & mask[i]) == pattern[i] for all i < count; -1 at the first
// mismatch, reading no further byte.
int MaskedCompare(const uint8_t* data, const uint8_t* mask, const uint8_t* pattern, uint32_t count);

// n times: b = (b >> 1) | 0x80. With b = 0 this leaves the top min(n, 8) bits set.
void TopBitMask(int32_t n, uint8_t& b);

// Shifts the 8 × count-bit string of buf left by n bits, zeros entering.
// 0 on success; 2 when count < 2, 1 when n == 0 (buf unchanged in both).
int ShiftLeftBits(uint8_t* buf, uint32_t count, uint32_t n);

uint32_t PeekBits8(const uint8_t* p, uint32_t n);   // n in 1..8
uint32_t PeekBits16(const uint8_t* p, uint32_t n);  // n in 8..15
uint32_t PeekBits32(const uint8_t* p, uint32_t n);  // n in 1..31; reads n/8 + 1 bytes

}  // namespace korvane
