/*
 * Turns analysis values into display strings; each function works from its argument alone and
 * keeps no state. Stream numbers go through hex4, layout values become signed decimals, and
 * positions become zero-padded hex. The labels in mmresult_lines come back untranslated, because
 * QT_TRANSLATE_NOOP only marks them.
 */
#include "texts/stream_texts.h"

#include <cinttypes>
#include <cstdio>

#include "texts/text_lookup.h"

namespace korvane {

std::string hex4(uint32_t value) {
  // Eight digits and the terminator are the most a uint32_t needs; 0x1B gives "001b".
  char text[12];
  std::snprintf(text, sizeof text, "%.4" PRIx32, value);
  return text;
}

std::array<std::string, 3> stream_columns(const StreamRow& row) {
  return {hex4(row.stream_type), hex4(row.pid), row.description.empty() ? std::string("*") : row.description};
}

std::vector<std::pair<std::string, std::string>> ts_property_rows(const TsInfo& info) {
  // The casts make a 32-bit 0xFFFFFFFF show as -1.
  return {{"Packet Size", std::to_string(static_cast<int32_t>(info.packetsize))},
          {"headerdummy", std::to_string(static_cast<int32_t>(info.headerdummy))},
          {"taildummy", std::to_string(static_cast<int32_t>(info.taildummy))},
          {"dummylength", std::to_string(static_cast<int32_t>(info.dummylength))},
          {"filesize", std::to_string(static_cast<int64_t>(info.filesize))}};
}

std::array<std::string, 4> mmresult_lines(const ClipPlan& plan) {
  char pmt[24];
  char start[24];
  std::snprintf(pmt, sizeof pmt, "%012" PRIX64, plan.pmtpos.value_or(0));
  std::snprintf(start, sizeof start, "%012" PRIX64, plan.startpos);
  return {QT_TRANSLATE_NOOP("korvane::StreamTexts", "PMT書き出し位置"), pmt,
          QT_TRANSLATE_NOOP("korvane::StreamTexts", "ビデオ書き出し位置"), start};
}

}  // namespace korvane
