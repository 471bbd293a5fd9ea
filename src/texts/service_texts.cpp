#include "texts/service_texts.h"

#include <cstdio>

namespace korvane {

std::string service_item_text(const Service& service) {
  char text[64];
  std::snprintf(text, sizeof text, "%u (PMT 0x%04X)%s", unsigned{service.program_number}, unsigned{service.pmt_pid},
                service.has_video ? "" : " 映像なし");
  return text;
}

}  // namespace korvane
