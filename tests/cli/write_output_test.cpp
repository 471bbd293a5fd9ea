// korvane-cli write as a recording server's hook calls it: the clip's exact
// path (-o) or a name template (--name), one JSON line per recording, and
// status 4 when there is nothing to cut.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/scan_fixtures.h"
#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

using fixtures::Bytes;
using fixtures::ScratchDir;
using namespace korvane::testing;

// Stereo lead-in at 720x480, the programme at 1440x1080 with 5.1 from packet
// 60; with `flat`, 720x480 stereo throughout (nothing to cut).
Bytes programme(bool flat = false) {
  fixtures::PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt());
  plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
  // This second PMT is the last one before the start at packet 70, so it is the one reported and
  // copied ahead.
  plan.at(50, standard_pmt());
  // Channel configuration 6 is 5.1. The layout switches here, ten packets before the next video
  // header, so the switch and the start of the clip are different positions.
  plan.at(60, aac_packet(kAudioPid, flat ? 2 : 6));
  plan.at(70, flat ? mpeg2_packet(kVideoPid, 720, 480) : mpeg2_packet(kVideoPid, 1440, 1080));
  return plan.build(100);
}

// The clip starts at the first video header after the layout switch, not at the switch itself: 70
// * 188 = 13160.
constexpr uint64_t kStart = 70 * 188;

Bytes tail_from(const Bytes& bytes, uint64_t from) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
}

// Directory order is unspecified, so the names are sorted to compare with a fixed list. Every
// entry is included, which also exposes a temporary file left behind.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Parsing throws on a line that is not JSON, a blank one included, so stray text on standard
// output fails the test. Empty text gives no lines.
std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

TEST(WriteOutput, ExactPathAndNameTemplate) {
  ScratchDir in, out;
  const Bytes rec = programme();
  const std::string input = in.write("news.ts", rec);

  const std::string exact = out.path() + "/clip.ts";
  const CliResult by_path = run_cli({"write", "-o", exact, input});
  ASSERT_EQ(by_path.status, 0) << by_path.err;
  EXPECT_EQ(by_path.out, exact + "\n");
  EXPECT_EQ(fixtures::read_file(exact), tail_from(rec, kStart));

  // For news.ts the stem is "news", the label "1440x1080 5.1ch" and the extension ".ts" with its
  // dot; the "-" and ".done" are copied as they stand.
  const CliResult by_name = run_cli({"write", "--out", out.path(), "--name", "{stem}-{label}{ext}.done", input});
  ASSERT_EQ(by_name.status, 0) << by_name.err;
  EXPECT_EQ(by_name.out, out.path() + "/news-1440x1080 5.1ch.ts.done\n");
  // The clip of the first run is still there, so the second run added exactly one file.
  EXPECT_EQ(entries(out.path()), (std::vector<std::string>{"clip.ts", "news-1440x1080 5.1ch.ts.done"}));
  EXPECT_EQ(entries(in.path()), std::vector<std::string>{"news.ts"});
}

TEST(WriteOutput, UsageErrors) {
  ScratchDir in, out;
  const std::string a = in.write("a.ts", programme());
  const std::string b = in.write("b.ts", programme());
  EXPECT_EQ(run_cli({"write", "-o", out.path() + "/x.ts", a, b}).status, 2) << "-o names one clip";
  EXPECT_EQ(run_cli({"write", "--name", "sub/{stem}.ts", a}).status, 2) << "a name, not a path";
  EXPECT_EQ(run_cli({"write", "-o", out.path() + "/x.ts", "--name", "{stem}.ts", a}).status, 2);
  // The -o paths above point into this folder, so a clip written before the arguments were refused
  // would show up here.
  EXPECT_TRUE(entries(out.path()).empty());
}

// The recording itself, however it is named, is never the output.
TEST(WriteOutput, RefusesTheRecordingItself) {
  ScratchDir in;
  const Bytes rec = programme();
  const std::string input = in.write("rec.ts", rec);
  const std::string link = in.path() + "/hard.ts";
  // A hard link is the same file under an unrelated name: comparing paths cannot reveal it, only
  // the identity of the file can.
  ASSERT_EQ(::link(input.c_str(), link.c_str()), 0);
  // The three names are the same string, the same path spelled differently, and another directory
  // entry for the same file.
  const std::string names[] = {input, in.path() + "/./rec.ts", link};
  for (const std::string& output : names) {
    const CliResult run = run_cli({"write", "-o", output, input});
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_NE(run.err.find("the clip " + output + " would replace the recording itself"), std::string::npos)
        << run.err;
    // The recording is read back after each attempt, so damage is reported against the output name
    // that caused it.
    EXPECT_EQ(fixtures::read_file(input), rec) << output;
  }
  EXPECT_EQ(entries(in.path()), (std::vector<std::string>{"hard.ts", "rec.ts"})) << "a temporary file was left";
}

TEST(WriteOutput, JsonLinePerRecordingAndStatusFour) {
  ScratchDir in, out;
  const Bytes rec = programme();
  const std::string good = in.write("good.ts", rec);
  const std::string flat = in.write("flat.ts", programme(true));
  const std::string missing = in.path() + "/missing.ts";
  const CliResult run = run_cli({"write", "--json", "--with-pat-pmt", "--out", out.path(), good, flat, missing});
  EXPECT_EQ(run.status, 1) << "a failure outweighs nothing to cut";
  const std::vector<nlohmann::json> lines = json_lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;

  const nlohmann::json& w = lines[0];
  const std::string clip = out.path() + "/good(1440x1080 5.1ch).ts";
  EXPECT_EQ(w["result"], "ok");
  EXPECT_EQ(w["input"], good);
  EXPECT_EQ(w["output"], clip);
  EXPECT_EQ(w["outcome"], "written");
  EXPECT_EQ(w["message"], "");
  EXPECT_EQ(w["startpos"], kStart);
  EXPECT_EQ(w["pmtpos"], 50 * 188);
  EXPECT_EQ(w["segment"], "1440x1080 5.1ch");
  EXPECT_EQ(w["bytes"], std::filesystem::file_size(clip));
  EXPECT_EQ(w["bytes"], 2 * 188 + rec.size() - kStart);
  EXPECT_EQ(w["starttime"], 0.0);  // the fixture's PES headers carry no timestamps
  EXPECT_TRUE(w["seconds"].is_number());
  EXPECT_GE(w["seconds"].get<double>(), 0.0);

  const nlohmann::json& n = lines[1];
  EXPECT_EQ(n["outcome"], "nothing-to-cut");
  EXPECT_EQ(n["result"], "ok") << "the analysis found the recording whole";
  EXPECT_EQ(n["message"], "nothing to cut in " + flat + ": the programme starts at the beginning");
  EXPECT_EQ(n["startpos"], 0);
  EXPECT_TRUE(n["output"].is_null());
  EXPECT_EQ(n["bytes"], 0);

  EXPECT_EQ(lines[2]["outcome"], "failed");
  EXPECT_EQ(lines[2]["result"], "failed");
  EXPECT_EQ(lines[2]["error"], "open");
  EXPECT_NE(lines[2]["message"].get<std::string>().find(": No such file or directory"), std::string::npos);
  EXPECT_EQ(n["error"], "nothing-to-cut");
  EXPECT_TRUE(w["error"].is_null());
  EXPECT_EQ(entries(out.path()), std::vector<std::string>{"good(1440x1080 5.1ch).ts"});

  EXPECT_EQ(run_cli({"write", "--out", out.path(), flat}).status, 4);
  EXPECT_EQ(entries(out.path()), std::vector<std::string>{"good(1440x1080 5.1ch).ts"}) << "nothing to cut writes nothing";
}

// A Shift-JIS name is not UTF-8: its bad bytes become U+FFFD and the line still parses.
TEST(WriteOutput, JsonSurvivesANameThatIsNotUtf8) {
  ScratchDir in, out;
  // In UTF-8, 0x83 can only continue a character. Here it comes without a lead byte, so it is
  // invalid wherever it stands.
  const std::string input = in.write("\x83\x65\x83\x58\x83\x67.ts", programme());
  const CliResult run = run_cli({"write", "--json", "--out", out.path(), input});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<nlohmann::json> lines = json_lines(run.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["outcome"], "written");
  // These three bytes are U+FFFD in UTF-8.
  EXPECT_NE(lines[0]["input"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
  EXPECT_EQ(entries(out.path()).size(), 1u);
}

// What stands at -o when it is not a regular file: a clip never takes its
// place (as root a rename would turn /dev/null into a file).
struct NodeCase {
  const char* name;
  mode_t type;
  const char* words;  // what the message calls it
};
void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

class WriteOutputNode : public ::testing::TestWithParam<NodeCase> {};

// Makes the node at `path`; "" on success, else why it could not be made.
std::string make_node(const NodeCase& c, const std::string& path) {
  if (c.type == S_IFIFO) return ::mkfifo(path.c_str(), 0644) == 0 ? "" : std::strerror(errno);
  if (c.type == S_IFSOCK) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return "path too long for a socket";
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::string error = bound ? "" : std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return error;
  }
  if (::geteuid() != 0) return "making a device node needs root";
  // The null device's numbers; only the node's name is ever at stake, as a
  // rename over a node never opens it.
  return ::mknod(path.c_str(), c.type | 0666, makedev(1, 3)) == 0 ? "" : std::strerror(errno);
}

TEST_P(WriteOutputNode, IsLeftAsItWasAndNamedInTheMessage) {
  const NodeCase& c = GetParam();
  ScratchDir in, out;
  const std::string input = in.write("news.ts", programme());
  const std::string node = out.path() + "/node.ts";
  if (const std::string why = make_node(c, node); !why.empty()) GTEST_SKIP() << "cannot make the node: " << why;
  struct stat before {};
  ASSERT_EQ(::lstat(node.c_str(), &before), 0);

  const CliResult run = run_cli({"write", "--json", "-o", node, input});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<nlohmann::json> lines = json_lines(run.out);
  ASSERT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(lines[0]["outcome"], "failed");
  EXPECT_EQ(lines[0]["error"], "output-not-regular");
  EXPECT_NE(lines[0]["message"].get<std::string>().find(c.words), std::string::npos) << lines[0]["message"];
  struct stat after {};
  ASSERT_EQ(::lstat(node.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(entries(out.path()), std::vector<std::string>{"node.ts"}) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Nodes, WriteOutputNode,
                         ::testing::Values(NodeCase{"fifo", S_IFIFO, "a FIFO"},
                                         NodeCase{"socket", S_IFSOCK, "a socket"},
                                         NodeCase{"character_device", S_IFCHR, "a character device"},
                                         NodeCase{"block_device", S_IFBLK, "a block device"}),
                         [](const ::testing::TestParamInfo<NodeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::cli_testing

namespace korvane::cli_testing {
namespace {

// -o - puts the clip on standard output: the bytes alone, no file beside
// the recording, the notices on standard error.
TEST(WriteToStandardOutput, TheClipAloneOnStandardOutput) {
  ScratchDir in;
  const Bytes rec = programme();
  const std::string input = in.write("rec.ts", rec);
  const CliResult run = run_cli({"write", "-o", "-", input});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out == std::string(rec.begin() + kStart, rec.end())) << "standard output is not the clip";
  EXPECT_NE(run.err.find("出力が終わりました"), std::string::npos) << run.err;
  const CliResult headed = run_cli({"write", "--with-pat-pmt", "--output", "-", input});
  ASSERT_EQ(headed.status, 0) << headed.err;
  // The PAT at packet 0 and the PMT at 50, the last before the cut.
  std::string expected(rec.begin(), rec.begin() + 188);
  expected.append(rec.begin() + 50 * 188, rec.begin() + 51 * 188).append(rec.begin() + kStart, rec.end());
  EXPECT_TRUE(headed.out == expected);
  EXPECT_EQ(entries(in.path()), std::vector<std::string>{"rec.ts"}) << "no temporary file";
}

// Usage errors (status 2), each with its reason, and nothing written.
TEST(WriteToStandardOutput, RefusedWhereItCannotGo) {
  ScratchDir in;
  const std::string input = in.write("rec.ts", programme());
  const CliResult json = run_cli({"write", "--json", "-o", "-", input});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.out, "");
  EXPECT_NE(json.err.find("--json cannot go there too"), std::string::npos) << json.err;

  // Standard output on a terminal: the clip would land on the screen.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const std::string err_path = in.path() + "/err";
  const std::string command = "exec '" + cli_program() + "' write -o - '" + input + "' >'" + terminal + "' 2>'" +
                              err_path + "'";
  const int status = std::system(command.c_str());
  ::close(master);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(slurp(err_path).find("standard output is a terminal"), std::string::npos) << slurp(err_path);
  std::filesystem::remove(err_path);
  EXPECT_EQ(entries(in.path()), std::vector<std::string>{"rec.ts"});

  // Standard output appending to the recording itself: refused, the recording as it was.
  const CliResult onto = run_program("sh", {"-c", "exec '" + cli_program() + "' write -o - '" + input + "' >>'" + input + "'"});
  EXPECT_EQ(onto.status, 1);
  EXPECT_NE(onto.err.find("the clip (standard output) would replace the recording itself"), std::string::npos)
      << onto.err;
  EXPECT_EQ(fixtures::read_file(input), programme());
}

// -q: the clip written and nothing printed; a failure still says why.
TEST(WriteQuiet, OnlyErrors) {
  ScratchDir in, out;
  const std::string good = in.write("good.ts", programme());
  const std::string flat = in.write("flat.ts", programme(true));
  const CliResult run = run_cli({"write", "-q", "--out", out.path(), good});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(entries(out.path()), std::vector<std::string>{"good(1440x1080 5.1ch).ts"});
  const CliResult none = run_cli({"write", "--quiet", "--out", out.path(), flat});
  EXPECT_EQ(none.status, 4);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "korvane-cli: nothing to cut in " + flat + ": the programme starts at the beginning\n");
}

// Nothing cut in a scan that stopped short of the end: the message says a
// change may lie further on, and how to scan further.
TEST(WriteScanLimit, NothingToCutSaysTheScanStoppedShort) {
  fixtures::PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt());
  plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
  // Past the first chunk of 100000 packets, which the shortest scan reads.
  plan.at(120000, aac_packet(kAudioPid, 6)).at(120010, mpeg2_packet(kVideoPid, 1440, 1080));
  ScratchDir in, out;
  const std::string input = in.write("rec.ts", plan.build(130000));
  const CliResult run = run_cli({"write", "--json", "--scan-units", "1", "--out", out.path(), input});
  EXPECT_EQ(run.status, 4) << run.err;
  const std::string message = nlohmann::json::parse(run.out)["message"];
  EXPECT_EQ(message.rfind("nothing to cut in " + input + " as far as it was scanned: the scan ended at byte ", 0), 0u)
      << message;
  EXPECT_NE(message.find(" of 24440000 ("), std::string::npos) << message;
  EXPECT_NE(message.find("a larger --scan-units (now 1, at most 10240) scans further"), std::string::npos) << message;
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  EXPECT_EQ(run_cli({"write", "--scan-units", "200", "--out", out.path(), input}).status, 0) << "scanned further, it cuts";
}

}  // namespace
}  // namespace korvane::cli_testing
