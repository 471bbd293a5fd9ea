/*
 * Checks the BigFile functions on real files in a scratch directory: positions past 4 GiB, reads
 * that meet the end, writing, and refused opens. The calls share the BigFile struct: seek and read
 * move its position, and percent works from position and size alone, so one test sets those two
 * fields without a file. Return values differ by call: open and create give 0 on success, while
 * close gives nonzero.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fixtures/ts_builder.h"
#include "ts/big_file.h"

namespace korvane {
namespace {

using fixtures::Bytes;
using fixtures::ScratchDir;

TEST(BigFile, SizeSeekAndPercentBeyondFourGiB) {
  ScratchDir dir;
  const std::string path = dir.path() + "/big.bin";
  const uint64_t size = 4294967297ull;  // 4 GiB + 1, sparse
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);

  BigFile f;
  ASSERT_EQ(open(f, path), 0);
  FileCloser closer(f);
  EXPECT_EQ(f.size, size);
  EXPECT_EQ(seek(f, 4294967296ll, SeekOrigin::begin), 4294967296ull);
  // 4294967296 of 4294967297 bytes is just under 100 percent and truncates to 99; arithmetic in 32
  // bits would wrap here.
  EXPECT_EQ(percent(f), 99);
  uint8_t byte = 0xAA;
  EXPECT_EQ(read(f, &byte, 4), 1u);  // crosses the end: one byte left
  EXPECT_EQ(f.position, size);
  EXPECT_EQ(percent(f), 100);
}

TEST(BigFile, PercentTruncatesAndEmptyFileIsZero) {
  BigFile f;
  f.size = 1000;
  f.position = 999;
  EXPECT_EQ(percent(f), 99);
  f.position = 0;
  EXPECT_EQ(percent(f), 0);
  // An empty file has no size to divide by, so zero has to be handled apart.
  f.size = 0;
  EXPECT_EQ(percent(f), 0);
}

TEST(BigFile, ReadAtEndReturnsZeroAndKeepsPosition) {
  ScratchDir dir;
  BigFile f;
  ASSERT_EQ(open(f, dir.write("ten", Bytes(10, 7))), 0);
  FileCloser closer(f);
  uint8_t buf[16];
  seek(f, 6, SeekOrigin::begin);
  EXPECT_EQ(read(f, buf, 16), 4u);
  EXPECT_EQ(f.position, 10u);
  EXPECT_EQ(read(f, buf, 16), 0u);
  EXPECT_EQ(f.position, 10u);
}

TEST(BigFile, WriteLeavesPositionAndCreateTruncates) {
  ScratchDir dir;
  const std::string path = dir.write("out", Bytes(50, 1));
  BigFile out;
  ASSERT_EQ(create(out, path), 0);
  const uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(write(out, data, 3), 3u);
  // Unlike read, write does not advance position, so it can't be used to count the bytes written.
  EXPECT_EQ(out.position, 0u);
  EXPECT_NE(close(out), 0);
  // Three bytes remain of a file that held 50, which shows that create dropped the old content.
  EXPECT_EQ(fixtures::read_file(path), (Bytes{1, 2, 3}));
}

// Only regular files open: the rest are refused at once with a reason.
TEST(BigFile, OpenRefusesWhatIsNotARegularFile) {
  ScratchDir dir;
  const std::string fifo = dir.path() + "/pipe.ts";
  // Opening a FIFO for reading normally waits for a writer. None exists here, so an open that
  // waited would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    int error;
  } cases[] = {{dir.path() + "/missing.ts", ENOENT}, {dir.path(), kNotRegularFile}, {fifo, kNotRegularFile},
               {"/dev/zero", kNotRegularFile}};
  for (const auto& c : cases) {
    BigFile f;
    EXPECT_EQ(open(f, c.path), c.error) << c.path;
    // A refused open must leave no descriptor behind, even where the path itself could be opened,
    // as with the directory.
    EXPECT_EQ(f.handle, -1) << c.path;
  }
  EXPECT_EQ(open_error_text(kNotRegularFile), "not a regular file");
  EXPECT_EQ(open_error_text(ENOENT), "No such file or directory");
  BigFile out;
  EXPECT_EQ(create(out, dir.path() + "/no/such/folder/x.ts"), 1);
}

}  // namespace
}  // namespace korvane
