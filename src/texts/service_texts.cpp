/*
 * Builds the label, tip and item texts for choosing a service, with the fixed pieces looked up
 * under one context.
 */
#include "texts/service_texts.h"

#include <cstdio>

namespace korvane {
namespace {

// Must match the context spelled out in each QT_TRANSLATE_NOOP, which needs a literal for the
// extraction tool to read.
constexpr const char* kContext = "korvane::ServiceTexts";

}  // namespace

std::string service_label(TextLookup lookup) {
  return look_up(lookup, kContext, QT_TRANSLATE_NOOP("korvane::ServiceTexts", "サービス"));
}

std::string service_tip(TextLookup lookup) {
  return look_up(lookup, kContext,
                 QT_TRANSLATE_NOOP("korvane::ServiceTexts",
                                   "P解析が追うサービス (PATのprogram_number)。映像のあるサービスが複数あるとき、"
                                   "選ぶとそのサービスで解析し直す"));
}

std::string service_item_text(const Service& service, TextLookup lookup) {
  char text[64];
  std::snprintf(text, sizeof text, "%u (PMT 0x%04X)", unsigned{service.program_number}, unsigned{service.pmt_pid});
  // Program 1024 with PMT PID 0x1F0 gives "1024 (PMT 0x01F0)"; without video the remark follows.
  if (service.has_video) return text;
  return text + (" " + look_up(lookup, kContext, QT_TRANSLATE_NOOP("korvane::ServiceTexts", "映像なし")));
}

}  // namespace korvane
