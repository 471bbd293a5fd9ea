/*
 * Formats a plan's two file offsets as label and value pairs in twelve-digit hex; a missing PMT
 * position reads as zeros.
 */
#include "analysis/clip_plan.h"

#include <cinttypes>
#include <cstdio>

namespace korvane {
namespace {

std::string hex12(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%012" PRIX64, value);
  return text;
}

}  // namespace

std::array<std::string, 4> mmresult_lines(const ClipPlan& plan) {
  return {"PMT書き出し位置", hex12(plan.pmtpos.value_or(0)), "ビデオ書き出し位置", hex12(plan.startpos)};
}

}  // namespace korvane
