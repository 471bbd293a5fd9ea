// The copier on its own: which kernel way it takes for the two files'
// alignment, and how it falls back when the output refuses the kernel ways.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/ts_builder.h"
#include "ts/big_file.h"
#include "writer/copy_chunk.h"
#include "writer_support.h"

namespace korvane {
namespace {

using fixtures::ScratchDir;
using writer_test::Bytes;

Bytes pattern(size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  return b;
}

struct StepCase {
  const char* name;
  uint64_t in_at;
  uint32_t out_at;           // bytes already in the output
  CopyMethod chosen;         // on tmpfs, and any file system but ext4
  CopyMethod chosen_on_ext4;
};
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

const StepCase kStepCases[] = {
    {"both_at_zero", 0, 0, CopyMethod::copy_file_range, CopyMethod::splice_pipe},
    {"input_part_of_a_page_in", 188, 0, CopyMethod::splice_pipe, CopyMethod::splice_pipe},
    {"same_place_in_their_pages", 4096 + 376, 376, CopyMethod::copy_file_range, CopyMethod::splice_pipe},
    {"out_of_step_by_the_heads", 376, 0, CopyMethod::splice_pipe, CopyMethod::splice_pipe},
};

// The file system under a folder, by its statfs magic number.
long file_system_of(const std::string& folder) {
  struct statfs fs {};
  return ::statfs(folder.c_str(), &fs) == 0 ? static_cast<long>(fs.f_type) : 0;
}
constexpr long kExt4 = 0xEF53;
constexpr long kTmpfs = 0x01021994;

class ChunkCopierChoice : public testing::TestWithParam<StepCase> {};

// The output is made in a folder on each file system at hand: the scratch
// folder's, and /dev/shm when it is tmpfs.
TEST_P(ChunkCopierChoice, TakesTheKernelWayForTheAlignmentAndFileSystem) {
  const StepCase& c = GetParam();
  ScratchDir dir;
  std::vector<std::string> out_folders{dir.path()};
  std::unique_ptr<ScratchDir> shm;
  if (file_system_of("/dev/shm") == kTmpfs) {
    shm = std::make_unique<ScratchDir>("/dev/shm");
    out_folders.push_back(shm->path());
  }
  for (const std::string& folder : out_folders) {
    SCOPED_TRACE(folder);
    BigFile in, out;
    ASSERT_EQ(open(in, dir.write("in", pattern(10000))), 0);
    ASSERT_EQ(create(out, folder + "/out"), 0);
    const Bytes head(c.out_at, 0x11);
    if (c.out_at > 0) {
      ASSERT_EQ(write(out, head.data(), c.out_at), c.out_at);
    }
    seek(in, static_cast<int64_t>(c.in_at), SeekOrigin::begin);
    std::vector<uint8_t> buffer(4000);
    ChunkCopier copier(in, out, buffer, CopyMethod::automatic);
    EXPECT_EQ(copier.method(), file_system_of(folder) == kExt4 ? c.chosen_on_ext4 : c.chosen);
    close(in);
    close(out);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChunkCopierChoice, testing::ValuesIn(kStepCases),
                         [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Room set aside for the whole copy (allocated blocks on ext4) does not
// lengthen the output: a copy that stops early leaves only what it wrote.
TEST(ChunkCopier, RoomSetAsideKeepsTheOutputAtWhatWasWritten) {
  ScratchDir dir;
  const Bytes source = pattern(50000);
  BigFile in, out;
  ASSERT_EQ(open(in, dir.write("in", source)), 0);
  ASSERT_EQ(create(out, dir.path() + "/out"), 0);
  seek(in, 1000, SeekOrigin::begin);
  std::vector<uint8_t> buffer(20000);
  ChunkCopier copier(in, out, buffer, CopyMethod::automatic);
  copier.reserve(source.size() - 1000);
  ASSERT_EQ(copier.copy(20000).bytes, 20000u);
  close(in);
  close(out);
  const Bytes written = fixtures::read_file(dir.path() + "/out");
  EXPECT_EQ(written.size(), 20000u);
  EXPECT_TRUE(writer_test::same_bytes(written, writer_test::slice(source, 1000, 20000)));
}

class ChunkCopierFallback : public testing::TestWithParam<CopyMethod> {};

TEST_P(ChunkCopierFallback, AppendModeOutputFallsBackToReadWrite) {
  // Neither copy_file_range nor splice writes to an append-mode file; read
  // and write do, so the copy goes on with the same bytes.
  ScratchDir dir;
  const Bytes source = pattern(50000);
  BigFile in, out;
  ASSERT_EQ(open(in, dir.write("in", source)), 0);
  out.handle = ::open((dir.path() + "/out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(out.handle, 0);
  seek(in, 1000, SeekOrigin::begin);
  std::vector<uint8_t> buffer(20000);
  ChunkCopier copier(in, out, buffer, GetParam());
  uint64_t copied = 0;
  while (in.position < in.size) {
    const ChunkCopy c = copier.copy(20000);
    ASSERT_EQ(c.fault, CopyFault::none);
    copied += c.bytes;
  }
  EXPECT_EQ(copier.method(), CopyMethod::read_write);
  EXPECT_EQ(copied, source.size() - 1000);
  close(in);
  close(out);
  EXPECT_TRUE(writer_test::same_bytes(fixtures::read_file(dir.path() + "/out"), writer_test::slice(source, 1000)));
}

TEST_P(ChunkCopierFallback, NothingLeftIsTheInputsEnd) {
  ScratchDir dir;
  BigFile in, out;
  ASSERT_EQ(open(in, dir.write("in", pattern(3000))), 0);
  ASSERT_EQ(create(out, dir.path() + "/out"), 0);
  seek(in, 3000, SeekOrigin::begin);
  std::vector<uint8_t> buffer(1000);
  ChunkCopier copier(in, out, buffer, GetParam());
  const ChunkCopy c = copier.copy(1000);
  EXPECT_EQ(c.fault, CopyFault::input_ended);
  EXPECT_EQ(c.bytes, 0u);
  EXPECT_EQ(in.position, 3000u);
  close(in);
  close(out);
}

INSTANTIATE_TEST_SUITE_P(Methods, ChunkCopierFallback, testing::ValuesIn(writer_test::kCopyMethods),
                         [](const testing::TestParamInfo<CopyMethod>& info) {
                           return writer_test::method_name(info.param);
                         });

}  // namespace
}  // namespace korvane
