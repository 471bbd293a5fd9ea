// The finished clip is flushed before it takes its name and the folder after
// it, so that a power cut can leave the old file or the whole clip under the
// name but never a short one; and a flush or rename that fails leaves no
// clip, keeps an older file of that name, and says which call failed why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "texts/box_texts.h"
#include "fixtures/ts_builder.h"
#include "writer/clip_file_ops.h"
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

WriteOptions options_for(const std::string& folder) {
  WriteOptions o;
  o.out_folder = folder + "/";
  o.segment_caption = "1440x1080 2ch";
  return o;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The system's calls, each noted with what the folder and the file looked
// like when it was made.
struct CallLog {
  std::vector<std::string> calls;
  ClipFileOps wrap(const ClipFileOps& real, const std::string& final_path, const RecordingListener& ui) {
    return {
        [this, real, final_path](int fd) {
          struct stat st {};
          ::fstat(fd, &st);
          calls.push_back("sync_data size=" + std::to_string(st.st_size) +
                          (exists(final_path) ? " named" : " unnamed"));
          return real.sync_data(fd);
        },
        [this, real](int fd) {
          calls.push_back("close");
          return real.close(fd);
        },
        [this, real](const std::string& from, const std::string& to) {
          calls.push_back("rename " + std::filesystem::path(from).parent_path().string() + " -> " + to);
          return real.rename(from, to);
        },
        [this, real, final_path, &ui](const std::string& folder) {
          const bool finished = !ui.logs.empty() && ui.logs.back() == "終了";
          calls.push_back("sync_folder " + folder + (exists(final_path) ? " named" : " unnamed") +
                          (finished ? " after the end" : ""));
          return real.sync_folder(folder);
        },
        [this, real](int fd) {
          struct stat st {};
          ::fstat(fd, &st);
          calls.push_back("start_writeback size=" + std::to_string(st.st_size));
          real.start_writeback(fd);
        },
        [this, real](const std::string& from, const std::string& to) {
          calls.push_back("rename_new " + std::filesystem::path(from).parent_path().string() + " -> " + to);
          return real.rename_new(from, to);
        },
    };
  }
};

TEST(DurableClip, DataIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
  ScratchDir in_dir, out_dir;
  const Recording r = make_recording({});
  const ClipPlan plan = plan_on(in_dir.write("news.ts", r.bytes), r, 1, 10);
  const std::string clip = out_dir.path() + "/" + kClipName;
  const Bytes expected = slice(r.bytes, plan.startpos);
  RecordingListener ui;
  CallLog log;
  WriteOptions o = options_for(out_dir.path());
  o.file_ops = log.wrap(system_clip_file_ops(), clip, ui);

  const WriteResult result = write_clip(plan, o, ui);
  ASSERT_EQ(result.outcome, WriteOutcome::done) << fault_box_text(result.fault);
  EXPECT_EQ(result.fault.error, 0);
  // The recording is one chunk: written back once it is copied.
  const std::vector<std::string> expected_calls = {
      "start_writeback size=" + std::to_string(expected.size()),
      "sync_data size=" + std::to_string(expected.size()) + " unnamed",
      "close",
      "rename " + out_dir.path() + " -> " + clip,
      "sync_folder " + out_dir.path() + "/ named",
  };
  EXPECT_EQ(log.calls, expected_calls);
  EXPECT_TRUE(same_bytes(read_file(clip), expected));
}

// The calls made through a ClipFileOps whose `failing` call fails with `error`.
enum class Call { sync_data, close, rename, sync_folder };

struct FlushFault {
  const char* name;
  Call failing;
  int error;
  const char* message;  // the window's box text of the fault
  bool clip_named;      // the clip stands under its name afterwards
};
void PrintTo(const FlushFault& c, std::ostream* os) { *os << c.name; }

const std::string kOlder = "an older clip that only a whole clip may replace";

const FlushFault kFlushFaults[] = {
    {"device_full_at_flush", Call::sync_data, ENOSPC, "出力ファイルの書き込みエラー: No space left on device", false},
    {"quota_at_flush", Call::sync_data, EDQUOT, "出力ファイルの書き込みエラー: Disk quota exceeded", false},
    {"device_error_at_flush", Call::sync_data, EIO, "出力ファイルの書き込みエラー: Input/output error", false},
    {"device_error_at_close", Call::close, EIO, "出力ファイルの書き込みエラー: Input/output error", false},
    {"rename_refused", Call::rename, EACCES, "FILE OUT X\nPermission denied", false},
    // The clip is whole under its name, but the name may not outlast a power cut.
    {"folder_flush_fails", Call::sync_folder, EIO, "出力フォルダの書き込みエラー: Input/output error", true},
};

class DurableClipFault : public testing::TestWithParam<FlushFault> {};

TEST_P(DurableClipFault, FailsWithTheCallsErrnoAndReplacesNothingWithAPartialClip) {
  const FlushFault& c = GetParam();
  ScratchDir in_dir, out_dir;
  const Recording r = make_recording({});
  const ClipPlan plan = plan_on(in_dir.write("news.ts", r.bytes), r, 1, 10);
  const std::string clip = out_dir.write(kClipName, Bytes(kOlder.begin(), kOlder.end()));
  ClipFileOps ops = system_clip_file_ops();
  auto fails = [&c](Call call) { return c.failing == call ? c.error : 0; };
  const ClipFileOps real = ops;
  ops.sync_data = [&, real](int fd) { return fails(Call::sync_data) ? fails(Call::sync_data) : real.sync_data(fd); };
  ops.close = [&, real](int fd) {
    const int closed = real.close(fd);  // the descriptor goes either way
    return fails(Call::close) ? fails(Call::close) : closed;
  };
  ops.rename = [&, real](const std::string& from, const std::string& to) {
    return fails(Call::rename) ? fails(Call::rename) : real.rename(from, to);
  };
  ops.sync_folder = [&, real](const std::string& folder) {
    return fails(Call::sync_folder) ? fails(Call::sync_folder) : real.sync_folder(folder);
  };
  WriteOptions o = options_for(out_dir.path());
  o.file_ops = ops;
  RecordingListener ui;

  const WriteResult result = write_clip(plan, o, ui);
  EXPECT_EQ(result.outcome, WriteOutcome::failed);
  EXPECT_EQ(result.fault.error, c.error) << std::strerror(result.fault.error);
  EXPECT_EQ(fault_box_text(result.fault), c.message);
  EXPECT_EQ(std::string(result.ok() ? kWriteNotice : ""), "");
  EXPECT_EQ(folder_entries(out_dir.path()), std::vector<std::string>{kClipName}) << "a temporary file was left";
  const Bytes now = read_file(clip);
  if (c.clip_named) {
    EXPECT_TRUE(same_bytes(now, slice(r.bytes, plan.startpos)));
  } else {
    EXPECT_EQ(std::string(now.begin(), now.end()), kOlder);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DurableClipFault, testing::ValuesIn(kFlushFaults),
                         [](const testing::TestParamInfo<FlushFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
