// A reading position over an SPS text, shared by the SPS, VUI and HRD walks.
#pragma once

#include <cstdint>

#include "es/bit_text.h"

namespace korvane {

// Each walk keeps its own position, counted from the text it was handed. The
// reads never look outside that text: missing bits read as 0 and an
// Exp-Golomb code that runs off the end moves the position past it.
struct BitCursor {
  BitText text;
  uint32_t pos = 0;

  // u(n)
  uint32_t u(uint32_t n) {
    const uint32_t v = BitTextToInt(text + pos, n);
    pos += n;
    return v;
  }
  // ue(v)
  uint32_t ue() { return BitTextUE(text + pos, pos); }
  // se(v)
  int32_t se() { return BitTextSE(text + pos, pos); }
  // A field passed over unread.
  void skip(uint32_t n) { pos += n; }
};

}  // namespace korvane
