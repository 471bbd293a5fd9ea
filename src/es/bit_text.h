// BitText: a syntax structure spelled as one character per bit ('1' set, any
// other character clear), read by position with fixed-width and Exp-Golomb
// readers that never look past the text's end.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// A view of a text from some position on; it knows how many characters it has.
struct BitText {
  const char* chars = nullptr;
  uint32_t length = 0;

  // The same text seen from position pos on; empty once pos reaches the end.
  BitText operator+(uint32_t pos) const {
    if (pos >= length) return BitText{chars + length, 0};
    return BitText{chars + pos, length - pos};
  }
};

// Writes the 8 characters of b, most significant bit first; no terminator.
void ByteToBitText(char* dst, uint8_t b);

// The first n characters as an unsigned number (low 32 bits kept); characters
// beyond the text read as 0. Moves no counter.
uint32_t BitTextToInt(BitText text, uint32_t n);

// ue(v) and se(v) starting at text; add the code's length to pos. A code that
// runs off the end of the text adds more than the characters that were left.
uint32_t BitTextUE(BitText text, uint32_t& pos);
int32_t BitTextSE(BitText text, uint32_t& pos);

}  // namespace korvane
