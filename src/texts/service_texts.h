// The window's texts for the PAT's services: the label of the choice and one
// item per service.
#pragma once

#include <string>

#include "ts/psi.h"

namespace korvane {

inline constexpr const char* kServiceLabel = "サービス";
inline constexpr const char* kServiceTip =
    "P解析が追うサービス (PATのprogram_number)。映像のあるサービスが複数あるとき、選ぶとそのサービスで解析し直す";

// "1024 (PMT 0x1FC8)", and " 映像なし" after it when the service has no video.
std::string service_item_text(const Service& service);

}  // namespace korvane
