// korvane-cli write, run as a user runs it: analysis then writer on each
// recording, the clip's path on standard output, the boxes' texts on
// standard error, and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures/es_builder.h"
#include "fixtures/pes_builder.h"
#include "fixtures/ts_builder.h"

namespace korvane {
namespace {

using fixtures::Bytes;
using fixtures::ScratchDir;

// The terminal test at the end execs this path itself; the other tests reach the program through
// run_cli.
const std::string kCli = cli_testing::cli_program();

// Takes the arguments by value because "write" is inserted in front of them, so callers list only
// what follows the subcommand.
cli_testing::CliResult run_write(std::vector<std::string> args) {
  args.insert(args.begin(), "write");
  return cli_testing::run_cli(args);
}

// A recording whose picture height changes: PAT at packet 0, PMT at 1 and
// 25, AAC stereo 48 kHz at 5, MPEG-2 720x480 at 10 and 20, 1440x1080 at 30
// and 40. By the start rule (no audio switch: the first height change) the
// clip starts at packet 30, and the PMT copied ahead is the one at 25.
constexpr uint32_t kStartPacket = 30;
// The last PMT before the start, at bytes 4700 to 4887 of the recording.
constexpr uint32_t kPmtPacket = 25;

// Builds 60 packets of 188 bytes, 11280 in all. With the default height the clip runs from byte
// 5640 to the end. With 480 nothing changes anywhere, which gives a recording that has nothing to
// cut.
Bytes recording(uint16_t second_height = 1080) {
  fixtures::AdtsFields aac;
  aac.channel_configuration = 2;
  aac.sampling_frequency_index = 3;
  auto video = [](uint16_t h, uint16_t v) {
    fixtures::SequenceHeaderFields f;
    f.horizontal_size_value = h;
    f.vertical_size_value = v;
    return fixtures::pes_packet(0x100, fixtures::kVideoStreamId, fixtures::sequence_header(f));
  };
  // Stream type 0x02 is MPEG-2 video and 0x0F is ADTS AAC. The PIDs here must match those given to
  // the PES packets, and 0x1000 must match the PAT's entry for program 1.
  const Bytes pmt = fixtures::psi_packet(0x1000, fixtures::pmt_section(1, 0x100, {{0x02, 0x100, {}}, {0x0F, 0x110, {}}}));
  // Any height but 1080 keeps the width at 720, so recording(480) differs in neither dimension.
  const uint16_t second_width = second_height == 1080 ? 1440 : 720;
  fixtures::PacketPlan plan;
  plan.at(0, fixtures::psi_packet(0, fixtures::pat_section(1, {{1, 0x1000}})))
      .at(1, pmt)
      .at(5, fixtures::pes_packet(0x110, fixtures::kAudioStreamId, fixtures::adts_header(aac)))
      .at(10, video(720, 480))
      .at(20, video(720, 480))
      .at(kPmtPacket, pmt)
      .at(kStartPacket, video(second_width, second_height))
      .at(40, video(second_width, second_height));
  return plan.build(60);
}

// `from` is a byte offset, not a packet number, and must not exceed the size.
Bytes tail_from(const Bytes& bytes, size_t from) { return Bytes(bytes.begin() + static_cast<long>(from), bytes.end()); }

// Each test gets its own pair of folders. Keeping input and output apart lets a test check that
// the output folder stayed empty although the recording was written.
class WriteCommand : public testing::Test {
 protected:
  ScratchDir in_, out_;
  Bytes rec_ = recording();
  // Holds only for an input named rec.ts with the default recording: the stem, then the picture
  // size after the change and the channel count.
  std::string clip_name_ = "rec(1440x1080 2ch).ts";
};

TEST_F(WriteCommand, WritesTheClipFromTheHeightChange) {
  const std::string input = in_.write("rec.ts", rec_);
  const cli_testing::CliResult run = run_write({"--out", out_.path(), input});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string clip = out_.path() + "/" + clip_name_;
  EXPECT_EQ(run.out, clip + "\n");
  EXPECT_EQ(fixtures::read_file(clip), tail_from(rec_, kStartPacket * 188));
  EXPECT_NE(run.err.find("出力が終わりました\n"), std::string::npos) << run.err;
  // Not a terminal: no progress line.
  EXPECT_EQ(run.err.find('\r'), std::string::npos);
}

TEST_F(WriteCommand, WithPatPmtPutsBothUnitsAhead) {
  const std::string input = in_.write("rec.ts", rec_);
  const cli_testing::CliResult run = run_write({"--with-pat-pmt", "--out", out_.path(), input});
  ASSERT_EQ(run.status, 0) << run.err;
  // The expected clip is 188 bytes of PAT, 188 of PMT and the 5640 from the start packet on, 6016
  // in all.
  Bytes expected(rec_.begin(), rec_.begin() + 188);
  fixtures::append(expected, Bytes(rec_.begin() + kPmtPacket * 188, rec_.begin() + (kPmtPacket + 1) * 188));
  fixtures::append(expected, tail_from(rec_, kStartPacket * 188));
  EXPECT_EQ(fixtures::read_file(out_.path() + "/" + clip_name_), expected);
}

TEST_F(WriteCommand, OutputFolderDefaultsToTheInputs) {
  const std::string input = in_.write("rec.ts", rec_);
  const cli_testing::CliResult run = run_write({input});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, in_.path() + "/" + clip_name_ + "\n");
  EXPECT_TRUE(std::filesystem::exists(in_.path() + "/" + clip_name_));
}

// A failure outweighs a recording without video, which outweighs one with
// nothing to cut.
TEST_F(WriteCommand, EachFileInTurnWorstStatusWins) {
  // Audio alone: no video record at all.
  fixtures::AdtsFields aac;
  fixtures::PacketPlan audio_only;
  audio_only.at(0, fixtures::psi_packet(0, fixtures::pat_section(1, {{1, 0x1000}})))
      .at(1, fixtures::psi_packet(0x1000, fixtures::pmt_section(1, 0x110, {{0x0F, 0x110, {}}})))
      .at(5, fixtures::pes_packet(0x110, fixtures::kAudioStreamId, fixtures::adts_header(aac)));
  const std::string missing = in_.path() + "/missing.ts";
  const std::string no_video = in_.write("radio.ts", audio_only.build(20));
  const std::string good = in_.write("rec.ts", rec_);
  // The good recording comes last, so its clip also shows that the two failing inputs before it do
  // not end the run.
  const cli_testing::CliResult run = run_write({"--out", out_.path(), missing, no_video, good});
  EXPECT_EQ(run.status, 1);
  // The clip from the first run is already in the folder, so status 3 rather than 1 also shows
  // that an existing clip is not a failure.
  EXPECT_EQ(run_write({"--out", out_.path(), no_video, good}).status, 3);
  // Three inputs but one line: standard output names only clips that were written.
  EXPECT_EQ(run.out, out_.path() + "/" + clip_name_ + "\n");
  EXPECT_NE(run.err.find("cannot open " + missing), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("no MPEG-2, H.264 or HEVC video header in " + no_video), std::string::npos)
      << run.err;
  EXPECT_EQ(fixtures::read_file(out_.path() + "/" + clip_name_), tail_from(rec_, kStartPacket * 188));
}

TEST_F(WriteCommand, NothingToCutIsStatusFourWithoutClip) {
  // 720x480 throughout with a single audio format, so neither start rule applies.
  const std::string input = in_.write("flat.ts", recording(480));
  const cli_testing::CliResult run = run_write({"--out", out_.path(), input});
  EXPECT_EQ(run.status, 4);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("nothing to cut in " + input), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("出力が終わりました"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(out_.path()));
}

TEST_F(WriteCommand, WriterFailureIsStatusOne) {
  const std::string input = in_.write("rec.ts", rec_);
  // A directory under the clip's name makes the writer fail even for root, whom permission bits
  // would not stop.
  std::filesystem::create_directory(out_.path() + "/" + clip_name_);
  const cli_testing::CliResult run = run_write({"--out", out_.path(), input});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("cannot create " + out_.path() + "/" + clip_name_ + ": Is a directory\n"), std::string::npos)
      << run.err;
}

TEST_F(WriteCommand, UsageErrorsAreStatusTwo) {
  const std::string input = in_.write("rec.ts", rec_);
  // Apart from the empty list, each case names a valid recording, so only the option can be at
  // fault. 10241 is one above the largest --scan-units accepted.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--scan-units", "10241", input},
      {"--scan-units", "many", input},
      {"--out", out_.path() + "/missing", input},
      {"--no-such-option", input},
  };
  for (const auto& args : cases) {
    const cli_testing::CliResult run = run_write(args);
    EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
    EXPECT_TRUE(run.out.empty()) << testing::PrintToString(args);
  }
  // Also shows that the missing --out folder was not created.
  EXPECT_TRUE(std::filesystem::is_empty(out_.path()));
}

TEST_F(WriteCommand, ProgressLineOnATerminal) {
  const std::string input = in_.write("rec.ts", rec_);
  int master = -1;
  // The child starts with all three standard streams on the new terminal, and the parent reads
  // what it prints there from `master`.
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  // The child must leave by exec or _exit; returning would run the rest of the tests a second
  // time. Status 127 marks a failed exec.
  if (child == 0) {
    // Only standard error is the terminal; the path still goes to a file.
    const int o = ::open((out_.path() + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, STDOUT_FILENO);
    ::execl(kCli.c_str(), kCli.c_str(), "write", "--out", out_.path().c_str(), input.c_str(), nullptr);
    ::_exit(127);
  }
  // Read until the child's end closes, and only then wait: a child blocked on a full terminal
  // buffer would never exit. On Linux that close shows up as a read error rather than 0, and the
  // loop ends on either.
  std::string screen;
  char block[4096];
  ssize_t n;
  while ((n = ::read(master, block, sizeof block)) > 0) screen.append(block, static_cast<size_t>(n));
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  ::close(master);
  // The exit status means something only after a normal exit, so a child killed by a signal stops
  // the test here.
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0) << screen;
  // One chunk: the bar drawn full with the elapsed time, then cleared.
  EXPECT_NE(screen.find("\r[##############################] 100% 経過 "), std::string::npos) << screen;
  // Searched without its newline, which the terminal turns into "\r\n".
  EXPECT_NE(screen.find("出力が終わりました"), std::string::npos) << screen;
}

}  // namespace
}  // namespace korvane
