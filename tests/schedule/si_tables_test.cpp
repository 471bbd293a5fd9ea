// TOT/TDT and EIT sections written here, and event names in both text
// conventions, read back.
#include <gtest/gtest.h>

#include "fixtures/section_writer.h"
#include "schedule/broadcast_time.h"
#include "schedule/eit.h"
#include "schedule/event_text.h"
#include "schedule/time_tables.h"

namespace korvane {
namespace {

using fixtures::Bytes;

// Builds time and event sections in memory, parses them and checks each field, then does the same
// for date arithmetic and for event names given as raw bytes. The fixtures write the sections and
// also supply the expected day numbers through mjd_of. Refused input is covered beside the good:
// sections come back with a status that names the reason, while undecodable names come back as an
// empty string.
TEST(TimeTables, TotAndTdtGiveUtcTimeAsBroadcast) {
  const fixtures::SiTime t{2019, 1, 22, 12 * 3600 + 51 * 60 + 9};
  for (const Bytes& section : {fixtures::tdt_section(t), fixtures::tot_section(t)}) {
    TimeSection out;
    ASSERT_EQ(parse_time_section(section, out), TimeSectionStatus::ok);
    EXPECT_EQ(out.table_id, section[0]);
    EXPECT_EQ(out.utc_time.mjd, fixtures::mjd_of(2019, 1, 22));
    // 12:51:09 is 43200 + 3060 + 9 = 46269 seconds into the day.
    EXPECT_EQ(out.utc_time.seconds, 46269u);
    EXPECT_EQ(to_civil(out.utc_time), (CivilTime{2019, 1, 22, 12, 51, 9}));
  }
}

TEST(TimeTables, Refused) {
  const fixtures::SiTime t{2019, 1, 22, 0};
  Bytes bad_digit = fixtures::tdt_section(t);
  // The time is BCD, two decimal digits to a byte, so the low digit A is invalid whatever the
  // range.
  bad_digit[6] = 0x6A;  // minutes "6A"
  Bytes bad_hour = fixtures::tdt_section(t);
  // Hour 24 has two valid digits but lies past 23, so this case needs the range check and not the
  // digit check.
  bad_hour[5] = 0x24;
  Bytes short_one = fixtures::tdt_section(t);
  // Six bytes end after the hour, leaving no minutes or seconds to read.
  short_one.resize(6);
  TimeSection out;
  EXPECT_EQ(parse_time_section(bad_digit, out), TimeSectionStatus::bad_time);
  EXPECT_EQ(parse_time_section(bad_hour, out), TimeSectionStatus::bad_time);
  EXPECT_EQ(parse_time_section(short_one, out), TimeSectionStatus::too_short);
  EXPECT_EQ(parse_time_section(fixtures::eit_section(0x4E, 1, 0, {}), out), TimeSectionStatus::not_a_time_table);
}

TEST(BroadcastTime, CivilDatesAcrossCenturies) {
  struct Case {
    int year;
    unsigned month, day;
  };
  // 1858-11-17 is day 0 of the MJD. 1900 had no leap day although 2000 did, so the dates around
  // them catch a wrong century rule.
  for (const Case& c : std::vector<Case>{{1858, 11, 17}, {1900, 3, 1}, {2000, 2, 29}, {2038, 1, 19}, {2037, 12, 31}}) {
    // 86399 is the last second of a day; one more would move the date on.
    const CivilTime civil = to_civil(BroadcastTime{fixtures::mjd_of(c.year, c.month, c.day), 86399});
    EXPECT_EQ(civil, (CivilTime{c.year, c.month, c.day, 23, 59, 59}));
  }
}

TEST(BroadcastTime, AnEndPastTheSixteenBitDateKeepsItsDate) {
  // The last day a 16-bit MJD can hold, then two hours on from 23:53:20.
  const uint16_t last_day = fixtures::mjd_of(2038, 4, 22);
  ASSERT_EQ(last_day, 0xFFFF);
  // 86000 + 7200 = 93200, which is one day and 6800 s, or 01:53:20 on the 23rd. The day number
  // must be wider than 16 bits here, or 0xFFFF + 1 would wrap to 0, back in 1858.
  const BroadcastTime end = time_after(BroadcastTime{last_day, 86000}, 7200);
  EXPECT_EQ(end.total_seconds(), int64_t{0xFFFF} * 86400 + 86000 + 7200);
  EXPECT_EQ(to_civil(end), (CivilTime{2038, 4, 23, 1, 53, 20}));
  // 99:59:59 is the longest duration that six BCD digits can give as hh:mm:ss. It is four days and
  // 03:59:59, hence the 26th.
  EXPECT_EQ(to_civil(time_after(BroadcastTime{last_day, 0}, 99 * 3600 + 59 * 60 + 59)),
            (CivilTime{2038, 4, 26, 3, 59, 59}));
}

TEST(Eit, EventsWithUndefinedFields) {
  fixtures::EitEventSpec present;
  present.event_id = 0x1234;
  present.start = fixtures::SiTime{2024, 3, 10, 20 * 3600};
  present.duration = 3600 + 30 * 60;
  present.name = {'R', 'e', 'x'};
  fixtures::EitEventSpec following;
  following.event_id = 0x1235;  // start and duration all ones
  const Bytes section = fixtures::eit_section(0x4E, 0x0401, 0, {present, following});
  EitSection out;
  ASSERT_EQ(parse_eit(section, TextCoding::automatic, out), EitStatus::ok);
  EXPECT_EQ(out.table_id, 0x4E);
  EXPECT_EQ(out.service_id, 0x0401);
  EXPECT_EQ(out.section_number, 0);
  EXPECT_EQ(out.original_network_id, 0x20FA);
  ASSERT_EQ(out.events.size(), 2u);
  EXPECT_EQ(out.events[0].event_id, 0x1234);
  EXPECT_EQ(out.events[0].start_time, (BroadcastTime{fixtures::mjd_of(2024, 3, 10), 72000}));
  EXPECT_EQ(out.events[0].duration, 5400u);
  EXPECT_EQ(out.events[0].event_name, "Rex");
  // The event with undefined times is still listed, with its id; only the two fields stay empty.
  EXPECT_EQ(out.events[1].event_id, 0x1235);
  EXPECT_FALSE(out.events[1].start_time);
  EXPECT_FALSE(out.events[1].duration);

  Bytes cut = section;
  // Byte 2 is the low byte of section_length. The sum must stay within 255, since the cast would
  // wrap it to a smaller length with no carry into byte 1.
  cut[2] = static_cast<uint8_t>(cut[2] + 40);  // section_length beyond the bytes
  EXPECT_EQ(parse_eit(cut, TextCoding::automatic, out), EitStatus::too_short);
}

// The length stops at the first zero byte, so texts that contain 0x00 are written as Bytes lists
// instead.
Bytes bytes_of(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

TEST(EventText, DvbTables) {
  struct Case {
    const char* name;
    Bytes text;
    std::string utf8;
  };
  // Literals are split where a hex digit follows an escape, since "\xC2es" would take the e into
  // the escape. Failed decoding gives an empty string, not the part read so far: "abc" with a lone
  // diacritic after it loses the "abc" too.
  const std::vector<Case> cases = {
      // The default table: non-spacing diacritics ahead of the letter.
      {"ISO 6937 accents", bytes_of("Cruelles amiti\xC2" "es"), "Cruelles amiti\xC3\xA9s"},
      {"ISO 6937 cedilla capital", bytes_of("\xCB" "Ca commence"), "\xC3\x87" "a commence"},
      {"ISO 6937 euro and emphasis", bytes_of("5 \xA4 \x86" "net\x87"), "5 \xE2\x82\xAC net"},
      {"ISO 8859-9 by 0x05", bytes_of("\x05\xDE" "ey"), "\xC5\x9E" "ey"},
      {"ISO 8859-15 by 0x10 00 0F", Bytes{0x10, 0x00, 0x0F, 0xA4}, "\xE2\x82\xAC"},
      {"ISO 8859-1 by 0x10 00 01", Bytes{0x10, 0x00, 0x01, 'M', 0xE9, 't', 0xE9, 'o'}, "M\xC3\xA9t\xC3\xA9o"},
      {"UTF-8 by 0x15", bytes_of("\x15M\xC3\xA9t\xC3\xA9o"), "M\xC3\xA9t\xC3\xA9o"},
      {"UCS-2 by 0x11", Bytes{0x11, 0x00, 'A', 0x00, 0xE9}, "A\xC3\xA9"},
      {"broken UTF-8", bytes_of("\x15M\xC3"), ""},
      {"reserved table 0x0C", bytes_of("\x0C" "abc"), ""},
      {"ISO 8859-n part 12 does not exist", Bytes{0x10, 0x00, 0x0C, 'a'}, ""},
      {"diacritic with nothing after it", bytes_of("abc\xC2"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dvb_text_to_utf8(c.text), c.utf8);
  }
}

TEST(EventText, AribAndTheChoiceOfConvention) {
  // "テレビショッピング" as ARIB 8-bit text: in the initial state GL holds
  // the kanji set, so each letter is its two-byte JIS X 0208 code.
  const Bytes arib = {0x25, 0x46, 0x25, 0x6C, 0x25, 0x53, 0x25, 0x37, 0x25, 0x67, 0x25, 0x43, 0x25, 0x54, 0x25, 0x73, 0x25, 0x30};
  EXPECT_EQ(arib_text_to_utf8(arib), "テレビショッピング");
  // With automatic coding the language decides, and jpn selects ARIB. The next line names ARIB
  // outright, which overrides the language fre.
  EXPECT_EQ(event_text_to_utf8(arib, TextCoding::automatic, {'j', 'p', 'n'}), "テレビショッピング");
  EXPECT_EQ(event_text_to_utf8(arib, TextCoding::arib, {'f', 'r', 'e'}), "テレビショッピング");
  // The same bytes read as DVB text are ASCII punctuation, not Japanese.
  EXPECT_NE(event_text_to_utf8(arib, TextCoding::automatic, {'f', 'r', 'e'}), "テレビショッピング");
}

TEST(EventText, UndecodableAribGivesNothing) {
  // Control codes and a lone escape: nothing printable comes of them.
  const std::vector<Bytes> cases = {{0x1B}, {0x1B, 0x24}, {0x00, 0x01, 0x02}, {0x9B, 0x9B, 0x9B}, {}};
  for (const Bytes& text : cases) {
    const std::string out = arib_text_to_utf8(text);
    // Malformed input may still yield some text, so the test does not fix what comes out, only
    // that it is empty or clean UTF-8.
    EXPECT_TRUE(out.empty() || is_clean_utf8(out)) << out;
  }
  EXPECT_EQ(arib_text_to_utf8(Bytes{0x1B}), "");
}

// Clean asks for more than well-formed UTF-8: the newline, U+FFFD and U+0085 cases are encoded
// correctly and still refused. C0 AF is "/" spread over two bytes, and ED A0 80 would be U+D800.
TEST(EventText, CleanUtf8) {
  EXPECT_TRUE(is_clean_utf8("abc \xC3\xA9 \xE3\x83\x86"));
  EXPECT_FALSE(is_clean_utf8("a\nb"));
  EXPECT_FALSE(is_clean_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_clean_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_clean_utf8("\xEF\xBF\xBD"));      // U+FFFD
  EXPECT_FALSE(is_clean_utf8("\xC2\x85"));          // C1 control
}

}  // namespace
}  // namespace korvane
