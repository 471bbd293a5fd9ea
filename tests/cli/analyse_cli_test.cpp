// korvane-cli analyse on recordings built packet by packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/scan_fixtures.h"
#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

using fixtures::Bytes;
using fixtures::PacketPlan;
using namespace korvane::testing;

// Stereo lead-in at 720x480, then 1440x1080 with 5.1 from packet 60 on.
Bytes programme(bool one_audio_record = false) {
  // Indexes are packet numbers and each packet is 188 bytes, so byte positions in the tests are
  // the index times 188. With `one_audio_record` the audio at packet 60 stays stereo while the
  // picture still grows at 70, which is the input for the caution about an undetected audio
  // change.
  PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt());
  plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
  // This second PMT is the last one before the new picture, so the tests expect `pmtpos` here, 50
  // × 188 = 9400, and not at packet 1.
  plan.at(50, standard_pmt());
  plan.at(60, aac_packet(kAudioPid, one_audio_record ? 2 : 6)).at(70, mpeg2_packet(kVideoPid, 1440, 1080));
  plan.at(90, mpeg2_packet(kVideoPid, 1440, 1080));
  return plan.build(100);
}

// GoogleTest builds a new fixture object for each test, so each has its own scratch folder.
// `write` stores the bytes there as rec.ts and returns the path to hand to `run_cli`.
class AnalyseCli : public ::testing::Test {
 protected:
  std::string write(const Bytes& bytes) { return dir_.write("rec.ts", bytes); }
  fixtures::ScratchDir dir_;
};

TEST_F(AnalyseCli, JsonHoldsTheWholeAnalysis) {
  const CliResult run = run_cli({"analyse", "--json", write(programme())});
  ASSERT_EQ(run.status, 0) << run.err;
  // The closing note goes to standard error even with --json, which leaves standard output
  // parseable as a single JSON value.
  EXPECT_EQ(run.err, "解析が終わりました\n");
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["result"], "ok");
  EXPECT_EQ(j["layout"]["packetsize"], 188);
  EXPECT_EQ(j["layout"]["headerdummy"], 0);
  EXPECT_EQ(j["layout"]["packetcount"], 100);
  EXPECT_EQ(j["layout"]["filesize"], 18800);
  ASSERT_EQ(j["streams"].size(), 2u);
  EXPECT_EQ(j["streams"][0]["stream_type"], 0x02);
  EXPECT_EQ(j["streams"][0]["pid"], 0x0111);
  EXPECT_EQ(j["streams"][0]["description"], "MPEG2 720x480 4:3 29.97fps 6000.000kbps 229376Byte");
  EXPECT_EQ(j["streams"][0]["checked"], true);
  EXPECT_EQ(j["streams"][1]["stream_type"], 0x0F);
  EXPECT_EQ(j["streams"][1]["checked"], true);
  // One record per sequence header, at packets 20, 70 and 90. The header at 90 repeats the size of
  // the one at 70 and is still recorded, so index 1 is the first 1440x1080 picture.
  ASSERT_EQ(j["video"].size(), 3u);
  EXPECT_EQ(j["video"][1]["pos"], 70 * 188);
  EXPECT_EQ(j["video"][1]["pid"], 0x0111);
  EXPECT_EQ(j["video"][1]["horizontal"], 1440);
  ASSERT_EQ(j["audio"].size(), 2u);
  EXPECT_EQ(j["audio"][1]["channel"], 6);
  // Each of the three video records has audio before it, so all three are merged with the layout
  // then in force: 2 channels at packet 20, 6 at 70 and 90. The last two agree, which is why only
  // two segments come out below.
  ASSERT_EQ(j["merge"].size(), 3u);
  EXPECT_EQ(j["merge"][2]["ch"], 6);
  EXPECT_EQ(j["segments"], nlohmann::json({"720x480 2ch", "1440x1080 5.1ch"}));
  EXPECT_EQ(j["cut_segment"], 2) << "counted from 1, as --segment counts";
  EXPECT_EQ(j["scanned"], 18800);
  EXPECT_TRUE(j["error"].is_null());
  EXPECT_EQ(j["message"], "");
  // The cut is where the new picture begins, not where the audio changed ten packets earlier at
  // packet 60.
  EXPECT_EQ(j["startpos"], 70 * 188);
  EXPECT_EQ(j["pmtpos"], 50 * 188);
  EXPECT_EQ(j["messages"], nlohmann::json({"解析が終わりました"}));
  EXPECT_EQ(j["log"].front(), "TS基本情報収集");
  EXPECT_EQ(j["log"].back(), "終了");
}

// The answer first: the cut, the window's two positions with their times and
// offsets, the clip's name; the tables after it, the records only when asked.
TEST_F(AnalyseCli, ReportOpensWithTheAnswer) {
  const std::string path = write(programme());
  const CliResult run = run_cli({"analyse", path});
  ASSERT_EQ(run.status, 0) << run.err;
  // 50 × 188 = 0x24B8 = 9400, 70 × 188 = 0x3368 = 13160; the fixture's PES
  // headers carry no timestamps: every time is 0.
  EXPECT_EQ(run.out.substr(0, run.out.find("\nTS properties\n")),
            "Cut        rule, segment 2 of 2\n"
            "PMT書き出し位置\n0000000024B8  00:00:00.000  9400\n"
            "ビデオ書き出し位置\n000000003368  00:00:00.000  13160\n"
            "Clip       " + dir_.path() + "/rec(1440x1080 5.1ch).ts\n");
  // Stream type and PID are printed as four hex digits here, while the record lines below give the
  // PID in decimal: 0x0111 is 273.
  EXPECT_NE(run.out.find("[x] 0002 0111 MPEG2 720x480 4:3 29.97fps 6000.000kbps 229376Byte\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  720x480 2ch  00:00:00.000-00:00:00.000\n"
                         "  1440x1080 5.1ch  00:00:00.000-00:00:00.000  <- cut\n"),
            std::string::npos)
      << run.out;
  // The leading newline ties the search to the start of a line, so only the table's own heading
  // can match.
  EXPECT_EQ(run.out.find("\nVideo ("), std::string::npos) << "records without --verbose";
  const CliResult verbose = run_cli({"analyse", "--verbose", path});
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  // The first sequence header is at packet 20: 20 × 188 = 3760 = 0xEB0.
  EXPECT_NE(verbose.out.find("\nVideo (No, pos, pid, horizontal, vertical)\n  0 0xEB0 273 720 480  00:00:00.000\n"),
            std::string::npos)
      << verbose.out;
}

// --json is one object on one line, --pretty the same object indented; -q
// prints nothing but errors (and the JSON, which was asked for).
TEST_F(AnalyseCli, JsonLinePrettyAndQuiet) {
  const std::string path = write(programme());
  const CliResult line = run_cli({"analyse", "--json", path});
  ASSERT_EQ(line.status, 0) << line.err;
  // The one newline allowed is accounted for by the end of the line; a break inside the object
  // would raise the count.
  EXPECT_EQ(std::count(line.out.begin(), line.out.end(), '\n'), 1) << line.out;
  const CliResult pretty = run_cli({"analyse", "--pretty", path});
  ASSERT_EQ(pretty.status, 0) << pretty.err;
  EXPECT_GT(std::count(pretty.out.begin(), pretty.out.end(), '\n'), 20);
  // Parsed values are compared, so the two outputs may differ in white space but not in content.
  EXPECT_EQ(nlohmann::json::parse(pretty.out), nlohmann::json::parse(line.out));

  const CliResult quiet = run_cli({"analyse", "-q", path});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  const CliResult quiet_json = run_cli({"analyse", "--quiet", "--json", path});
  EXPECT_EQ(quiet_json.err, "");
  EXPECT_EQ(nlohmann::json::parse(quiet_json.out)["startpos"], 70 * 188);
  // Quiet mode must still report a failure: the reason goes to standard error, and standard output
  // stays empty because no JSON was asked for.
  const CliResult failed = run_cli({"analyse", "-q", dir_.path() + "/missing.ts"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "korvane-cli: cannot open " + dir_.path() + "/missing.ts: No such file or directory\n");
}

// A scan that stops short of the file's end says so where a change beyond
// it would matter: nothing cut, or the cut in the last segment scanned.
TEST(AnalyseCliScanLimit, NoteWhereALaterChangeIsNotSeen) {
  struct Case {
    const char* name;
    // Keep this above 20, so that the packets planned before it stay in place, and at least 11
    // below `kPackets`, so that the picture still fits.
    uint32_t change_at;  // packet of the 5.1 audio; the 1440x1080 picture follows 10 packets on
    const char* scan_units;
    bool note;
    const char* cut;  // the report's first line after "Cut        "
  };
  // The scan reads whole chunks of 100000 packets: a file longer than one.
  constexpr uint32_t kPackets = 130000;
  // With one unit the scan stops before packet 120000, so the first row sees a single segment and
  // has nothing to cut. The change at 500 is seen, but its segment runs on to the end of the scan,
  // so the note is still due. With 1024 units the same late change as in the first row is found
  // and the note goes away.
  const Case cases[] = {
      {"change past the scan", 120000, "1", true, "nothing to cut as far as it was scanned"},
      {"cut in the last segment scanned", 500, "1", true, "rule, segment 2 of 2"},
      {"the whole file scanned", 120000, "1024", false, "rule, segment 2 of 2"},
  };
  for (const Case& c : cases) {
    PacketPlan plan;
    plan.at(0, pat_packet()).at(1, standard_pmt());
    plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
    plan.at(c.change_at, aac_packet(kAudioPid, 6)).at(c.change_at + 10, mpeg2_packet(kVideoPid, 1440, 1080));
    fixtures::ScratchDir dir;
    const std::string path = dir.write("rec.ts", plan.build(kPackets));
    const CliResult run = run_cli({"analyse", "--scan-units", c.scan_units, path});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), std::string("Cut        ") + c.cut) << c.name;
    const size_t note = run.out.find("\nNote       the scan ended at byte ");
    EXPECT_EQ(note != std::string::npos, c.note) << c.name << ":\n" << run.out;
    // The row without a note is finished here; the checks below are about the note's wording.
    if (note == std::string::npos) continue;
    // `note` is the position of the newline before the line, so the search for the line's end has
    // to start one character later.
    const std::string line = run.out.substr(note, run.out.find('\n', note + 1) - note);
    EXPECT_NE(line.find(" of " + std::to_string(kPackets * 188) + " ("), std::string::npos) << line;
    EXPECT_NE(line.find("a larger --scan-units (now 1, at most 10240) scans further"), std::string::npos) << line;
  }
}

// The record lines, each with its time: 300 sequence headers 100 ms apart,
// each followed by an ADTS header; the layout flips between stereo and 5.1
// every third one, so that three PES starts of the timeline lie between two
// audio records.
TEST_F(AnalyseCli, RecordLinesCarryTheirTimes) {
  constexpr uint32_t kPairs = 300;
  constexpr uint64_t kStep = 9000;  // 100 ms in 90 kHz ticks
  // Evaluated from left to right: k = 0 to 2 gives "2", 3 to 5 gives "6", 6 to 8 gives "2" again.
  auto layout = [](uint32_t k) { return std::string(k / 3 % 2 == 0 ? "2" : "6"); };
  PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt());
  for (uint32_t k = 0; k < kPairs; ++k) {
    // The first timestamp is 900000 ticks, 10 s, yet the expected times start at 00:00:00.000: the
    // report counts from the beginning of the recording, not from the raw clock.
    const uint64_t dts = 900000 + k * kStep;
    plan.at(2 + 2 * k, mpeg2_packet(kVideoPid, 1440, 1080, fixtures::PesTimes{dts, dts}));
    // The audio packets are given no times of their own, so an audio record is expected to show
    // the time of the video packet just before it.
    plan.at(3 + 2 * k, aac_packet(kAudioPid, layout(k) == "2" ? 2 : 6));
  }
  const CliResult run = run_cli({"analyse", "--verbose", write(plan.build(2 + 2 * kPairs))});
  ASSERT_EQ(run.status, 0) << run.err;

  // Milliseconds as HH:MM:SS.mmm; the last pair, k = 299, is 29900 ms and gives 00:00:29.900.
  auto clock = [](uint64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return std::string(text);
  };
  // Upper case without padding, as the record lines print positions: packet 2 is byte 376, written
  // 178.
  auto hex = [](uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
    return std::string(text);
  };
  // Video k at packet 2 + 2k, k × 100 ms into the recording; an audio record
  // behind every third, at the same time; merged record k - 1 is video k
  // with the layout of the audio before it.
  std::string expected = "\nVideo (No, pos, pid, horizontal, vertical)\n";
  for (uint32_t k = 0; k < kPairs; ++k) {
    expected += "  " + std::to_string(k) + " 0x" + hex((2 + 2 * k) * 188ull) + " 273 1440 1080  " + clock(k * 100ull) + "\n";
  }
  expected += "\nAudio (no, pos, pid, channel)\n";
  // Every pair has an audio packet, but a record is expected only where the layout changes, so the
  // loop steps by 3 and the record number is k / 3. For k = 3 that is record 1 at packet 9, byte
  // 1692 = 0x69C, at 300 ms.
  for (uint32_t k = 0; k < kPairs; k += 3) {
    expected += "  " + std::to_string(k / 3) + " 0x" + hex((3 + 2 * k) * 188ull) + " 274 " + layout(k) + "  " +
                clock(k * 100ull) + "\n";
  }
  expected += "\nMerge (No, pos, stream, horizontal, vertical, ch)\n";
  // Video 0 comes before any audio and yields no merged record, so the loop starts at 1 and the
  // numbers lag by one. `layout(k - 1)` is the audio already seen: video 3 at packet 8 is still
  // stereo, since the 5.1 header follows at packet 9.
  for (uint32_t k = 1; k < kPairs; ++k) {
    expected += "  " + std::to_string(k - 1) + " 0x" + hex((2 + 2 * k) * 188ull) + " 1 1440 1080 " + layout(k - 1) +
                "  " + clock(k * 100ull) + "\n";
  }
  // The next heading closes the expected text, so a surplus merge line shows up as a difference.
  expected += "\nSegments";
  const size_t from = run.out.find("\nVideo (");
  // Must stop the test, because `substr` throws when it is given `npos` as its start.
  ASSERT_NE(from, std::string::npos) << run.out.substr(0, 2000);
  // Line by line, naming the first that differs.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    // `min` turns a missing last newline into the end of the text. A final line without a newline
    // is kept, and a trailing newline adds no empty entry: "a\nb" and "a\nb\n" both give two
    // lines.
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = std::min(text.find('\n', at), text.size());
      out.push_back(text.substr(at, end - at));
    }
    return out;
  };
  const std::vector<std::string> want = lines(expected);
  // Cut to the expected length, so what the report prints after the word Segments takes no part in
  // the comparison.
  const std::vector<std::string> got = lines(run.out.substr(from, expected.size()));
  // The four-iterator form stops at the end of the shorter list, so the texts are equal only if
  // both iterators reached their ends. The message prints "(end)" for a list that ran out and
  // counts lines from 0.
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  EXPECT_TRUE(g == got.end() && w == want.end())
      << "line " << (w - want.begin()) << ": got \"" << (g == got.end() ? "(end)" : *g) << "\", want \""
      << (w == want.end() ? "(end)" : *w) << "\"";
}

TEST_F(AnalyseCli, CautionStaysOnOneLine) {
  const CliResult run = run_cli({"analyse", "--json", write(programme(true))});
  ASSERT_EQ(run.status, 0);
  // The message holds a line break, which standard error shows as a space; the JSON below keeps
  // the break.
  EXPECT_EQ(run.err, "解析が終わりました 注意! 音声の切り替わりを検出できませんでした\n");
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["messages"], nlohmann::json({"解析が終わりました\n注意! 音声の切り替わりを検出できませんでした"}));
}

TEST_F(AnalyseCli, TraceOnlyWhenAsked) {
  const std::string path = write(programme());
  // Run without -q, so this shows that the trace is absent by default and not merely silenced.
  const CliResult quiet = run_cli({"analyse", path});
  EXPECT_EQ(quiet.err.find("pmt end"), std::string::npos);
  EXPECT_EQ(quiet.out.find("pmt end"), std::string::npos);
  const CliResult traced = run_cli({"analyse", "--trace", path});
  EXPECT_NE(traced.err.find("pmt end\n"), std::string::npos);
  // Even when asked for, the trace goes to standard error and the report on standard output stays
  // free of it.
  EXPECT_EQ(traced.out.find("pmt end"), std::string::npos);
}

// Exit statuses and what is printed for the ways an analysis can end.
struct EndCase {
  const char* name;
  // A function, so the recording is built when the test runs and not when the cases are
  // registered.
  std::function<Bytes()> bytes;
  std::vector<std::string> extra_args;
  int status;
  const char* result;
  const char* error;  // the JSON's error code
  // Each row needs the "{}": the test replaces the first one without checking, and `replace`
  // throws if `find` returns `npos`.
  const char* err;  // standard error exactly, with "{}" for the recording's path
  // Whether the JSON has a layout. It does once the packet size is known, even if the analysis
  // then fails for want of a PAT or PMT.
  bool layout;
};

class AnalyseCliEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(AnalyseCliEnds, StatusResultAndMessages) {
  const EndCase& c = GetParam();
  fixtures::ScratchDir dir;
  std::vector<std::string> args = {"analyse", "--json"};
  args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
  // The path goes last, after the extra options, because `args.back()` supplies it for the
  // expected message below.
  args.push_back(dir.write("rec.ts", c.bytes()));
  const CliResult run = run_cli(args);
  EXPECT_EQ(run.status, c.status);
  std::string err = c.err;
  err.replace(err.find("{}"), 2, args.back());
  EXPECT_EQ(run.err, err);
  // The JSON is printed for failed runs too, so a caller can read the error code from it.
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["result"], c.result);
  EXPECT_EQ(j["error"], c.error);
  EXPECT_EQ(j["layout"].is_null(), !c.layout);
  // None of these endings finds a cut, so the start stays at 0 and there is no PMT position,
  // whatever the row.
  EXPECT_EQ(j["startpos"], 0);
  EXPECT_TRUE(j["pmtpos"].is_null());
}

// The first row is a good recording of which nothing is scanned: it ends with status 3, apart from
// the failures with 1. NoPat does contain a PMT, which is no use without the PAT that points to
// it. GoogleTest requires the names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyseCliEnds,
    ::testing::Values(
        EndCase{"NoVideoWhenNothingIsScanned", [] { return programme(); }, {"--scan-units", "0"}, 3, "no-video", "no-video",
                "korvane-cli: no MPEG-2, H.264 or HEVC video header in {}\n", true},
        EndCase{"TooSmall", [] { return Bytes(100, 0x47); }, {}, 1, "failed", "too-small",
                "korvane-cli: {} is too small to be a transport stream\n", false},
        EndCase{"NoPat", [] { return PacketPlan().at(0, standard_pmt()).build(20); }, {}, 1, "failed", "no-pat",
                "korvane-cli: no PAT in the first chunk of {}\n", true},
        EndCase{"NoKeptStream",
                [] { return PacketPlan().at(0, pat_packet()).at(1, pmt_packet({{0x06, 0x0130, {}}})).build(20); }, {},
                1, "failed", "no-pmt", "korvane-cli: no PMT with a known stream in the first chunk of {}\n", true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(AnalyseCliFile, MissingFileFails) {
  fixtures::ScratchDir dir;
  const CliResult run = run_cli({"analyse", "--json", dir.path() + "/missing.ts"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot open"), std::string::npos);
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["result"], "failed");
  EXPECT_TRUE(j["layout"].is_null());
  EXPECT_EQ(j["error"], "open");
  // The same reason as on standard error, but without the "korvane-cli: " prefix.
  EXPECT_EQ(j["message"], "cannot open " + dir.path() + "/missing.ts: No such file or directory");
  // Opening fails before the first step is logged, so not even the entry that opens a successful
  // run's log is present.
  EXPECT_TRUE(j["log"].empty());
}

TEST(AnalyseCliUsage, UsageErrorsExitTwo) {
  // The test creates no x.ts, so status 2 instead of 1 also shows that the options are checked
  // before the file is opened. 10241 is one above the highest value accepted, and the empty list
  // is a call without a command.
  const std::vector<std::vector<std::string>> cases = {
      {"analyse"},
      {"analyse", "--scan-units", "10241", "x.ts"},
      {"analyse", "--scan-units", "-1", "x.ts"},
      {"analyse", "--scan-units", "many", "x.ts"},
      {"analyse", "--no-such-option", "x.ts"},
      {},
  };
  for (const auto& args : cases) {
    const CliResult run = run_cli(args);
    EXPECT_EQ(run.status, 2) << (args.empty() ? "(none)" : args.back());
    // Only the call without arguments may print to standard output.
    EXPECT_TRUE(run.out.empty() || args.empty()) << run.out;
  }
}

TEST(AnalyseCliUsage, ScanUnitsBoundsAreAccepted) {
  fixtures::ScratchDir dir;
  const std::string path = dir.write("rec.ts", programme());
  EXPECT_EQ(run_cli({"analyse", "--scan-units", "10240", path}).status, 0);
  // Status 3 means the value 0 was accepted and the scan found no video; a rejected value would
  // give 2.
  EXPECT_EQ(run_cli({"analyse", "--scan-units", "0", path}).status, 3);
}

}  // namespace
}  // namespace korvane::cli_testing
