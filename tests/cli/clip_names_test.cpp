// Clips named from the broadcast schedule ({event}, {start}): a programme's
// name is outside input, so it may match another file, korvane's own record,
// a hidden name or no name a file system takes. An ffmpeg encode with the
// schedule put in by fixtures/si_recording; the clips' bytes are the slices
// that fixture works out from the bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures/si_recording.h"
#include "fixtures/ts_builder.h"

namespace korvane::cli_testing {
namespace {

using fixtures::Bytes;
using fixtures::SiPlan;
namespace fs = std::filesystem;

constexpr int64_t kProgrammeStart = 3;  // seconds after the clock's 20:00:00

// 3 s of testsrc and 5 s of SMPTE bars at 720x480, made once.
const Bytes& encode() {
  static const Bytes made = [] {
    fixtures::ScratchDir dir;
    const std::string out = dir.path() + "/enc.ts";
    const CliResult run = run_program(
        "ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                   "-filter_complex",
                   "testsrc=size=720x480:rate=25:duration=3[a];smptebars=size=720x480:rate=25:duration=5[b];"
                   "[a][b]concat=n=2:v=1:a=0[v]",
                   "-map", "[v]", "-map", "0:a", "-t", "8", "-c:v", "mpeg2video", "-g", "12", "-b:v", "1M", "-c:a",
                   "mp2", "-f", "mpegts", out});
    return run.status == 0 ? fixtures::read_file(out) : Bytes();
  }();
  return made;
}

struct Scheduled {
  Bytes file;
  Bytes clip;  // what the schedule's cut keeps
};

// The encode with a programme called `name` (as broadcast) from 3 s for
// `length` seconds.
Scheduled scheduled(const std::string& name, uint32_t length = 3) {
  SiPlan plan;
  plan.programme_start = kProgrammeStart;
  plan.programme_length = length;
  plan.present_from = kProgrammeStart;
  plan.programme_name = name;
  const fixtures::SiRecording made = fixtures::insert_si(encode(), plan);
  const fixtures::SchedulePositions want =
      fixtures::expected_positions(made.file, 188, made.pcr_pid, 0x02, kProgrammeStart, length);
  const auto from = made.file.begin() + static_cast<long>(want.startpos);
  const auto to = want.endpos ? made.file.begin() + static_cast<long>(*want.endpos) : made.file.end();
  return {made.file, Bytes(from, to)};
}

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::map<std::string, nlohmann::json> reports_by_input(const std::string& out) {
  std::map<std::string, nlohmann::json> reports;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json report = nlohmann::json::parse(line);
    reports[fs::path(report.at("input").get<std::string>()).filename().string()] = report;
  }
  return reports;
}

class ClipNames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not present";
    ASSERT_FALSE(encode().empty()) << "ffmpeg failed (it is one of the project's dependencies)";
  }
};

TEST_F(ClipNames, WriteNeverReplacesHidesOrOverrunsANameFromTheSchedule) {
  // 200 Cyrillic letters in ISO/IEC 8859-5 (one byte each as broadcast, two
  // in UTF-8: 400 bytes).
  const std::string cyrillic = "\x01" + std::string(200, '\xD0');
  const std::string letter = "\xD0\xB0";  // U+0430 in UTF-8
  struct Case {
    const char* what;
    std::string event;
    std::string name_template;
    std::string existing;  // a file already in the output folder, "" for none
    std::string clip;
  } cases[] = {
      {"taken name", "Le Programme", "{event}{ext}", "Le Programme.ts", "Le Programme (2).ts"},
      {"the watcher's record", ".korvane-watch", "{event}", ".korvane-watch", "_korvane-watch"},
      {"dot", ".", "{event}{ext}", "", "_.ts"},
      {"two dots", "..", "{event}{ext}", "", "_..ts"},
      {"hidden", ".hidden", "{event}{ext}", "", "_hidden.ts"},
      {"option", "-rf", "{event}{ext}", "", "_rf.ts"},
      {"400 bytes", cyrillic, "{event}{ext}", "", repeated(letter, 126) + ".ts"},
      {"400 bytes after the start", cyrillic, "{start} {event}{ext}", "", "20240310-2000 " + repeated(letter, 119) + ".ts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::ScratchDir in, out;
    const Scheduled rec = scheduled(c.event);
    const std::string input = in.write("rec.ts", rec.file);
    const std::string other = "a file that was there first";
    if (!c.existing.empty()) out.write(c.existing, Bytes(other.begin(), other.end()));

    const CliResult run = run_cli({"write", "--cut", "auto", "--out", out.path(), "--name", c.name_template, input});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, out.path() + "/" + c.clip + "\n");
    EXPECT_EQ(fixtures::read_file(out.path() + "/" + c.clip), rec.clip);
    if (!c.existing.empty()) {
      EXPECT_EQ(fixtures::read_file(out.path() + "/" + c.existing), Bytes(other.begin(), other.end()));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), c.existing.empty() ? 1 : 2);
  }
}

// Two episodes of one programme in a watched folder that is also the
// output folder: each keeps its clip, and neither clip is taken for a
// recording or replaces one.
TEST_F(ClipNames, WatchKeepsEveryEpisodeOfOneName) {
  fixtures::ScratchDir in;
  const Scheduled first = scheduled("Le Programme", 3), second = scheduled("Le Programme", 2);
  in.write("ep1.ts", first.file);
  in.write("ep2.ts", second.file);
  // A file of the clip's name that came first, as a recording would.
  in.write("Le Programme.ts", second.file);

  const CliResult run = run_cli({"watch", "--once", "--json", "--cut", "auto", "--name", "{event}{ext}", in.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto reports = reports_by_input(run.out);
  ASSERT_EQ(reports.size(), 3u) << run.out;
  // In name order: 'L' comes before 'e'.
  EXPECT_EQ(reports.at("Le Programme.ts").at("output"), in.path() + "/Le Programme (2).ts");
  EXPECT_EQ(reports.at("ep1.ts").at("output"), in.path() + "/Le Programme (3).ts");
  EXPECT_EQ(reports.at("ep2.ts").at("output"), in.path() + "/Le Programme (4).ts");
  EXPECT_EQ(fixtures::read_file(in.path() + "/Le Programme (2).ts"), second.clip);
  EXPECT_EQ(fixtures::read_file(in.path() + "/Le Programme (3).ts"), first.clip);
  EXPECT_EQ(fixtures::read_file(in.path() + "/Le Programme (4).ts"), second.clip);
  for (const auto& [name, bytes] : {std::pair{"ep1.ts", &first.file}, std::pair{"ep2.ts", &second.file},
                                    std::pair{"Le Programme.ts", &second.file}}) {
    EXPECT_EQ(fixtures::read_file(in.path() + "/" + name), *bytes) << name;
  }

  const CliResult again = run_cli({"watch", "--once", "--json", "--cut", "auto", "--name", "{event}{ext}", in.path()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "") << "a clip was taken for a recording";
}

// A programme named after the watcher's record: the record stays a record,
// so nothing is done twice.
TEST_F(ClipNames, WatchRecordSurvivesAProgrammeNamedAfterIt) {
  fixtures::ScratchDir in;
  const Scheduled rec = scheduled(".korvane-watch");
  in.write("rec.ts", rec.file);
  const std::vector<std::string> args = {"watch", "--once", "--json", "--cut", "auto", "--name", "{event}", in.path()};

  const CliResult run = run_cli(args);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto reports = reports_by_input(run.out);
  ASSERT_EQ(reports.size(), 1u) << run.out;
  EXPECT_EQ(reports.at("rec.ts").at("output"), in.path() + "/_korvane-watch");
  EXPECT_EQ(fixtures::read_file(in.path() + "/_korvane-watch"), rec.clip);
  EXPECT_EQ(slurp(in.path() + "/.korvane-watch").substr(0, 16), "korvane-watch 1\n");

  const CliResult again = run_cli(args);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "");
}

}  // namespace
}  // namespace korvane::cli_testing
