// The window's catalogue as korvane-cli reads it: every finished English
// text of korvane_en.ts is found under its context and source, whatever
// the text holds (XML entities, line breaks, quotes), and a text the
// catalogue lacks stays as written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include "texts/english_catalogue.h"

namespace korvane {
namespace {

// Turns the XML entities of the raw .ts text back into characters, to compare with what
// english_text takes and returns. `&amp;` must stay last in the list: `&amp;lt;` stands for the
// text `&lt;`, and decoding the ampersand first would make it `<`.
std::string xml_text(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, text] : entities) {
    // The search goes on one past the character just put in, so a decoded ampersand is not read
    // again: `&amp;amp;` ends as `&amp;`.
    for (size_t at = s.find(entity); at != std::string::npos; at = s.find(entity, at + 1)) {
      s.replace(at, std::strlen(entity), text);
    }
  }
  return s;
}

TEST(EnglishCatalogue, EveryFinishedTranslationIsFoundUnderItsSource) {
  // The path is joined at compile time, so KORVANE_SOURCE_DIR must be a string literal. Binary
  // mode keeps the line breaks as they are in the file.
  std::ifstream in(KORVANE_SOURCE_DIR "/src/ui/translations/korvane_en.ts", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // `[\s\S]` is used because `.` does not match a line break in this regex grammar. The lazy `*?`
  // ends the body at the first closing tag, so that one match cannot swallow several contexts.
  const std::regex context(R"(<context>\s*<name>([^<]*)</name>([\s\S]*?)</context>)");
  // Only a translation tag without attributes and with some text matches, which passes over
  // entries marked unfinished and empty ones.
  const std::regex message(R"(<source>([^<]*)</source>\s*<translation>([^<]+)</translation>)");
  size_t checked = 0;
  for (auto c = std::sregex_iterator(ts.begin(), ts.end(), context); c != std::sregex_iterator(); ++c) {
    const std::string name = (*c)[1].str();
    // The body needs a named copy, as the inner iterator and its matches point into this string.
    const std::string body = (*c)[2].str();
    for (auto m = std::sregex_iterator(body.begin(), body.end(), message); m != std::sregex_iterator(); ++m) {
      const std::string source = xml_text((*m)[1].str());
      EXPECT_EQ(english_text(name.c_str(), source.c_str()), xml_text((*m)[2].str())) << name << ": " << source;
      ++checked;
    }
  }
  // Without this count the test would pass with no message compared, for instance if the file's
  // layout no longer fitted the expressions.
  EXPECT_GT(checked, 100u) << "the catalogue's messages were not read";
  EXPECT_EQ(english_text("korvane::BoxTexts", "no such text"), "no such text");
  EXPECT_EQ(english_text("no::Context", "解析が終わりました"), "解析が終わりました");
}

// LC_ALL, then LC_MESSAGES, then LANG decide, as the C library takes them.
TEST(EnglishCatalogue, JapaneseOnlyUnderAJapaneseLocale) {
  // A null pointer means that the variable is unset, which is not the same as the empty string.
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    bool japanese;
  };
  // An empty LC_ALL is passed over like an unset one, so LANG "ja" decides there. "C.UTF-8" in
  // LC_ALL wins over a Japanese LANG, and "jv_ID" shows that the first letter alone is not enough.
  const Case cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", true},    {nullptr, nullptr, "en_US.UTF-8", false},
      {nullptr, nullptr, nullptr, false},         {"C.UTF-8", nullptr, "ja_JP.UTF-8", false},
      {nullptr, "ja_JP.eucJP", "en_GB", true},    {"ja_JP.UTF-8", "en_US.UTF-8", "C", true},
      {"", nullptr, "ja", true},                  {nullptr, nullptr, "jv_ID", false},
  };
  // Unsetting matters as much as setting: the environment belongs to the process, and a value left
  // from the previous case would decide this one.
  auto set = [](const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  for (const Case& c : cases) {
    set("LC_ALL", c.lc_all);
    set("LC_MESSAGES", c.lc_messages);
    set("LANG", c.lang);
    EXPECT_EQ(japanese_locale(), c.japanese) << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-")
                                              << " " << (c.lang ? c.lang : "-");
    // Under a Japanese locale there must be no lookup at all, so the source texts are shown as
    // written.
    EXPECT_EQ(terminal_lookup() == nullptr, c.japanese);
  }
}

}  // namespace
}  // namespace korvane
