// korvane-cli's words follow the locale: the Japanese texts exactly under a
// Japanese one, English under any other; JSON keeps its keys, and its
// `messages` and `log` the Japanese texts whatever the locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/scan_fixtures.h"
#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

using fixtures::Bytes;
using namespace korvane::testing;

// Kana and kanji (the texts' Japanese; the recordings here have no names).
bool has_japanese(const std::string& text) {
  // Works on raw UTF-8 bytes. The first branch covers U+3040 to U+30FF, hiragana and katakana; the
  // second covers U+4000 to U+9FFF, which takes in the common kanji: 解 is E8 A7 A3 and matches
  // there. Japanese punctuation such as 、 (E3 80 81) does not count.
  static const std::regex japanese("\xE3[\x81-\x83][\x80-\xBF]|[\xE4-\xE9][\x80-\xBF][\x80-\xBF]");
  return std::regex_search(text, japanese);
}

// Sets LC_ALL for the whole test process while the object lives, so programs started meanwhile can
// inherit it.
class Locale {
 public:
  // The old value is copied into a string before setenv runs, since setenv may invalidate the
  // pointer getenv returned.
  explicit Locale(const char* name) : old_(std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "") {
    ::setenv("LC_ALL", name, 1);
  }
  // An LC_ALL that was unset comes back set but empty, which POSIX locale lookup treats the same
  // way.
  ~Locale() { ::setenv("LC_ALL", old_.c_str(), 1); }

 private:
  std::string old_;
};

struct Outputs {
  std::string out, err;
};

// Joins the output of all five runs and drops their exit statuses, as the missing recording is
// there to bring out an error text.
Outputs every_command(const std::string& recording, const std::string& folder) {
  Outputs all;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"analyse", recording},
           {"analyse", "--verbose", recording},
           {"write", "--out", folder, recording},
           {"analyse", folder + "/missing.ts"},
           {"write", "--help"}}) {
    const CliResult run = run_cli(args);
    all.out += run.out;
    all.err += run.err;
  }
  return all;
}

TEST(CliLanguage, EnglishUnderAnyOtherLocale) {
  fixtures::ScratchDir dir;
  const std::string recording = dir.write("rec.ts", stereo_then_surround());
  for (const char* locale : {"en_US.UTF-8", "C.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    // Must be a named object: a temporary would restore LC_ALL at once, before the runs below.
    const Locale english(locale);
    fixtures::ScratchDir out;
    const Outputs run = every_command(recording, out.path());
    EXPECT_FALSE(has_japanese(run.out)) << run.out;
    EXPECT_FALSE(has_japanese(run.err)) << run.err;
    // The newlines on both sides make the heading match only as a whole line.
    EXPECT_NE(run.out.find("\nVideo write position\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("The analysis has finished"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("The clip has been written"), std::string::npos) << run.err;

    // JSON: keys and codes as ever, the Japanese texts kept in messages.
    const CliResult json = run_cli({"analyse", "--json", recording});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_FALSE(has_japanese(json.err)) << json.err;
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["result"], "ok");
    EXPECT_EQ(report["messages"], nlohmann::json({"解析が終わりました"}));
  }
}

TEST(CliLanguage, JapaneseTextsUnderAJapaneseLocale) {
  fixtures::ScratchDir dir;
  const std::string recording = dir.write("rec.ts", stereo_then_surround());
  const Locale japanese("ja_JP.UTF-8");
  fixtures::ScratchDir out;
  const Outputs run = every_command(recording, out.path());
  EXPECT_NE(run.out.find("PMT書き出し位置\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nビデオ書き出し位置\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find(recording + ": 解析が終わりました\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(recording + ": 出力が終わりました\n"), std::string::npos) << run.err;
  // Guards the English test: a pattern that never matched would let its EXPECT_FALSE checks pass
  // on any text.
  EXPECT_TRUE(has_japanese(run.out) && has_japanese(run.err)) << "the check the English runs pass";
}

}  // namespace
}  // namespace korvane::cli_testing
