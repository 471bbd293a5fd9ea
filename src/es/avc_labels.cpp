#include "es/avc_labels.h"

#include <array>
#include <cstdio>

namespace korvane {
namespace {

// Sample aspect ratios of aspect_ratio_idc 0 to 13.
constexpr std::array<const char*, 14> kAspectLabels = {"Unspecified", "1:1",   "12:11", "10:11", "16:11",
                                                       "40:33",       "24:11", "20:11", "32:11", "80:33",
                                                       "18:11",       "15:11", "64:33", "160:99"};

const char* profile_name(uint8_t profile) {
  switch (profile) {
    case 66: return "Baseline";
    case 77: return "Main";
    case 88: return "Extended";
    case 100: return "High";
    case 110: return "High 10";
    case 122: return "High 4:2:2";
    case 144: return "High 4:4:4";
    default: return nullptr;
  }
}

// These levels print without a fraction: 40 becomes "4", not "4.0".
bool is_whole_level(uint8_t level) { return level == 10 || level == 20 || level == 30 || level == 40 || level == 50; }

// Listed one by one because not every number is accepted: 52 ends as "UnknownLevel(52)".
bool is_point_level(uint8_t level) {
  switch (level) {
    case 11: case 12: case 13: case 21: case 22: case 31: case 32: case 41: case 42: case 51: return true;
    default: return false;
  }
}

}  // namespace

void AVC_AspectLabel(char* dest, uint8_t code) {
  // Code 255 would print as "Unknown(255)"; fill_result writes that one as sar_width:sar_height
  // instead of calling here.
  if (code < kAspectLabels.size()) {
    std::snprintf(dest, 32, "%s", kAspectLabels[code]);
  } else {
    std::snprintf(dest, 32, "Unknown(%d)", code);
  }
}

void AVC_ProfileLevelLabel(char* dest, uint32_t capacity, uint8_t profile, uint8_t level) {
  char profile_text[32];
  if (const char* name = profile_name(profile)) {
    std::snprintf(profile_text, sizeof profile_text, "%s", name);
  } else {
    // At most 19 characters, "UnknownProfile(255)"; joined to "UnknownLevel(255)" it makes 37.
    std::snprintf(profile_text, sizeof profile_text, "UnknownProfile(%d)", profile);
  }

  char level_text[32];
  if (is_whole_level(level)) {
    std::snprintf(level_text, sizeof level_text, "%d", level / 10);
  } else if (is_point_level(level)) {
    std::snprintf(level_text, sizeof level_text, "%d.%d", level / 10, level % 10);
  } else {
    std::snprintf(level_text, sizeof level_text, "UnknownLevel(%d)", level);
  }

  // Two unknown codes make a label longer than the 32-character field; it
  // is cut, not refused.
  std::snprintf(dest, capacity, "%s@%s", profile_text, level_text);
}

}  // namespace korvane
