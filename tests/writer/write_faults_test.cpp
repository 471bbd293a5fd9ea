// Runs that end early while the clip is being written: a full file-size
// limit, an input that shrinks under the copy, a stop asked for. None may end
// in a completion notice or leave a clip (or lose an older file) under the
// name; a stop that comes once every byte has moved keeps the clip.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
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

const char kClipName[] = "news(1440x1080 2ch).ts";
const std::string kOlderClip = "an older clip that must survive a failed run";

WriteOptions options_for(const std::string& folder, bool no_head, CopyMethod method) {
  WriteOptions o;
  o.out_folder = folder + "/";
  o.segment_caption = "1440x1080 2ch";
  o.no_head = no_head;
  o.copy_method = method;
  return o;
}

// ---- The file-size limit, in a child process so that the limit stays there.

struct LimitCase {
  const char* name;
  rlim_t limit;  // bytes the output may reach
  bool no_head;
  const char* message_pattern;  // matched against the child's report
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const LimitCase kLimitCases[] = {
    {"pat_unit_cut", 100, false, "message=\\[PAT NG\\]"},
    {"pmt_unit_cut", 188 + 100, false, "message=\\[PMT NG\\]"},
    // The recording is one chunk of about 1.9 MB: the limit cuts its write.
    {"copy_cut", 1000000, true, "message=\\[[^]]*File too large\\]"},
    {"copy_cut_after_heads", 1000000, false, "message=\\[[^]]*File too large\\]"},
};

class WriteClipFileSizeLimit : public testing::TestWithParam<std::tuple<LimitCase, CopyMethod>> {};

TEST_P(WriteClipFileSizeLimit, FailsWithMessageAndNoClip) {
  const auto& [c, method] = GetParam();
  ScratchDir in_dir, out_dir;
  const Recording r = make_recording({188, 0, 0, 10000});
  ClipPlan plan = plan_on(in_dir.write("news.ts", r.bytes), r, 1, 2);
  const std::string clip = out_dir.write(kClipName, Bytes(kOlderClip.begin(), kOlderClip.end()));
  const WriteOptions options = options_for(out_dir.path(), c.no_head, method);

  EXPECT_EXIT(
      {
        // Over the limit a write fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = c.limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        RecordingListener ui;
        const WriteResult result = write_clip(plan, options, ui);
        // The report goes to a captured file, which the limit must not cut.
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::fprintf(stderr, "failed=%d notice=[%s] message=[%s]\n", result.outcome == WriteOutcome::failed,
                     std::string(result.ok() ? kWriteNotice : "").c_str(), fault_box_text(result.fault).c_str());
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), std::string("failed=1 notice=\\[\\] ") + c.message_pattern);

  EXPECT_EQ(folder_entries(out_dir.path()), std::vector<std::string>{kClipName});
  EXPECT_EQ(read_file(clip), Bytes(kOlderClip.begin(), kOlderClip.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteClipFileSizeLimit,
                         testing::Combine(testing::ValuesIn(kLimitCases), testing::ValuesIn(writer_test::kCopyMethods)),
                         [](const testing::TestParamInfo<std::tuple<LimitCase, CopyMethod>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  writer_test::method_name(std::get<1>(info.param));
                         });

// ---- The input cut short while the copy runs.

struct ShrinkCase {
  const char* name;
  int64_t keep_after_first_chunk;  // bytes left beyond the first chunk's end
};
void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

const ShrinkCase kShrinkCases[] = {
    {"cut_at_the_position_reached", 0},
    {"cut_inside_the_next_chunk", 1000},
    {"cut_behind_the_position", -5000},
};

class WriteClipInputShrinks : public testing::TestWithParam<std::tuple<ShrinkCase, CopyMethod>> {};

TEST_P(WriteClipInputShrinks, EndsWithMessageInsteadOfLooping) {
  const auto& [c, method] = GetParam();
  ScratchDir in_dir, out_dir;
  // Two chunks' worth: 100000 packets, then 50000 more.
  const Recording r = make_recording({188, 0, 0, 150000});
  ClipPlan plan = plan_on(in_dir.write("news.ts", r.bytes), r, 1, 2);
  const std::string clip = out_dir.write(kClipName, Bytes(kOlderClip.begin(), kOlderClip.end()));
  const int64_t cut = static_cast<int64_t>(plan.startpos) + 18800000 + c.keep_after_first_chunk;

  RecordingListener ui;
  // Cut once the first chunk is through; the failure's own gauge reset is
  // the only other update a run that does not loop makes.
  int updates = 0;
  ui.on_gauge = [&] {
    if (++updates == 1) {
      ASSERT_EQ(::truncate(plan.path.c_str(), cut), 0);
    }
  };
  const WriteResult result = write_clip(plan, options_for(out_dir.path(), true, method), ui);
  EXPECT_EQ(result.outcome, WriteOutcome::failed);
  EXPECT_EQ(fault_box_text(result.fault).rfind("入力ファイルが途中で終わっています", 0), 0u) << fault_box_text(result.fault);
  EXPECT_EQ(std::string(result.ok() ? kWriteNotice : ""), "");
  EXPECT_EQ(updates, 2);
  // The gauge had moved with the first chunk; the failure clears it.
  EXPECT_EQ(ui.gauges.back(), 0);
  EXPECT_EQ(ui.statuses.back(), "");
  EXPECT_EQ(ui.logs, (std::vector<std::string>{"開始", "Start"}));
  EXPECT_EQ(folder_entries(out_dir.path()), std::vector<std::string>{kClipName});
  EXPECT_EQ(read_file(clip), Bytes(kOlderClip.begin(), kOlderClip.end()));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteClipInputShrinks,
                         testing::Combine(testing::ValuesIn(kShrinkCases), testing::ValuesIn(writer_test::kCopyMethods)),
                         [](const testing::TestParamInfo<std::tuple<ShrinkCase, CopyMethod>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  writer_test::method_name(std::get<1>(info.param));
                         });

// ---- A stop asked for from the front end. It is heeded before a chunk
// only: once the last chunk is through, the clip is complete and is kept.

struct StopCase {
  const char* name;
  uint32_t data_packets;  // 1000 make one chunk, 150000 two
  int stop_after;         // chunks through when the stop is asked; 0 before the run
  WriteOutcome outcome;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

const StopCase kStopCases[] = {
    {"before_the_run", 1000, 0, WriteOutcome::stopped},
    {"after_the_first_of_two_chunks", 150000, 1, WriteOutcome::stopped},
    {"after_the_only_chunk", 1000, 1, WriteOutcome::done},
    {"after_the_last_of_two_chunks", 150000, 2, WriteOutcome::done},
};

class WriteClipStop : public testing::TestWithParam<StopCase> {};

TEST_P(WriteClipStop, KeepsTheClipOnlyWhenEveryByteHasMoved) {
  const StopCase& c = GetParam();
  ScratchDir in_dir, out_dir;
  const Recording r = make_recording({188, 0, 0, c.data_packets});
  const ClipPlan plan = plan_on(in_dir.write("news.ts", r.bytes), r, 1, 2);
  RecordingListener ui;
  if (c.stop_after == 0) ui.stop.request_stop();
  int gauges = 0;
  ui.on_gauge = [&] {
    if (++gauges == c.stop_after) ui.stop.request_stop();
  };
  const WriteResult result = write_clip(plan, options_for(out_dir.path(), true, CopyMethod::automatic), ui,
                                        ui.stop.get_token());

  EXPECT_EQ(result.outcome, c.outcome);
  // Each chunk shows an elapsed time; no chunk moves once the stop is asked.
  EXPECT_EQ(std::count_if(ui.statuses.begin(), ui.statuses.end(), [](const std::string& s) { return !s.empty(); }),
            c.stop_after);
  if (c.outcome == WriteOutcome::done) {
    EXPECT_EQ(fault_box_text(result.fault), "");
    EXPECT_EQ(std::string(result.ok() ? kWriteNotice : ""), "出力が終わりました");
    const Bytes tail = slice(r.bytes, plan.startpos);
    EXPECT_EQ(result.bytes, tail.size());
    EXPECT_EQ(folder_entries(out_dir.path()), std::vector<std::string>{kClipName});
    EXPECT_TRUE(same_bytes(read_file(result.output), tail));
  } else {
    EXPECT_EQ(fault_box_text(result.fault), "中止しました");
    EXPECT_EQ(std::string(result.ok() ? kWriteNotice : ""), "");
    // Neither the clip nor the part written of it stays behind.
    EXPECT_TRUE(folder_entries(out_dir.path()).empty());
  }
  // A gauge that moved is cleared, whichever way the run ended.
  if (c.stop_after > 0) {
    EXPECT_EQ(ui.gauges.back(), 0);
    EXPECT_EQ(ui.statuses.back(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteClipStop, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
