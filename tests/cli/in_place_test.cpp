// --in-place on loop-mounted ext4 and XFS images: the recording becomes a
// head of PAT, PMT and null units followed by its own [startpos, endpos); a
// crash after any step leaves a file ffprobe reads and a second run that
// finishes the trim; tmpfs refuses and leaves the recording as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>
#include <set>

#include "cli_runner.h"
#include "fixtures/mounted_fs.h"
#include "three_parts.h"
#include "writer/write_clip.h"

namespace korvane::cli_testing {
namespace {

using fixtures::FsKind;

WriteResult trim(const ClipPlan& plan, ClipFileOps ops = system_clip_file_ops()) {
  WriteOptions options;
  options.way = ClipWay::in_place;
  options.file_ops = std::move(ops);
  return write_quietly(plan, options);
}

// The file the whole trim leaves: what of startpos is not a multiple of both
// the 4096-byte block and the unit, as head units, then [startpos, end).
testing::AssertionResult is_trimmed(const std::string& path, const Bytes& recording, const ClipPlan& plan,
                                    uint32_t unit) {
  const Bytes file = fixtures::read_file(path);
  const uint64_t end = plan.endpos.value_or(recording.size());
  const uint64_t lead = plan.startpos % std::lcm(uint64_t{4096}, uint64_t{unit});
  if (file.size() != lead + (end - plan.startpos)) {
    return testing::AssertionFailure() << file.size() << " bytes, not " << lead << " + " << end - plan.startpos;
  }
  if (!std::equal(file.begin() + static_cast<long>(lead), file.end(),
                  recording.begin() + static_cast<long>(plan.startpos))) {
    return testing::AssertionFailure() << "the bytes after the head are not the recording's from startpos";
  }
  return is_head(Bytes(file.begin(), file.begin() + static_cast<long>(lead)), recording, plan, unit);
}

struct TrimCase {
  const char* name;
  FsKind fs;
  uint32_t unit;
  bool with_end;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class InPlace : public ::testing::TestWithParam<TrimCase> {};

TEST_P(InPlace, LeavesTheHeadAndTheProgramme) {
  const TrimCase& c = GetParam();
  const RecordingOn on(c.fs, 320ull << 20, c.unit);
  SKIP_UNLESS_MOUNTED(on.fs);
  const std::string& input = on.input;
  const ClipPlan plan = programme_plan(input, three_parts(), c.unit, c.with_end);
  // A lead-in longer than what one collapse step removes, so that one is needed.
  ASSERT_GE(plan.startpos, std::lcm(uint64_t{4096}, uint64_t{c.unit}));

  const WriteResult result = trim(plan);
  ASSERT_TRUE(result.ok()) << static_cast<int>(result.fault.kind) << " " << std::strerror(result.fault.error);
  EXPECT_EQ(result.output, input);
  EXPECT_EQ(result.bytes, fixtures::read_file(input).size());
  EXPECT_TRUE(is_trimmed(input, on.recording, plan, c.unit));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, InPlace,
                         ::testing::Values(TrimCase{"ext4_ts_with_an_end", FsKind::ext4, 188, true},
                                           TrimCase{"ext4_m2ts_to_the_end", FsKind::ext4, 192, false},
                                           TrimCase{"xfs_ts_to_the_end", FsKind::xfs_reflink, 188, false},
                                           TrimCase{"xfs_m2ts_with_an_end", FsKind::xfs_reflink, 192, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The system's calls, but the flush that ends step `crash_after` (1 the
// collapse, 2 the truncation, 3 the head) is the last thing the run does.
ClipFileOps crashing_after(int crash_after) {
  ClipFileOps ops = system_clip_file_ops();
  auto flushes = std::make_shared<int>(0);
  ops.sync_data = [real = ops.sync_data, flushes, crash_after](int fd) {
    if (const int error = real(fd)) return error;
    return ++*flushes == crash_after ? EIO : 0;
  };
  return ops;
}

// Where the recording's unit at `startpos` now stands in `file`.
uint64_t found_at(const Bytes& file, const Bytes& recording, uint64_t startpos, uint32_t unit) {
  const uint64_t probe = 8ull * unit;
  for (uint64_t at = 0; at + probe <= file.size(); at += unit) {
    if (std::equal(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + probe),
                   recording.begin() + static_cast<long>(startpos))) {
      return at;
    }
  }
  ADD_FAILURE() << "the programme's start is gone";
  return 0;
}

struct CrashCase {
  const char* name;
  uint32_t unit;
  int crash_after;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class InPlaceCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(InPlaceCrash, LeavesAPlayableRecordingThatASecondRunFinishes) {
  const CrashCase& c = GetParam();
  const RecordingOn on(FsKind::ext4, 256ull << 20, c.unit);
  SKIP_UNLESS_MOUNTED(on.fs);
  const std::string& input = on.input;
  const Bytes& recording = on.recording;
  const ClipPlan plan = programme_plan(input, three_parts(), c.unit, true);

  ASSERT_FALSE(trim(plan, crashing_after(c.crash_after)).ok());
  // What is left still opens with part of the lead-in, whose clock starts
  // afresh at the programme: ffprobe must find a video and an audio stream.
  const nlohmann::json probed = probe_summary(input);
  ASSERT_TRUE(probed.is_object());
  std::set<std::string> types;
  for (const auto& stream : probed["streams"]) types.insert(stream["codec_type"].get<std::string>());
  EXPECT_EQ(types, (std::set<std::string>{"audio", "video"})) << probed.dump();

  // The second run cuts at the same picture, wherever it now stands.
  const Bytes left = fixtures::read_file(input);
  ClipPlan again = plan;
  again.startpos = found_at(left, recording, plan.startpos, c.unit);
  again.endpos = again.startpos + (*plan.endpos - plan.startpos);
  again.pmtpos = again.startpos + (*plan.pmtpos - plan.startpos);
  const WriteResult finished = trim(again);
  ASSERT_TRUE(finished.ok()) << static_cast<int>(finished.fault.kind);
  EXPECT_TRUE(is_trimmed(input, recording, plan, c.unit));
}

INSTANTIATE_TEST_SUITE_P(Steps, InPlaceCrash,
                         ::testing::Values(CrashCase{"ts_after_the_collapse", 188, 1},
                                           CrashCase{"ts_after_the_truncation", 188, 2},
                                           CrashCase{"ts_after_the_head", 188, 3},
                                           CrashCase{"m2ts_after_the_collapse", 192, 1},
                                           CrashCase{"m2ts_after_the_truncation", 192, 2},
                                           CrashCase{"m2ts_after_the_head", 192, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InPlaceCli, TmpfsRefusesAndLeavesTheRecording) {
  const RecordingOn on(FsKind::tmpfs, 64ull << 20);
  SKIP_UNLESS_MOUNTED(on.fs);
  const std::string& input = on.input;

  const CliResult run = run_cli({"write", "--in-place", "--json", input});
  EXPECT_EQ(run.status, 1) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  ASSERT_GE(j["startpos"].get<uint64_t>(), std::lcm(uint64_t{4096}, uint64_t{188}));
  EXPECT_EQ(j["error"], "cannot-collapse");
  EXPECT_NE(run.err.find("unchanged"), std::string::npos) << run.err;
  EXPECT_EQ(fixtures::read_file(input), on.recording);
}

// write --in-place and watch --in-place on ext4: the recording ends as the
// head plus what --copy would have written, ffprobe reads the same
// programme, and a second run changes nothing.
TEST(InPlaceCli, WriteAndWatchTrimTheRecordingOnce) {
  const RecordingOn on(FsKind::ext4, 256ull << 20);
  SKIP_UNLESS_MOUNTED(on.fs);
  const ThreeParts& parts = three_parts();
  const fixtures::ScratchDir watched(on.fs.path());
  const std::string& input = on.input;
  const std::string copy = on.dir->path() + "/copy.ts";
  ASSERT_EQ(run_cli({"write", "--copy", "-o", copy, input}).status, 0);
  const Bytes copied = fixtures::read_file(copy);
  uint64_t pmtpos = 0;  // the PMT unit the head takes, where the analysis found it

  auto expect_trimmed = [&](const std::string& path) {
    SCOPED_TRACE(path);
    const Bytes file = fixtures::read_file(path);
    ASSERT_GT(file.size(), copied.size());
    const uint64_t lead = file.size() - copied.size();
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), file.begin() + static_cast<long>(lead)));
    ClipPlan plan = programme_plan(path, parts, 188, false);
    plan.startpos = parts.joined.size() - copied.size();
    plan.pmtpos = pmtpos;
    EXPECT_TRUE(is_head(Bytes(file.begin(), file.begin() + static_cast<long>(lead)), parts.joined, plan, 188));
    EXPECT_EQ(probe_summary(path), probe_summary(copy));
  };

  const CliResult run = run_cli({"write", "--in-place", "--json", input});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  pmtpos = j["pmtpos"];
  EXPECT_EQ(j["output"], input);
  EXPECT_EQ(j["shared_bytes"], 0);
  EXPECT_NE(run.err.find("trimmed in place"), std::string::npos) << run.err;
  expect_trimmed(input);
  const Bytes trimmed = fixtures::read_file(input);
  const CliResult again = run_cli({"write", "--in-place", "--json", input});
  EXPECT_TRUE(again.status == 0 || again.status == 4) << again.err;
  EXPECT_EQ(fixtures::read_file(input), trimmed);

  const std::string arrived = watched.write("rec.ts", parts.joined);
  const CliResult watch = run_cli({"watch", "--once", "--in-place", watched.path()});
  ASSERT_EQ(watch.status, 0) << watch.err;
  EXPECT_EQ(watch.out, arrived + "\n");
  expect_trimmed(arrived);
  const CliResult rewatch = run_cli({"watch", "--once", "--in-place", watched.path()});
  EXPECT_EQ(rewatch.status, 0) << rewatch.err;
  EXPECT_EQ(rewatch.out, "");
  EXPECT_EQ(fixtures::read_file(arrived), trimmed);
  // A new recording under the same name is trimmed in its turn.
  watched.write("rec.ts", parts.joined);
  const CliResult next = run_cli({"watch", "--once", "--in-place", watched.path()});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.out, arrived + "\n");
  EXPECT_EQ(fixtures::read_file(arrived), trimmed);
}

}  // namespace
}  // namespace korvane::cli_testing
