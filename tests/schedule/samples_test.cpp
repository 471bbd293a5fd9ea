// The section reader and the parsers on published captures, against the
// publishers' own listings beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "fixtures/ts_builder.h"
#include "schedule/eit.h"
#include "ts/section_assembler.h"
#include "schedule/time_tables.h"

namespace korvane {
namespace {

// Runs the section assembler and the parsers over capture files on disk and compares the results
// with text listings or, for the ARIB capture, a table in the test. sections_of turns a capture
// into sections, a parser reads each one, and the small text helpers format the values exactly as
// the listings write them, so plain string comparison is enough. A test whose capture is absent is
// skipped.
std::string sample(const char* name) { return std::string(KORVANE_SAMPLES_DIR) + "/" + name; }

// Feeds the file to one assembler packet by packet, with each packet's byte offset, and gathers
// the finished sections of PIDs 0x0012 (EIT) and 0x0014 (TDT and TOT). One assembler must serve
// the whole file, since a section may span several packets.
std::vector<Section> sections_of(const std::string& path) {
  const fixtures::Bytes file = fixtures::read_file(path);
  SectionAssembler assembler({0x0012, 0x0014});
  std::vector<Section> out;
  // Packets are taken from offset 0 in steps of 188 with no search for a sync byte. An incomplete
  // tail is left out: for 400 bytes the loop reads at 0 and 188, then stops because 376 + 188
  // exceeds 400.
  for (size_t at = 0; at + 188 <= file.size(); at += 188) {
    assembler.push(std::span<const uint8_t>(file).subspan(at, 188), at, out);
  }
  return out;
}

// Pads to two digits as the listings do: 9 gives "09", 51 gives "51".
std::string two(unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string date_text(const CivilTime& c) {
  return std::to_string(c.year) + "/" + two(c.month) + "/" + two(c.day);
}
std::string time_text(const CivilTime& c) { return two(c.hour) + ":" + two(c.minute) + ":" + two(c.second); }

// A file that cannot be opened gives an empty vector, not an error, so callers check the number of
// lines or entries they got.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(SampleSections, DvbClockMatchesTheSummary) {
  const std::string path = sample("tsduck-test--test-184.ts");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "samples not present";
  int tot = 0, tdt = 0;
  std::string first, last;
  for (const Section& s : sections_of(path)) {
    TimeSection t;
    // The PID test comes first, so EIT sections are passed over without being parsed.
    if (s.pid != 0x0014 || parse_time_section(s.bytes, t) != TimeSectionStatus::ok) continue;
    (t.table_id == kTotTableId ? tot : tdt)++;
    const CivilTime c = to_civil(t.utc_time);
    const std::string text = date_text(c) + " " + time_text(c);
    // The first time is kept and the last is overwritten on each pass, so both follow the order of
    // sections in the file.
    if (first.empty()) first = text;
    last = text;
  }
  EXPECT_EQ(tot, 30);
  EXPECT_EQ(tdt, 4);
  EXPECT_EQ(first, "2019/01/22 12:51:09");
  // "Last UTC:" of the publisher's summary.
  const std::vector<std::string> summary = lines_of(sample("tsduck-test--test-184.summary.txt"));
  // Must be an ASSERT: it ends the test before summary[3] is read from a shorter or missing file.
  ASSERT_GT(summary.size(), 3u);
  EXPECT_EQ(summary[3], "Last UTC:      " + last);
}

TEST(SampleSections, DvbEventsMatchTheEpgListing) {
  const std::string path = sample("tsduck-test--test-184.ts");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "samples not present";
  // Every event line of the listing as "date, hh:mm, N mn, name".
  std::set<std::string> listed;
  const std::regex date(R"(^(\d{4}/\d\d/\d\d)$)");
  const std::regex event(R"(^  (\d\d:\d\d), (\d+) mn, (.*)$)");
  std::string day;
  std::smatch m;
  for (const std::string& line : lines_of(sample("tsduck-test--test-184.epg.txt"))) {
    // A date stands on its own line and holds for the event lines below it, so day carries over
    // from one pass to the next.
    if (std::regex_match(line, m, date)) day = m[1];
    if (std::regex_match(line, m, event)) listed.insert(day + ", " + std::string(m[1]) + ", " + std::string(m[2]) + " mn, " + std::string(m[3]));
  }
  ASSERT_FALSE(listed.empty());
  int sections = 0, checked = 0, accented = 0;
  for (const Section& s : sections_of(path)) {
    // Byte 0 of a section is its table_id. Other EIT tables share this PID and would upset the
    // count of 597.
    if (s.pid != 0x0012 || s.bytes[0] != kEitPresentFollowingActual) continue;
    EitSection eit;
    ASSERT_EQ(parse_eit(s.bytes, TextCoding::automatic, eit), EitStatus::ok);
    ++sections;
    for (const EitEvent& e : eit.events) {
      // An event with an undefined start or duration cannot be written as a listing line, so it is
      // not looked up.
      if (!e.start_time || !e.duration) continue;
      const CivilTime c = to_civil(*e.start_time);
      // The duration is in seconds and the listing has whole minutes, so the division drops the
      // rest: 5459 s gives 90 mn.
      const std::string line = date_text(c) + ", " + two(c.hour) + ":" + two(c.minute) + ", " +
                               std::to_string(*e.duration / 60) + " mn, " + e.event_name;
      EXPECT_TRUE(listed.count(line)) << line;
      ++checked;
      // 0xC3 leads the UTF-8 form of letters such as é (C3 A9). Counting them shows that names
      // beyond ASCII were among those matched.
      if (e.event_name.find("\xC3") != std::string::npos) ++accented;
    }
  }
  EXPECT_EQ(sections, 597);  // "EITp/f actual" of the summary
  EXPECT_GT(checked, 0);
  EXPECT_GT(accented, 0);
}

TEST(SampleSections, HostileTdtsMatchTheTableListing) {
  const std::string path = sample("tsduck-test--test-120.ts");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "samples not present";
  std::vector<std::string> listed;
  const std::regex utc(R"(^    UTC time: (.*)$)");
  std::smatch m;
  for (const std::string& line : lines_of(sample("tsduck-test--test-120.tables.txt"))) {
    if (std::regex_match(line, m, utc)) listed.push_back(m[1]);
  }
  std::vector<std::string> read;
  for (const Section& s : sections_of(path)) {
    TimeSection t;
    // There is no PID test here: EIT sections are dropped by the parser's status, as are time
    // sections it refuses.
    if (parse_time_section(s.bytes, t) != TimeSectionStatus::ok) continue;
    const CivilTime c = to_civil(t.utc_time);
    read.push_back(date_text(c) + " " + time_text(c));
  }
  EXPECT_EQ(listed.size(), 30u);
  // Vectors, not sets, are compared, so order and repeats count too. The fixed size of 30 above
  // keeps two empty lists from passing.
  EXPECT_EQ(read, listed);
}

TEST(SampleSections, AribScheduleSectionNames) {
  const std::string path = sample("ariblib--test_aa.ts");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "samples not present";
  const std::vector<Section> sections = sections_of(path);
  ASSERT_EQ(sections.size(), 1u);
  EitSection eit;
  ASSERT_EQ(parse_eit(sections[0].bytes, TextCoding::automatic, eit), EitStatus::ok);
  EXPECT_EQ(eit.table_id, 0x50);
  EXPECT_EQ(eit.service_id, 23656);
  // The names and times the sample's README lists (JST as broadcast).
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"06:00:00 1800", "北海道・東北ふるさとタイム　＃５８　北海道特集"},
      {"06:30:00 1800", "テレビショッピング"},
      {"07:00:00 1800", "ＣＮＮｊ〜世界のニュース〜"},
      {"07:30:00 1800", "まるごと動物ウォッチ　＃１７　静岡市立日本平動物園（静岡県）"},
      {"08:00:00 3600", "ＱＶＣ"},
  };
  ASSERT_EQ(eit.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const EitEvent& e = eit.events[i];
    // Both optionals are dereferenced below, so an undefined one has to end the test here.
    ASSERT_TRUE(e.start_time && e.duration);
    const CivilTime c = to_civil(*e.start_time);
    EXPECT_EQ(date_text(c), "2016/01/18");
    EXPECT_EQ(time_text(c) + " " + std::to_string(*e.duration), expected[i].first);
    EXPECT_EQ(e.event_name, expected[i].second);
  }
}

}  // namespace
}  // namespace korvane
