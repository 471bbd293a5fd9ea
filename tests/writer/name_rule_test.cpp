// A clip that may not replace anything takes the first free number, leaving
// whatever holds the names before it as it was; and a temporary file is
// removed for abandoned only once no writer holds it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/ts_builder.h"
#include "texts/box_texts.h"
#include "writer/pending_clip.h"
#include "writer/write_clip.h"
#include "writer_support.h"

namespace korvane {
namespace {

using fixtures::read_file;
using fixtures::ScratchDir;
using writer_test::Bytes;
using writer_test::folder_entries;

namespace fs = std::filesystem;

// A folder and a file hold the first two names; a third is taken by
// another program in the instant between the note and the rename.
TEST(NameRule, KeepExistingTakesTheFirstFreeNumberAndNotesItFirst) {
  ScratchDir in_dir, out_dir;
  const writer_test::Recording r = writer_test::make_recording({});
  const ClipPlan plan = writer_test::plan_on(in_dir.write("news.ts", r.bytes), r, 1, 10);
  const std::string taken = "an older clip", raced = "a file made meanwhile";
  out_dir.write("Le Programme.ts", Bytes(taken.begin(), taken.end()));
  fs::create_directory(out_dir.path() + "/Le Programme (2).ts");
  WriteOptions o;
  o.output_path = out_dir.path() + "/Le Programme.ts";
  o.name_rule = NameRule::keep_existing;
  std::vector<std::string> tried;
  o.before_naming = [&](const std::string& from, const std::string& to) {
    EXPECT_TRUE(is_pending_clip_name(fs::path(from).filename().string())) << from;
    tried.push_back(fs::path(to).filename().string());
    if (tried.size() == 1) out_dir.write(tried.back(), Bytes(raced.begin(), raced.end()));
    return 0;
  };
  writer_test::RecordingListener ui;

  const WriteResult result = write_clip(plan, o, ui);
  ASSERT_TRUE(result.ok()) << fault_box_text(result.fault);
  EXPECT_EQ(result.output, out_dir.path() + "/Le Programme (4).ts");
  EXPECT_EQ(tried, (std::vector<std::string>{"Le Programme (3).ts", "Le Programme (4).ts"}));
  EXPECT_TRUE(writer_test::same_bytes(read_file(result.output), writer_test::slice(r.bytes, plan.startpos)));
  EXPECT_EQ(read_file(out_dir.path() + "/Le Programme.ts"), Bytes(taken.begin(), taken.end()));
  EXPECT_TRUE(fs::is_directory(out_dir.path() + "/Le Programme (2).ts"));
  EXPECT_EQ(read_file(out_dir.path() + "/Le Programme (3).ts"), Bytes(raced.begin(), raced.end()));
  EXPECT_EQ(folder_entries(out_dir.path()), (std::vector<std::string>{"Le Programme (2).ts", "Le Programme (3).ts",
                                                                      "Le Programme (4).ts", "Le Programme.ts"}));
}

// A name korvane keeps for its own files is made ordinary, and what holds
// it stays as it was, whichever rule names the clip.
TEST(NameRule, OwnNamesAreNeverTaken) {
  ScratchDir in_dir, out_dir;
  const writer_test::Recording r = writer_test::make_recording({});
  const ClipPlan plan = writer_test::plan_on(in_dir.write("news.ts", r.bytes), r, 1, 10);
  const std::string record = "korvane-watch 1\n";
  for (const NameRule rule : {NameRule::replace_file, NameRule::keep_existing}) {
    out_dir.write(".korvane-watch", Bytes(record.begin(), record.end()));
    WriteOptions o;
    o.output_path = out_dir.path() + "/.korvane-watch";
    o.name_rule = rule;
    writer_test::RecordingListener ui;
    const WriteResult result = write_clip(plan, o, ui);
    ASSERT_TRUE(result.ok()) << fault_box_text(result.fault);
    EXPECT_EQ(result.output, out_dir.path() + "/_korvane-watch");
    EXPECT_EQ(read_file(out_dir.path() + "/.korvane-watch"), Bytes(record.begin(), record.end()));
    fs::remove(result.output);
  }
}

// A writer holds its temporary file until the clip has its name; the file
// of one that ended is free, and removed.
TEST(AbandonedClip, RemovedOnlyOnceNoWriterHoldsIt) {
  ScratchDir out_dir;
  PendingClip live(out_dir.path() + "/clip.ts");
  ASSERT_EQ(live.create(), 0);
  EXPECT_EQ(remove_abandoned_clip(live.temp_path()), EWOULDBLOCK);
  EXPECT_TRUE(fs::exists(live.temp_path()));
  const std::string left = out_dir.write(".korvane-0123456789abcdef.part", Bytes(188, 0x47));
  EXPECT_EQ(remove_abandoned_clip(left), 0);
  EXPECT_FALSE(fs::exists(left));

  // The live writer finishes as if nothing had happened, and holds the file
  // up to its rename.
  ASSERT_EQ(::write(live.file().handle, "clip", 4), 4);
  ASSERT_EQ(live.finish(), 0);
  EXPECT_EQ(remove_abandoned_clip(live.temp_path()), EWOULDBLOCK);
  ASSERT_EQ(live.commit(), 0);
  EXPECT_EQ(read_file(out_dir.path() + "/clip.ts"), (Bytes{'c', 'l', 'i', 'p'}));
  EXPECT_EQ(folder_entries(out_dir.path()), std::vector<std::string>{"clip.ts"});
}

}  // namespace
}  // namespace korvane
