// The writer on a recording that grows while the clip is copied, as one still
// being recorded does. The clip is the recording as it stood when the write
// began; what arrives meanwhile is neither copied in part nor allowed to push
// the gauge past 100.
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

using fixtures::read_file;
using fixtures::ScratchDir;
using writer_test::Bytes;
using writer_test::folder_entries;
using writer_test::make_recording;
using writer_test::plan_on;
using writer_test::Recording;
using writer_test::RecordingListener;
using writer_test::same_bytes;
using writer_test::slice;

struct GrowCase {
  const char* name;
  uint32_t packets;        // data packets of the recording at the start
  uint32_t appended;       // packets appended at each growth
  bool at_every_chunk;     // grow after every chunk, not only after the first
};
void PrintTo(const GrowCase& c, std::ostream* os) { *os << c.name; }

const GrowCase kGrowCases[] = {
    // Half a chunk is left when a whole chunk's worth arrives.
    {"grows_by_a_chunk_after_the_first", 150000, 100000, false},
    // A few packets more than what is left after the first chunk.
    {"grows_by_a_little_after_the_first", 150000, 10, false},
    // The recorder keeps up with the copy: the end keeps moving away.
    {"grows_after_every_chunk", 250000, 100000, true},
};

class WriteClipInputGrows : public testing::TestWithParam<std::tuple<GrowCase, CopyMethod>> {};

TEST_P(WriteClipInputGrows, ClipIsTheRecordingAsItStoodAtTheStart) {
  const auto& [c, method] = GetParam();
  ScratchDir in_dir, out_dir;
  const Recording r = make_recording({188, 0, 0, c.packets});
  ClipPlan plan = plan_on(in_dir.write("news.ts", r.bytes), r, 1, 2);

  Bytes growth;
  for (uint32_t i = 0; i < c.appended; ++i) fixtures::append(growth, writer_test::data_packet(c.packets + i));
  const int fd = ::open(plan.path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  RecordingListener ui;
  int chunks = 0;
  ui.on_gauge = [&] {
    ++chunks;
    if (chunks == 1 || c.at_every_chunk) {
      ASSERT_EQ(::write(fd, growth.data(), growth.size()), static_cast<ssize_t>(growth.size()));
    }
    // A copy that follows the growing end would never stop.
    if (chunks > 20) ui.stop.request_stop();
  };
  WriteOptions options;
  options.out_folder = out_dir.path() + "/";
  options.segment_caption = "1440x1080 2ch";
  options.copy_method = method;
  const WriteResult result = write_clip(plan, options, ui, ui.stop.get_token());
  ::close(fd);

  ASSERT_EQ(result.outcome, WriteOutcome::done) << fault_box_text(result.fault);
  EXPECT_EQ(std::string(result.ok() ? kWriteNotice : ""), "出力が終わりました");
  const Bytes tail = slice(r.bytes, plan.startpos);
  EXPECT_TRUE(same_bytes(read_file(result.output), tail));
  EXPECT_EQ(result.bytes, tail.size());
  ASSERT_GE(ui.gauges.size(), 2u);
  EXPECT_LE(*std::max_element(ui.gauges.begin(), ui.gauges.end()), 100);
  EXPECT_EQ(ui.gauges[ui.gauges.size() - 2], 100);  // the last chunk, before the end clears it
  EXPECT_EQ(folder_entries(out_dir.path()), std::vector<std::string>{"news(1440x1080 2ch).ts"});
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteClipInputGrows,
                         testing::Combine(testing::ValuesIn(kGrowCases), testing::ValuesIn(writer_test::kCopyMethods)),
                         [](const testing::TestParamInfo<std::tuple<GrowCase, CopyMethod>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  writer_test::method_name(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace korvane
