#include <gtest/gtest.h>

#include <string>

#include "writer/clip_name.h"

namespace korvane {
namespace {

struct NameCase {
  const char* name;
  const char* input;
  const char* folder;
  const char* caption;
  // Picture size, which shows in the label only when the caption is empty; 0 by 0 then leaves the
  // parentheses empty, as in "news().ts".
  int32_t horizontal;
  int32_t vertical;
  const char* output;
};

// The first row gives a size that differs from its caption, 1920x1080 against 1440x1080, so a
// label built from the wrong source fails.
const NameCase kCases[] = {
    {"caption_labels_the_clip", "/rec/news.ts", "/clips/", "1440x1080 2ch", 1920, 1080, "/clips/news(1440x1080 2ch).ts"},
    {"only_the_last_dot_cuts", "/rec/a.b.ts", "/out/", "720x480 2ch", 0, 0, "/out/a.b(720x480 2ch).ts"},
    {"no_extension_ends_with_parenthesis", "/rec/capture", "/out/", "1920x1080 5.1ch", 0, 0,
     "/out/capture(1920x1080 5.1ch)"},
    {"dot_in_folder_is_not_an_extension", "/rec.d/capture", "/out/", "x", 0, 0, "/out/capture(x)"},
    {"no_caption_takes_picture_size", "/rec/news.ts", "/out/", "", 1440, 1080, "/out/news(1440x1080).ts"},
    {"no_caption_no_size_empty_label", "/rec/news.ts", "/out/", "", 0, 0, "/out/news().ts"},
    {"folder_without_separator_gets_one", "/rec/news.ts", "/out", "a", 0, 0, "/out/news(a).ts"},
    {"relative_input_name", "news.m2ts", "/out/", "a", 0, 0, "/out/news(a).m2ts"},
    {"utf8_names_pass_through", "/録画/ニュース.ts", "/出力/", "1440x1080 2ch", 0, 0,
     "/出力/ニュース(1440x1080 2ch).ts"},
};

class ClipName : public testing::TestWithParam<NameCase> {};

TEST_P(ClipName, JoinsFolderBaseLabelExtension) {
  const NameCase& c = GetParam();
  EXPECT_EQ(clip_output_path(c.input, c.folder, clip_label(c.caption, c.horizontal, c.vertical)), c.output);
}

// Row names become gtest test names, so they must be unique and use only ASCII letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ClipName, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A name a file system takes has at most 255 bytes; a made name is cut
// before its extension, never inside a UTF-8 character, and a number that
// tells it from a name in use goes before the extension too.
TEST(ClipName, MadeNamesFitAndNumbersGoBeforeTheExtension) {
  const std::string cyrillic = repeated("\xD0\xB0", 200);  // 200 x U+0430: 400 bytes
  const std::string kanji = repeated("\xE7\x95\xAA", 124);  // 124 x U+756A: 372 bytes
  struct Case {
    std::string name;
    int number;
    std::string expected;
  } cases[] = {
      {"news.ts", 1, "news.ts"},
      {"news.ts", 2, "news (2).ts"},
      {"news(1440x1080 2ch).m2ts", 12, "news(1440x1080 2ch) (12).m2ts"},
      {"capture", 3, "capture (3)"},
      {"Mr. Smith Goes On", 2, "Mr. Smith Goes On (2)"},  // not an extension: a space follows the dot
      {".ts", 2, ".ts (2)"},                              // a leading dot is no extension
      {cyrillic + ".ts", 1, repeated("\xD0\xB0", 126) + ".ts"},      // 252 + 3 bytes
      {cyrillic + ".ts", 2, repeated("\xD0\xB0", 124) + " (2).ts"},  // 248 + 7: 125 letters would split one
      {"20240310-2000 " + kanji + ".ts", 1, "20240310-2000 " + repeated("\xE7\x95\xAA", 79) + ".ts"},
      {std::string(300, 'x'), 1, std::string(255, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40) + " #" + std::to_string(c.number));
    const std::string made = numbered_name(c.name, c.number);
    EXPECT_EQ(made, c.expected);
    EXPECT_LE(made.size(), kNameMaxBytes);
  }
  // The usual name of a recording with a long name is cut the same way.
  const std::string long_input = "/rec/" + std::string(250, 'n') + ".ts";
  EXPECT_EQ(clip_output_path(long_input, "/out/", "1440x1080 2ch"), "/out/" + std::string(250, 'n') + "(1.ts");
}

}  // namespace
}  // namespace korvane
