/*
 * Picks the decoder for event text and checks the UTF-8 that results. An explicit coding overrides
 * the language code, which matters only for automatic; is_clean_utf8 is a separate check that
 * stops at the first bad sequence.
 */
#include "schedule/event_text.h"

namespace korvane {

std::string event_text_to_utf8(std::span<const uint8_t> text, TextCoding coding,
                               const std::array<char, 3>& iso_639_language_code) {
  if (coding == TextCoding::automatic) {
    const bool japanese = iso_639_language_code == std::array<char, 3>{'j', 'p', 'n'};
    coding = japanese ? TextCoding::arib : TextCoding::dvb;
  }
  return coding == TextCoding::arib ? arib_text_to_utf8(text) : dvb_text_to_utf8(text);
}

bool is_clean_utf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    uint32_t cp = 0;
    size_t len = 0;
    if (b < 0x80) {
      cp = b, len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F, len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07, len = 4;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Smallest code point each length may carry, so overlong forms fail: C0 AF decodes to 0x2F,
    // below the 0x80 that two bytes need.
    static constexpr uint32_t kShortest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kShortest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // Tab and newline count as controls too, and C2 85 fails as 0x85; an empty string passes.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0xFFFD) return false;
    i += len;
  }
  return true;
}

}  // namespace korvane
