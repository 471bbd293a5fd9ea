// The window's texts for the PAT's services: the label of the choice and one
// item per service, in the language `lookup` gives (none keeps the Japanese).
#pragma once

#include <string>

#include "texts/text_lookup.h"
#include "ts/psi.h"

namespace korvane {

std::string service_label(TextLookup lookup = nullptr);
std::string service_tip(TextLookup lookup = nullptr);
// "1024 (PMT 0x1FC8)", and " 映像なし" after it when the service has no video.
std::string service_item_text(const Service& service, TextLookup lookup = nullptr);

}  // namespace korvane
