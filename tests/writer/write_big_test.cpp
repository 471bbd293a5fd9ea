// A recording larger than 4 GiB: the copy runs on past 4 GiB to the physical
// end, and a PMT unit and a start placed past 4 GiB are read where they lie.
// The file is sparse: its start (PAT, PMT) and the 40 MB around the 4 GiB
// mark are written, the rest is a hole, so the test stays fast while the
// positions are truly 64-bit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "texts/box_texts.h"
#include "fixtures/ts_builder.h"
#include "writer/write_clip.h"
#include "writer_support.h"

namespace korvane {
namespace {

using fixtures::ScratchDir;
using writer_test::Bytes;
using writer_test::RecordingListener;
using writer_test::same_bytes;
using writer_test::slice;

constexpr uint64_t kFourGiB = 1ull << 32;
constexpr uint64_t kSpan = 20ull << 20;  // written on each side of the 4 GiB mark
// The first unit on the 188-byte grid that starts past 4 GiB.
constexpr uint64_t kFirstHighUnit = kFourGiB / 188 + 1;

bool write_at(int fd, const Bytes& bytes, uint64_t at) {
  return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(bytes.size());
}

// A PMT unlike the one at the start, so that a unit read from the wrong
// place cannot pass for it.
Bytes high_pmt_packet() {
  return fixtures::psi_packet(0x1000, fixtures::pmt_section(1, 0x100, {{0x1B, 0x100, {}}}));
}

struct Placement {
  const char* name;
  bool high;  // PMT unit and start past 4 GiB; else the PMT at the start and a copy across the mark
};
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

const Placement kPlacements[] = {{"copy_across_four_gib", false}, {"pmt_and_start_past_four_gib", true}};

class WriteClipBigFile : public testing::TestWithParam<std::tuple<Placement, CopyMethod>> {};

TEST_P(WriteClipBigFile, CopiesFromStartposToTheEnd) {
  const auto& [placement, method] = GetParam();
  ScratchDir in_dir, out_dir;
  const std::string path = in_dir.path() + "/big.ts";
  // The first data packet lies on the 188-byte grid 20 MB before 4 GiB.
  const uint64_t first = (kFourGiB - kSpan) / 188;
  const uint64_t last = (kFourGiB + kSpan) / 188;
  const uint64_t tail = 61;
  Bytes region;
  region.reserve((last - first) * 188 + tail);
  for (uint64_t i = first; i < last; ++i) {
    fixtures::append(region, i == kFirstHighUnit ? high_pmt_packet() : writer_test::data_packet(i));
  }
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
  plan.pmtpos = placement.high ? kFirstHighUnit * 188 : 188;
  plan.startpos = placement.high ? (kFirstHighUnit + 1) * 188 : first * 188;
  WriteOptions o;
  o.out_folder = out_dir.path() + "/";
  o.segment_caption = "1440x1080 2ch";
  o.no_head = false;
  o.copy_method = method;
  RecordingListener ui;
  const WriteResult result = write_clip(plan, o, ui);
  ASSERT_EQ(result.outcome, WriteOutcome::done) << fault_box_text(result.fault);

  Bytes expected = writer_test::pat_packet();
  fixtures::append(expected, placement.high ? high_pmt_packet() : writer_test::pmt_packet());
  fixtures::append(expected, slice(region, plan.startpos - first * 188));
  EXPECT_TRUE(same_bytes(fixtures::read_file(result.output), expected));
  EXPECT_EQ(result.bytes, expected.size());
  // Chunks of 18800000 bytes at most, the gauge against the whole file.
  std::vector<int> gauges;
  for (uint64_t at = plan.startpos; at < size; at += 18800000) {
    gauges.push_back(static_cast<int>(std::min(at + 18800000, size) * 100 / size));
  }
  gauges.push_back(0);
  EXPECT_EQ(ui.gauges, gauges);
  EXPECT_EQ(std::string(result.ok() ? kWriteNotice : ""), "出力が終わりました");
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteClipBigFile,
                         testing::Combine(testing::ValuesIn(kPlacements), testing::ValuesIn(writer_test::kCopyMethods)),
                         [](const testing::TestParamInfo<std::tuple<Placement, CopyMethod>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  writer_test::method_name(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace korvane
