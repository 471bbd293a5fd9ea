// The window's texts for what a command met: its message boxes, in Japanese
// as the window has always shown them (or through a lookup in another language), with the system's reason where a
// failure comes from the system.
#pragma once

#include <string>
#include <vector>

#include "analysis/analyse.h"
#include "analysis/fault.h"
#include "texts/text_lookup.h"

namespace korvane {

// The box text of a fault; "" for none. `path` names the recording a
// failed open was of.
std::string fault_box_text(const Fault& fault, const std::string& path = {}, TextLookup lookup = nullptr);

// Every box an analysis shows, in order: each lost sync byte ("not 47 = N"),
// "Stop" when stopped, then the failure's text.
std::vector<std::string> analysis_box_texts(const Analysis& analysis, const std::string& path = {},
                                            TextLookup lookup = nullptr);

// The closing box of an analysis that ended done ("" otherwise): its end,
// with a caution when only one audio record was found.
std::string analysis_notice(const Analysis& analysis, TextLookup lookup = nullptr);

// The closing box of a finished write; a piece of the catalogue's.
inline constexpr const char* kWriteNotice = QT_TRANSLATE_NOOP("korvane::BoxTexts", "出力が終わりました");
// The question before the recording at `path` is trimmed in place.
std::string in_place_question(const std::string& path, TextLookup lookup = nullptr);

}  // namespace korvane
