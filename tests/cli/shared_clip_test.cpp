// Clips that share the recording's blocks on XFS with reflink, against the
// copy of the same span: the bytes after the head are the recording's, the
// head is whole PAT, PMT and null units, ffprobe reads the same programme,
// and the file system's used space hardly grows. Each test mounts an image
// of its own (root only; skipped with the reason elsewhere).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "fixtures/mounted_fs.h"
#include "three_parts.h"
#include "writer/write_clip.h"

namespace korvane::cli_testing {
namespace {

using fixtures::FsKind;
using fixtures::MountedFs;

struct SharedCase {
  const char* name;
  uint32_t unit;
  bool with_end;
  bool with_head;  // --with-pat-pmt: the PAT and PMT must lead
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

class SharedClip : public ::testing::TestWithParam<SharedCase> {};

WriteResult write_to(const ClipPlan& plan, const std::string& output, ClipWay way, bool with_head) {
  WriteOptions options;
  options.output_path = output;
  options.way = way;
  options.no_head = !with_head;
  return write_quietly(plan, options);
}

TEST_P(SharedClip, IsAHeadAndTheRecordingsBytes) {
  const SharedCase& c = GetParam();
  const RecordingOn on(FsKind::xfs_reflink, 512ull << 20, c.unit);
  SKIP_UNLESS_MOUNTED(on.fs);
  const Bytes& recording = on.recording;
  const ClipPlan plan = programme_plan(on.input, three_parts(), c.unit, c.with_end);
  const uint64_t end = plan.endpos.value_or(recording.size());

  const WriteResult shared = write_to(plan, on.dir->path() + "/shared.ts", ClipWay::share, c.with_head);
  ASSERT_TRUE(shared.ok()) << static_cast<int>(shared.fault.kind);
  EXPECT_GT(shared.shared_bytes, 0u);
  const Bytes clip = fixtures::read_file(shared.output);
  const Bytes body(recording.begin() + static_cast<long>(plan.startpos), recording.begin() + static_cast<long>(end));
  ASSERT_GE(clip.size(), body.size());
  const uint64_t head_size = clip.size() - body.size();
  EXPECT_EQ(shared.bytes, clip.size());
  // The head puts startpos on the same offset within a 4096-byte block in both files.
  EXPECT_EQ(head_size % 4096, plan.startpos % 4096);
  if (c.with_head) EXPECT_GE(head_size, 2u * c.unit);
  EXPECT_TRUE(is_head(Bytes(clip.begin(), clip.begin() + static_cast<long>(head_size)), recording, plan, c.unit));
  EXPECT_TRUE(std::equal(body.begin(), body.end(), clip.begin() + static_cast<long>(head_size)));

  const WriteResult copied = write_to(plan, on.dir->path() + "/copied.ts", ClipWay::copy, c.with_head);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(copied.shared_bytes, 0u);
  EXPECT_EQ(probe_summary(shared.output), probe_summary(copied.output));
}

INSTANTIATE_TEST_SUITE_P(Units, SharedClip,
                         ::testing::Values(SharedCase{"ts_to_the_end", 188, false, false},
                                           SharedCase{"m2ts_to_the_end", 192, false, false},
                                           SharedCase{"ts_with_an_end", 188, true, false},
                                           SharedCase{"m2ts_with_an_end_and_tables", 192, true, true},
                                           SharedCase{"ts_with_tables", 188, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A recording of 1 GiB whose blocks are allocated but never written: its
// clip costs the file system no more than the head and the partial blocks,
// where a copy would need the whole gigabyte.
TEST(SharedClipSpace, AGigabyteClipTakesUnderAMebibyte) {
  const RecordingOn on(FsKind::xfs_reflink, 1536ull << 20);
  SKIP_UNLESS_MOUNTED(on.fs);
  {
    const int fd = ::open(on.input.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fallocate(fd, 0, 0, 1ll << 30), 0) << std::strerror(errno);
    ::close(fd);
  }
  const ClipPlan plan = programme_plan(on.input, three_parts(), 188, false);
  const uint64_t before = on.fs.used_bytes();
  const WriteResult shared = write_to(plan, on.dir->path() + "/shared.ts", ClipWay::share, false);
  ::sync();
  ASSERT_TRUE(shared.ok());
  EXPECT_GE(shared.bytes, (1ull << 30) - plan.startpos);
  EXPECT_LT(on.fs.used_bytes() - before, 1ull << 20);
}

// Through korvane-cli: on XFS the clip shares and says so; with --copy, or
// on ext4 where nothing can be shared, it is the recording's bytes from the
// start, and ffprobe reads the same programme from each.
TEST(SharedClipCli, SharesOnXfsAndCopiesElsewhere) {
  const RecordingOn on(FsKind::xfs_reflink, 512ull << 20);
  SKIP_UNLESS_MOUNTED(on.fs);
  MountedFs ext4(FsKind::ext4, 256ull << 20);
  SKIP_UNLESS_MOUNTED(ext4);
  const ThreeParts& parts = three_parts();
  const fixtures::ScratchDir on_ext4(ext4.path());
  const std::string& input = on.input;

  const CliResult shared = run_cli({"write", "--json", "-o", on.dir->path() + "/shared.ts", input});
  ASSERT_EQ(shared.status, 0) << shared.err;
  const nlohmann::json s = nlohmann::json::parse(shared.out);
  EXPECT_GT(s["shared_bytes"].get<uint64_t>(), 0u);
  EXPECT_NE(shared.err.find("shares"), std::string::npos) << shared.err;
  const uint64_t startpos = s["startpos"];

  struct Copy {
    const char* what;
    std::vector<std::string> args;
  };
  const Copy copies[] = {
      {"--copy on XFS", {"write", "--json", "--copy", "-o", on.dir->path() + "/copied.ts", input}},
      {"ext4", {"write", "--json", "-o", on_ext4.path() + "/copied.ts", input}},
  };
  const Bytes body(parts.joined.begin() + static_cast<long>(startpos), parts.joined.end());
  for (const Copy& copy : copies) {
    SCOPED_TRACE(copy.what);
    const CliResult run = run_cli(copy.args);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json c = nlohmann::json::parse(run.out);
    EXPECT_EQ(c["shared_bytes"], 0);
    EXPECT_EQ(c["startpos"], startpos);
    EXPECT_EQ(run.err.find("shares"), std::string::npos) << run.err;
    EXPECT_EQ(fixtures::read_file(c["output"]), body);
    EXPECT_EQ(probe_summary(c["output"]), probe_summary(s["output"]));
  }
}

}  // namespace
}  // namespace korvane::cli_testing
