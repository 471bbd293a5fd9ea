#include "es/nal_text.h"

#include "es/bit_text.h"

namespace korvane {

uint32_t spell_nal_unit(const uint8_t* nal, uint32_t length, char* dst) {
  uint32_t written = 0;
  uint32_t i = 0;
  while (i < length) {
    // nal_unit_type 0 is unspecified, so such a start code is taken as data.
    const bool start_code = length - i >= 4 && nal[i] == 0x00 && nal[i + 1] == 0x00 && nal[i + 2] == 0x01;
    if (start_code && (nal[i + 3] & 0x1F) != 0) break;
    if (length - i >= 3 && nal[i] == 0x00 && nal[i + 1] == 0x00 && nal[i + 2] == 0x03) {
      ByteToBitText(dst + written, nal[i]);
      ByteToBitText(dst + written + 8, nal[i + 1]);
      written += 16;
      i += 3;  // emulation_prevention_three_byte dropped
      continue;
    }
    ByteToBitText(dst + written, nal[i]);
    written += 8;
    ++i;
  }
  return written;
}

}  // namespace korvane
