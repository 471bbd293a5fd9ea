/*
 * Checks the text that AVC_AspectLabel and AVC_ProfileLevelLabel write into a caller's buffer,
 * through two helpers that return it as a std::string.
 */
#include "es/avc_labels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace korvane {
namespace {

std::string aspect(uint8_t code) {
  char dest[32];
  // With no zero bytes left in the buffer, the terminator has to come from the call itself.
  std::memset(dest, 'x', sizeof dest);
  AVC_AspectLabel(dest, code);
  return dest;
}

// The capacity counts the terminator. The buffer is larger than the default 32, so even the
// longest label, 37 characters, would fit uncut and then fail the comparison.
std::string profile_level(uint8_t profile, uint8_t level, uint32_t capacity = 32) {
  char dest[64];
  std::memset(dest, 'x', sizeof dest);
  AVC_ProfileLevelLabel(dest, capacity, profile, level);
  return dest;
}

TEST(AvcAspectLabel, TableAndUnknown) {
  const char* const labels[] = {"Unspecified", "1:1",   "12:11", "10:11", "16:11", "40:33",  "24:11",
                                "20:11",       "32:11", "80:33", "18:11", "15:11", "64:33", "160:99"};
  for (uint8_t code = 0; code < 14; ++code) EXPECT_EQ(aspect(code), labels[code]) << int{code};
  EXPECT_EQ(aspect(14), "Unknown(14)");
  EXPECT_EQ(aspect(255), "Unknown(255)");
}

TEST(AvcProfileLevelLabel, Examples) {
  struct Case {
    uint8_t profile;
    uint8_t level;
    const char* label;
  };
  // The tens digit of the level is the major number and the units digit the minor, dropped when 0:
  // 41 gives 4.1, 40 gives 4. Following that pattern is not enough, as 14 and 52 are unknown.
  const Case cases[] = {
      {100, 40, "High@4"},         {77, 30, "Main@3"},          {66, 13, "Baseline@1.3"},
      {100, 41, "High@4.1"},       {88, 10, "Extended@1"},      {110, 51, "High 10@5.1"},
      {122, 22, "High 4:2:2@2.2"}, {144, 50, "High 4:4:4@5"},   {66, 11, "Baseline@1.1"},
      {77, 12, "Main@1.2"},        {77, 21, "Main@2.1"},        {77, 31, "Main@3.1"},
      {77, 32, "Main@3.2"},        {100, 42, "High@4.2"},       {100, 20, "High@2"},
      {44, 40, "UnknownProfile(44)@4"},
      {100, 52, "High@UnknownLevel(52)"},
      {100, 9, "High@UnknownLevel(9)"},
      {100, 14, "High@UnknownLevel(14)"},
      {0, 0, "UnknownProfile(0)@UnknownLevel("},  // 33 characters, cut to 31
  };
  for (const Case& c : cases) EXPECT_EQ(profile_level(c.profile, c.level), c.label) << int{c.profile} << "/" << int{c.level};
}

TEST(AvcProfileLevelLabel, CutToCapacity) {
  // 36 characters joined; 31 kept.
  EXPECT_EQ(profile_level(200, 60), std::string("UnknownProfile(200)@UnknownLevel(60)").substr(0, 31));
  EXPECT_EQ(profile_level(255, 255), std::string("UnknownProfile(255)@UnknownLevel(255)").substr(0, 31));
  EXPECT_EQ(profile_level(100, 40, 4), "Hig");
  // Room for the terminator alone.
  EXPECT_EQ(profile_level(100, 40, 1), "");
}

}  // namespace
}  // namespace korvane
