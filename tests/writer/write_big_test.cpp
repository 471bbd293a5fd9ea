// A recording larger than 4 GiB: startpos and pmtpos stay 32-bit, the copy
// runs on past 4 GiB to the physical end. The file is sparse: its start
// (PAT, PMT) and the 40 MB around the 4 GiB mark are written, the rest is a
// hole, so the test stays fast while the positions are truly 64-bit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/ts_builder.h"
#include "writer/write_clip.h"
#include "writer_support.h"

namespace korvane {
namespace {

using fixtures::ScratchDir;
using writer_test::Bytes;
using writer_test::RecordingReporter;
using writer_test::same_bytes;

constexpr uint64_t kFourGiB = 1ull << 32;
constexpr uint64_t kSpan = 20ull << 20;  // written on each side of the 4 GiB mark

bool write_at(int fd, const Bytes& bytes, uint64_t at) {
  return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(bytes.size());
}

class WriteClipBigFile : public testing::TestWithParam<CopyMethod> {};

TEST_P(WriteClipBigFile, CopiesPastFourGiBToTheEnd) {
  ScratchDir in_dir, out_dir;
  const std::string path = in_dir.path() + "/big.ts";
  // The first data packet lies on the 188-byte grid 20 MB before 4 GiB.
  const uint64_t first = (kFourGiB - kSpan) / 188;
  const uint64_t last = (kFourGiB + kSpan) / 188;
  const uint64_t tail = 61;
  Bytes region;
  region.reserve((last - first) * 188 + tail);
  for (uint64_t i = first; i < last; ++i) fixtures::append(region, writer_test::data_packet(i));
  region.insert(region.end(), tail, 0x5A);

  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    Bytes head = writer_test::pat_packet();
    fixtures::append(head, writer_test::pmt_packet());
    const bool ok = write_at(fd, head, 0) && write_at(fd, region, first * 188);
    ::close(fd);
    ASSERT_TRUE(ok);
  }
  const uint64_t size = first * 188 + region.size();
  ASSERT_GT(size, kFourGiB + kSpan / 2);

  ClipPlan plan;
  plan.path = path;
  plan.pmtpos = 188;
  plan.startpos = static_cast<uint32_t>(first * 188);
  WriteOptions o;
  o.out_folder = out_dir.path() + "/";
  o.segment_caption = "1440x1080 2ch";
  o.no_head = false;
  o.copy_method = GetParam();
  RecordingReporter ui;
  std::string out_path;
  ASSERT_EQ(write_clip(plan, o, ui, &out_path), 0);

  Bytes expected = writer_test::pat_packet();
  fixtures::append(expected, writer_test::pmt_packet());
  fixtures::append(expected, region);
  EXPECT_TRUE(same_bytes(fixtures::read_file(out_path), expected));
  // Three chunks of 18800000 bytes at most, the gauge against the whole file.
  std::vector<int> gauges;
  for (uint64_t at = plan.startpos; at < size; at += 18800000) {
    gauges.push_back(static_cast<int>(std::min(at + 18800000, size) * 100 / size));
  }
  gauges.push_back(0);
  EXPECT_EQ(ui.gauges, gauges);
  EXPECT_EQ(ui.notices.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Methods, WriteClipBigFile, testing::ValuesIn(writer_test::kCopyMethods),
                         [](const testing::TestParamInfo<CopyMethod>& info) {
                           return writer_test::method_name(info.param);
                         });

}  // namespace
}  // namespace korvane
