#include <iconv.h>

#include <cerrno>
#include <string>

#include "schedule/event_text.h"

namespace korvane {
namespace {

// The whole of `bytes` through iconv from `charset`; false on any byte it
// cannot convert or on an unknown charset.
bool convert(const char* charset, std::span<const uint8_t> bytes, std::string& out) {
  if (bytes.empty()) return true;
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input(bytes.begin(), bytes.end());
  char* in = input.data();
  size_t in_left = input.size();
  std::string buffer(input.size() * 4 + 16, '\0');
  char* o = buffer.data();
  size_t out_left = buffer.size();
  const size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  size_t flushed = iconv(cd, nullptr, nullptr, &o, &out_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || flushed == static_cast<size_t>(-1) || in_left != 0) return false;
  out.append(buffer.data(), buffer.size() - out_left);
  return true;
}

// Single-byte tables: the C1 control codes 0x80-0x9F are DVB's own
// (emphasis on/off, CR/LF) and are left out; 0x8A becomes a space. In the
// default table 0xA4 is the euro sign.
bool convert_8bit(const char* charset, std::span<const uint8_t> bytes, bool euro_at_a4, std::string& out) {
  size_t run = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    const bool end = i == bytes.size();
    const uint8_t b = end ? 0 : bytes[i];
    const bool control = !end && b >= 0x80 && b <= 0x9F;
    const bool euro = !end && euro_at_a4 && b == 0xA4;
    if (!end && !control && !euro) continue;
    if (!convert(charset, bytes.subspan(run, i - run), out)) return false;
    if (control && b == 0x8A) out += ' ';
    if (euro) out += "\xE2\x82\xAC";
    run = i + 1;
  }
  return true;
}

// UCS-2 control codes U+E080-U+E09F are DVB's own and are left out, U+E08A
// as a space.
bool convert_ucs2(std::span<const uint8_t> bytes, std::string& out) {
  if (bytes.size() % 2 != 0) return false;
  size_t run = 0;
  for (size_t i = 0; i <= bytes.size(); i += 2) {
    const bool end = i == bytes.size();
    const bool control = !end && bytes[i] == 0xE0 && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9F;
    if (!end && !control) continue;
    if (!convert("UCS-2BE", bytes.subspan(run, i - run), out)) return false;
    if (control && bytes[i + 1] == 0x8A) out += ' ';
    run = i + 2;
  }
  return true;
}

}  // namespace

std::string dvb_text_to_utf8(std::span<const uint8_t> text) {
  std::string out;
  if (text.empty()) return out;
  const uint8_t first = text[0];
  bool ok = false;
  if (first >= 0x20) {
    ok = convert_8bit("ISO_6937", text, true, out);
  } else if (first >= 0x01 && first <= 0x0B) {
    const std::string charset = "ISO-8859-" + std::to_string(first + 4);
    ok = convert_8bit(charset.c_str(), text.subspan(1), false, out);
  } else if (first == 0x10) {
    // Two more bytes: 0x00 and the part number of ISO/IEC 8859.
    if (text.size() >= 3 && text[1] == 0x00 && text[2] >= 1 && text[2] <= 15 && text[2] != 12) {
      const std::string charset = "ISO-8859-" + std::to_string(text[2]);
      ok = convert_8bit(charset.c_str(), text.subspan(3), false, out);
    }
  } else if (first == 0x11) {
    ok = convert_ucs2(text.subspan(1), out);
  } else if (first == 0x12) {
    ok = convert("EUC-KR", text.subspan(1), out);
  } else if (first == 0x13) {
    ok = convert("GB2312", text.subspan(1), out);
  } else if (first == 0x14) {
    ok = convert("BIG5", text.subspan(1), out);
  } else if (first == 0x15) {
    ok = convert("UTF-8", text.subspan(1), out);
  }
  // 0x00, 0x0C-0x0F, 0x16-0x1F: reserved or compressed tables, not decoded.
  if (!ok || !is_clean_utf8(out)) return {};
  return out;
}

}  // namespace korvane
