// Event names to UTF-8. Two conventions carry them: ARIB STD-B24 8-bit text
// in Japanese (ISDB) broadcasts, decoded by libaribb24, and DVB text, whose
// first byte may choose a character table (0x01-0x0B ISO 8859-5..15,
// 0x10 ISO 8859-n, 0x11 UCS-2, 0x12 KS X 1001, 0x13 GB 2312, 0x14 Big5,
// 0x15 UTF-8; none: the ISO 6937 Latin table with the euro sign at 0xA4).
// Text that cannot be decoded becomes "", never a guess.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace korvane {

// automatic: a short_event_descriptor whose ISO_639_language_code is "jpn"
// is taken as ARIB text, any other as DVB text. ISDB broadcasts label their
// events "jpn" (and rarely anything else); DVB ones name the event's own
// language. A caller that knows the network says so with dvb or arib.
enum class TextCoding { automatic, dvb, arib };

std::string dvb_text_to_utf8(std::span<const uint8_t> text);
std::string arib_text_to_utf8(std::span<const uint8_t> text);

// Chooses by `coding` (and, when automatic, the language code).
std::string event_text_to_utf8(std::span<const uint8_t> text, TextCoding coding,
                               const std::array<char, 3>& iso_639_language_code);

// True when `s` is well-formed UTF-8 holding no control character and no
// U+FFFD; decoders' output must pass it to be kept.
bool is_clean_utf8(const std::string& s);

}  // namespace korvane
