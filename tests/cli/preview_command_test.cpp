// korvane-cli preview on recordings built packet by packet: how it ends when
// there is nothing to show. (The pictures themselves are checked on
// ffmpeg-made recordings in tests/e2e.)
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "analysis/scan_fixtures.h"
#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

using fixtures::Bytes;
using fixtures::PacketPlan;
using namespace korvane::testing;

// Stereo 720x480 then 5.1 1440x1080: the analysis finds its cut, but the
// video PES packets carry a sequence header and nothing else to decode.
Bytes headers_only() {
  PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt());
  plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
  plan.at(30, mpeg2_packet(kVideoPid, 720, 480));
  plan.at(60, aac_packet(kAudioPid, 6)).at(70, mpeg2_packet(kVideoPid, 1440, 1080));
  plan.at(90, mpeg2_packet(kVideoPid, 1440, 1080));
  return plan.build(100);
}

struct PreviewEnd {
  const char* name;
  std::vector<std::string> args;  // before the recording's path
  int status;
  std::string err;  // standard error after "<path>: ", or a failure's line that ends with the path
};
void PrintTo(const PreviewEnd& c, std::ostream* os) { *os << c.name; }

class PreviewCommandEnds : public ::testing::TestWithParam<PreviewEnd> {};

TEST_P(PreviewCommandEnds, StatusMessageNoPicturesRecordingUnchanged) {
  const PreviewEnd& c = GetParam();
  fixtures::ScratchDir in, out;
  const Bytes bytes = headers_only();
  const std::string path = in.write("rec.ts", bytes);
  std::vector<std::string> args = {"preview", "--out", out.path()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back(path);
  const CliResult run = run_cli(args);
  EXPECT_EQ(run.status, c.status);
  const bool failure_line = c.err.starts_with("korvane-cli: ");
  EXPECT_EQ(run.err, failure_line ? c.err + path + "\n" : path + ": " + c.err + "\n");
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
  EXPECT_EQ(fixtures::read_file(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewCommandEnds,
    ::testing::Values(
        PreviewEnd{"NoDecodablePicture", {}, 1, "No picture could be decoded on either side of the cut."},
        PreviewEnd{"NoDecodablePictureAtASegment", {"--segment", "1"}, 1,
                   "No picture could be decoded on either side of the cut."},
        PreviewEnd{"SegmentPastTheLast", {"--segment", "3"}, 2, "no segment 3 (the recording has 2)"},
        PreviewEnd{"SegmentBeforeTheFirst", {"--segment", "-3"}, 2, "no segment -3 (the recording has 2)"},
        PreviewEnd{"NoVideoScanned", {"--scan-units", "0"}, 3,
                   "korvane-cli: no MPEG-2, H.264 or HEVC video header in "}),
    [](const ::testing::TestParamInfo<PreviewEnd>& info) { return std::string(info.param.name); });

// Segments count from 1: 0 is refused before the recording is read.
TEST(PreviewCommandUsage, SegmentZeroIsAUsageError) {
  fixtures::ScratchDir in, out;
  const CliResult run = run_cli({"preview", "--segment", "0", "--out", out.path(), in.path() + "/absent.ts"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.rfind("--segment: segments count from 1\n", 0), 0u) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

// A korvane-cli beside a preview module of another build (an update that
// replaced one file and not the other) says so and never calls it: the
// module's calls abort the program if they are reached.
struct OtherModule {
  const char* name;
  const char* path;
  std::string says;  // the part of the message that tells the module's build
};
void PrintTo(const OtherModule& c, std::ostream* os) { *os << c.name; }

class PreviewModuleOfAnotherBuild : public ::testing::TestWithParam<OtherModule> {};

TEST_P(PreviewModuleOfAnotherBuild, IsRefusedWithAClearMessage) {
  const OtherModule& c = GetParam();
  namespace fs = std::filesystem;
  fixtures::ScratchDir bin, in, out;
  const std::string cli = bin.path() + "/korvane-cli";
  fs::copy_file(KORVANE_CLI, cli);
  fs::copy_file(c.path, bin.path() + "/korvane-preview.so");
  const std::string path = in.write("rec.ts", headers_only());
  const CliResult run = run_program(cli, {"preview", "--out", out.path(), path});
  EXPECT_EQ(run.status, 1);
  const std::string expected = "korvane-cli: cannot load the preview: " + bin.path() +
                               "/korvane-preview\\.so is from another build of korvane \\(" + c.says +
                               "\\); this program needs interface \\d+, korvane " KORVANE_VERSION
                               "\\. Install the korvane-cli and korvane-preview\\.so of one build together\\.\n";
  EXPECT_TRUE(std::regex_match(run.err, std::regex(expected))) << run.err;
  EXPECT_TRUE(fs::is_empty(out.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Modules, PreviewModuleOfAnotherBuild,
    ::testing::Values(
        OtherModule{"OtherInterface", KORVANE_MODULE_OTHER_INTERFACE, "interface 999, korvane " KORVANE_VERSION},
        OtherModule{"OtherVersion", KORVANE_MODULE_OTHER_VERSION, "interface \\d+, korvane 0\\.0\\.0"},
        OtherModule{"Unversioned", KORVANE_MODULE_UNVERSIONED, "it does not say which"}),
    [](const ::testing::TestParamInfo<OtherModule>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::cli_testing
