/*
 * Table-driven check of how a clip's output path is put together from the input path, the output
 * folder and a label. Each row passes through clip_label first, and its result goes into
 * clip_output_path, so a failing row may come from either function.
 */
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

}  // namespace
}  // namespace korvane
