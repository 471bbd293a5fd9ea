#include "analysis/clip_plan.h"

#include <cstdio>

namespace korvane {
namespace {

std::string hex12(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%012X", value);
  return text;
}

}  // namespace

std::array<std::string, 4> mmresult_lines(const ClipPlan& plan) {
  return {"PMT書き出し位置", hex12(plan.pmtpos), "ビデオ書き出し位置", hex12(plan.startpos)};
}

}  // namespace korvane
