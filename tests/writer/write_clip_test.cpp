// The clip's bytes, its name, its size, the log lines and the progress
// reports of complete runs, and the runs that fail before the copy begins.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "texts/box_texts.h"
#include "fixtures/ts_builder.h"
#include "writer/write_clip.h"
#include "writer_support.h"

namespace korvane {
namespace {

using fixtures::append;
using fixtures::read_file;
using fixtures::ScratchDir;
using writer_test::Bytes;
using writer_test::folder_entries;
using writer_test::make_recording;
using writer_test::plan_on;
using writer_test::Recording;
using writer_test::RecordingListener;
using writer_test::RecordingShape;
using writer_test::same_bytes;
using writer_test::slice;

const std::vector<std::string> kPlainLog = {"開始", "Start", "終了"};
const std::vector<std::string> kHeadLog = {"開始", "PAT OK", "PMT OK", "Start", "終了"};
const std::vector<std::string> kPatOnlyLog = {"開始", "PAT OK", "Start", "終了"};

// A tick that starts just before the 32-bit wrap and moves 1.5 s per reading.
std::function<uint32_t()> stepping_tick() {
  return [t = 0xFFFFF000u]() mutable {
    const uint32_t now = t;
    t += 1500;
    return now;
  };
}

WriteOptions options_for(const std::string& folder, bool no_head, CopyMethod method) {
  WriteOptions o;
  o.out_folder = folder + "/";
  o.segment_caption = "1440x1080 2ch";
  o.no_head = no_head;
  o.tick = stepping_tick();
  o.copy_method = method;
  return o;
}

// What the clip must hold, from the recording's bytes: optionally the first
// unit and the unit at pmtpos (when there is one), then everything from
// startpos on.
Bytes expected_clip(const Recording& r, const ClipPlan& plan, bool no_head) {
  Bytes out;
  if (!no_head) {
    append(out, slice(r.bytes, r.headerdummy, r.packetsize));
    if (plan.pmtpos) append(out, slice(r.bytes, *plan.pmtpos, r.packetsize));
  }
  append(out, slice(r.bytes, plan.startpos));
  return out;
}

enum class StartAt { unit, file_end, past_end };
// The PMT mark: the PMT at unit 1, the one among the data, or none before
// the start.
enum class PmtAt { first, second, none };

struct CopyCase {
  const char* name;
  RecordingShape shape;
  StartAt start;
  uint32_t start_unit;
  PmtAt pmt;
  bool no_head;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

const CopyCase kCopyCases[] = {
    {"plain_188_tail_only", {188, 0, 0, 300}, StartAt::unit, 200, PmtAt::second, true},
    {"plain_188_with_heads", {188, 0, 100, 300}, StartAt::unit, 200, PmtAt::second, false},
    {"m2ts_with_heads", {192, 0, 50, 300}, StartAt::unit, 120, PmtAt::first, false},
    {"m2ts_tail_only", {192, 0, 191, 300}, StartAt::unit, 5, PmtAt::first, true},
    {"stray_bytes_pat_from_first_unit", {188, 100, 33, 300}, StartAt::unit, 250, PmtAt::second, false},
    {"stray_bytes_m2ts", {192, 190, 7, 300}, StartAt::unit, 250, PmtAt::second, false},
    // Unit 1026 starts at 1024 × 188 + 376 bytes: after the two header units
    // the output stands at the same place in its page as the input.
    {"in_step_with_the_output", {188, 0, 10, 1200}, StartAt::unit, 1026, PmtAt::first, false},
    {"start_at_file_end_heads_only", {188, 0, 0, 300}, StartAt::file_end, 0, PmtAt::first, false},
    {"start_past_end_nothing", {188, 0, 20, 300}, StartAt::past_end, 0, PmtAt::first, true},
    // No PMT mark before the start: the PAT goes ahead alone, not unit 0
    // again nor any unit taken for a PMT.
    {"pat_alone_without_pmt_mark", {188, 100, 33, 300}, StartAt::unit, 250, PmtAt::none, false},
    {"pat_alone_without_pmt_mark_m2ts", {192, 0, 7, 300}, StartAt::unit, 5, PmtAt::none, false},
    {"no_pmt_mark_tail_only", {188, 0, 0, 300}, StartAt::unit, 5, PmtAt::none, true},
};

class WriteClipCopy : public testing::TestWithParam<std::tuple<CopyCase, CopyMethod>> {
 protected:
  ScratchDir in_dir_, out_dir_;
};

TEST_P(WriteClipCopy, ClipIsTheInputFromStartpos) {
  const auto& [c, method] = GetParam();
  const Recording r = make_recording(c.shape);
  ClipPlan plan;
  plan.path = in_dir_.write("news.ts", r.bytes);
  if (c.pmt != PmtAt::none) plan.pmtpos = r.unit(c.pmt == PmtAt::second ? r.second_pmt : 1);
  plan.startpos = c.start == StartAt::unit       ? r.unit(c.start_unit)
                  : c.start == StartAt::file_end ? r.bytes.size()
                                                 : r.bytes.size() + 500;
  RecordingListener ui;
  const WriteResult result = write_clip(plan, options_for(out_dir_.path(), c.no_head, method), ui);
  ASSERT_EQ(result.outcome, WriteOutcome::done) << fault_box_text(result.fault);

  const Bytes expected = expected_clip(r, plan, c.no_head);
  EXPECT_EQ(result.output, out_dir_.path() + "/news(1440x1080 2ch).ts");
  EXPECT_EQ(folder_entries(out_dir_.path()), std::vector<std::string>{"news(1440x1080 2ch).ts"});
  EXPECT_TRUE(same_bytes(read_file(result.output), expected));
  // The size reported is the clip's on disk, header units included.
  EXPECT_EQ(result.bytes, expected.size());
  EXPECT_EQ(ui.logs, c.no_head ? kPlainLog : c.pmt == PmtAt::none ? kPatOnlyLog : kHeadLog);
  EXPECT_EQ(fault_box_text(result.fault), "");
  EXPECT_EQ(std::string(result.ok() ? kWriteNotice : ""), "出力が終わりました");
  if (c.start == StartAt::unit) {
    // One chunk: the gauge reaches 100, the line shows 1.5 s, then both clear.
    EXPECT_EQ(ui.gauges, (std::vector<int>{100, 0}));
    EXPECT_EQ(ui.statuses, (std::vector<std::string>{"経過 0m01s", ""}));
  } else {
    EXPECT_EQ(ui.gauges, std::vector<int>{0});
    EXPECT_EQ(ui.statuses, std::vector<std::string>{""});
  }
}

// Every layout by every way of copying, and the automatic choice.
INSTANTIATE_TEST_SUITE_P(Cases, WriteClipCopy,
                         testing::Combine(testing::ValuesIn(kCopyCases),
                                          testing::Values(CopyMethod::automatic, CopyMethod::copy_file_range,
                                                          CopyMethod::splice_pipe, CopyMethod::read_write)),
                         [](const testing::TestParamInfo<std::tuple<CopyCase, CopyMethod>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  writer_test::method_name(std::get<1>(info.param));
                         });

// A clip sent to a descriptor (a pipe here, as standard output into another
// program) holds the same bytes, and nothing is made in the output folder.
class WriteClipToDescriptor : public testing::TestWithParam<CopyMethod> {
 protected:
  ScratchDir in_dir_, out_dir_;
};

TEST_P(WriteClipToDescriptor, PipeGetsTheClipAndNoFileIsMade) {
  for (const bool no_head : {true, false}) {
    const Recording r = make_recording({192, 0, 50, 300});
    ClipPlan plan;
    plan.path = in_dir_.write("news.ts", r.bytes);
    plan.pmtpos = r.unit(1);
    plan.startpos = r.unit(120);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Bytes sent;
    std::thread reader([&sent, fd = ends[0]] {
      uint8_t buffer[4096];
      for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) sent.insert(sent.end(), buffer, buffer + got);
    });
    WriteOptions o = options_for(out_dir_.path(), no_head, GetParam());
    o.output_fd = ends[1];
    o.output_path = "(pipe)";
    RecordingListener ui;
    const WriteResult result = write_clip(plan, o, ui);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    ASSERT_EQ(result.outcome, WriteOutcome::done) << fault_box_text(result.fault);
    const Bytes expected = expected_clip(r, plan, no_head);
    EXPECT_TRUE(same_bytes(sent, expected)) << "no_head " << no_head;
    EXPECT_EQ(result.bytes, expected.size());
    EXPECT_EQ(result.output, "(pipe)");
    EXPECT_EQ(ui.logs, no_head ? kPlainLog : kHeadLog);
    EXPECT_TRUE(folder_entries(out_dir_.path()).empty());
    EXPECT_EQ(folder_entries(in_dir_.path()), std::vector<std::string>{"news.ts"});
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, WriteClipToDescriptor,
                         testing::Values(CopyMethod::automatic, CopyMethod::copy_file_range, CopyMethod::splice_pipe,
                                         CopyMethod::read_write),
                         [](const testing::TestParamInfo<CopyMethod>& info) {
                           return info.param == CopyMethod::automatic ? std::string("automatic")
                                                                      : writer_test::method_name(info.param);
                         });

// The gauge after each chunk, from the input position the chunk sizes give.
std::vector<int> gauges_after(uint64_t startpos, const std::vector<uint64_t>& chunks, uint64_t size) {
  std::vector<int> out;
  uint64_t at = startpos;
  for (uint64_t c : chunks) {
    at += c;
    out.push_back(static_cast<int>(at * 100 / size));
  }
  out.push_back(0);  // cleared when the run ends
  return out;
}

struct ChunkCase {
  const char* name;
  RecordingShape shape;
  uint64_t startpos;
  std::vector<uint64_t> chunks;  // bytes each copy moves
};
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class WriteClipChunks : public testing::TestWithParam<std::tuple<ChunkCase, CopyMethod>> {
 protected:
  ScratchDir in_dir_, out_dir_;
};

TEST_P(WriteClipChunks, MovesWholeChunksWithOneReportEach) {
  const auto& [c, method] = GetParam();
  const Recording r = make_recording(c.shape);
  ClipPlan plan;
  plan.path = in_dir_.write("rec.ts", r.bytes);
  plan.pmtpos = r.unit(1);
  plan.startpos = c.startpos;
  RecordingListener ui;
  const WriteResult result = write_clip(plan, options_for(out_dir_.path(), true, method), ui);
  ASSERT_EQ(result.outcome, WriteOutcome::done) << fault_box_text(result.fault);
  EXPECT_TRUE(same_bytes(read_file(result.output), slice(r.bytes, plan.startpos)));
  EXPECT_EQ(result.bytes, r.bytes.size() - plan.startpos);
  EXPECT_EQ(ui.gauges, gauges_after(plan.startpos, c.chunks, r.bytes.size()));
  EXPECT_EQ(ui.statuses.size(), c.chunks.size() + 1);
  // The first reading comes 1.5 s after the start; the last status clears.
  EXPECT_EQ(ui.statuses.front().rfind("経過 0m01s", 0), 0u) << ui.statuses.front();
  EXPECT_EQ(ui.statuses.back(), "");
}

const ChunkCase kChunkCases[] = {
    // 250000 packets after startpos (2 header units + 249998 data packets):
    // 18800000, 18800000, then 9400000 and the cut packet at the end.
    {"three_copies_of_188_byte_packets", {188, 0, 100, 250000}, 2 * 188, {18800000, 18800000, 9400000 + 100}},
    // 5000 whole 192-byte units make a chunk of 960000 bytes; the stray
    // bytes before them and the cut unit after them need a second copy.
    {"small_file_chunk_is_its_whole_units", {192, 100, 50, 4998}, 4, {960000, 100 + 50 - 4}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteClipChunks,
                         testing::Combine(testing::ValuesIn(kChunkCases), testing::ValuesIn(writer_test::kCopyMethods)),
                         [](const testing::TestParamInfo<std::tuple<ChunkCase, CopyMethod>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  writer_test::method_name(std::get<1>(info.param));
                         });

class WriteClipNaming : public testing::Test {
 protected:
  ScratchDir in_dir_, out_dir_;
  Recording recording_ = make_recording({});
};

TEST_F(WriteClipNaming, ExistingOutputIsReplaced) {
  const ClipPlan plan = plan_on(in_dir_.write("a.b.ts", recording_.bytes), recording_, 1, 10);
  // Longer than the clip, so that a copy over it without truncation shows.
  const std::string old_path = out_dir_.write("a.b(1440x1080 2ch).ts", Bytes(200000, 0xEE));
  RecordingListener ui;
  const WriteResult result = write_clip(plan, options_for(out_dir_.path(), true, CopyMethod::automatic), ui);
  ASSERT_EQ(result.outcome, WriteOutcome::done) << fault_box_text(result.fault);
  EXPECT_EQ(result.output, old_path);
  EXPECT_TRUE(same_bytes(read_file(old_path), slice(recording_.bytes, plan.startpos)));
  EXPECT_EQ(folder_entries(out_dir_.path()), std::vector<std::string>{"a.b(1440x1080 2ch).ts"});
}

TEST_F(WriteClipNaming, NoSegmentRowNamesByPictureSizeAtStart) {
  ClipPlan plan = plan_on(in_dir_.write("capture", recording_.bytes), recording_, 1, 10);
  plan.start_horizontal = 1440;
  plan.start_vertical = 1080;
  WriteOptions o = options_for(out_dir_.path(), true, CopyMethod::automatic);
  o.segment_caption.clear();
  RecordingListener ui;
  ASSERT_EQ(write_clip(plan, o, ui).outcome, WriteOutcome::done);
  EXPECT_EQ(folder_entries(out_dir_.path()), std::vector<std::string>{"capture(1440x1080)"});
}

TEST_F(WriteClipNaming, PlaceAndNameAreFixedWhenTheRunStarts) {
  // The listener runs the caller's code between chunks; a folder, caption
  // or start changed from there must not move the running clip.
  ClipPlan plan = plan_on(in_dir_.write("news.ts", recording_.bytes), recording_, 1, 10);
  const ClipPlan planned = plan;
  WriteOptions o = options_for(out_dir_.path(), true, CopyMethod::automatic);
  ScratchDir other;
  RecordingListener ui;
  ui.on_gauge = [&] {
    o.out_folder = other.path() + "/";
    o.segment_caption = "changed";
    plan.startpos = 1;
  };
  const WriteResult result = write_clip(plan, o, ui);
  ASSERT_EQ(result.outcome, WriteOutcome::done) << fault_box_text(result.fault);
  EXPECT_EQ(result.output, out_dir_.path() + "/news(1440x1080 2ch).ts");
  EXPECT_EQ(folder_entries(out_dir_.path()), std::vector<std::string>{"news(1440x1080 2ch).ts"});
  EXPECT_TRUE(same_bytes(read_file(result.output), slice(recording_.bytes, planned.startpos)));
  EXPECT_TRUE(folder_entries(other.path()).empty());
}

// Runs that fail before anything is written: each fails with its own reason,
// moves no gauge, has no completion notice and leaves the output folder as it
// was.
// A cut with an end (the broadcast's schedule): the clip is the recording's
// bytes [startpos, endpos), also from its first byte, and an end past the
// file stops at the file's end.
struct EndCase {
  const char* name;
  uint64_t start_unit;
  std::optional<uint64_t> end_unit;  // none: past the file's end
  bool no_head;
};

class WriteClipEnd : public testing::TestWithParam<EndCase> {
 protected:
  ScratchDir in_dir_, out_dir_;
};

TEST_P(WriteClipEnd, ClipIsTheInputBetweenStartAndEnd) {
  const EndCase& c = GetParam();
  const Recording r = make_recording({188, 0, 10, 300});
  ClipPlan plan = plan_on(in_dir_.write("news.ts", r.bytes), r, 1, c.start_unit);
  plan.endpos = c.end_unit ? r.unit(*c.end_unit) : r.bytes.size() + 5000;
  RecordingListener ui;
  const WriteResult result = write_clip(plan, options_for(out_dir_.path(), c.no_head, CopyMethod::automatic), ui);
  ASSERT_EQ(result.outcome, WriteOutcome::done) << fault_box_text(result.fault);
  Bytes expected;
  if (!c.no_head) {
    append(expected, slice(r.bytes, r.headerdummy, r.packetsize));
    append(expected, slice(r.bytes, *plan.pmtpos, r.packetsize));
  }
  const uint64_t end = std::min<uint64_t>(*plan.endpos, r.bytes.size());
  append(expected, Bytes(r.bytes.begin() + static_cast<std::ptrdiff_t>(plan.startpos),
                         r.bytes.begin() + static_cast<std::ptrdiff_t>(end)));
  EXPECT_TRUE(same_bytes(read_file(result.output), expected));
  EXPECT_EQ(result.bytes, expected.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteClipEnd,
                         testing::Values(EndCase{"middle", 120, 250, true}, EndCase{"from_the_first_byte", 0, 250, true},
                                         EndCase{"with_heads", 120, 121, false},
                                         EndCase{"end_past_the_file", 120, std::nullopt, true}),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(ClipPlanCuts, AStartOrAnEnd) {
  ClipPlan plan;
  EXPECT_FALSE(plan.cuts());
  plan.endpos = 1880;
  EXPECT_TRUE(plan.cuts());
  plan.endpos.reset();
  plan.startpos = 188;
  EXPECT_TRUE(plan.cuts());
}

struct EarlyStop {
  const char* name;
  // Prepares the input and the options; returns the plan.
  std::function<ClipPlan(const ScratchDir& in, const ScratchDir& out, WriteOptions& o)> setup;
  std::string message;
  std::vector<std::string> folder_after;
};
void PrintTo(const EarlyStop& c, std::ostream* os) { *os << c.name; }

Bytes recording_without_pat() {
  Recording r = make_recording({});
  const Bytes filler = writer_test::data_packet(999999);
  std::copy(filler.begin(), filler.end(), r.bytes.begin());
  return r.bytes;
}

Bytes recording_with_unkept_streams() {
  Recording r = make_recording({});
  const Bytes pmt = fixtures::psi_packet(0x1000, fixtures::pmt_section(1, 0x100, {{0x06, 0x130, {}}}));
  std::copy(pmt.begin(), pmt.end(), r.bytes.begin() + static_cast<long>(r.unit(1)));
  std::copy(pmt.begin(), pmt.end(), r.bytes.begin() + static_cast<long>(r.unit(r.second_pmt)));
  return r.bytes;
}

const EarlyStop kEarlyStops[] = {
    {"start_not_analysed",
     [](const ScratchDir& in, const ScratchDir&, WriteOptions&) {
       ClipPlan p = plan_on(in.write("news.ts", make_recording({}).bytes), make_recording({}), 1, 0);
       p.startpos = 0;
       return p;
     },
     "書き出す位置が解析されていません", {}},
    {"input_missing",
     [](const ScratchDir& in, const ScratchDir&, WriteOptions&) {
       return plan_on(in.path() + "/missing.ts", make_recording({}), 1, 5);
     },
     std::string("ファイルを開けません: \n") + std::strerror(ENOENT), {}},
    {"file_too_small",
     [](const ScratchDir& in, const ScratchDir&, WriteOptions&) {
       return plan_on(in.write("small.ts", Bytes(100, 0x47)), make_recording({}), 0, 1);
     },
     "[MPEG2-TS]ファイルサイズが小さいので処理できません。", {}},
    {"no_packet_size",
     [](const ScratchDir& in, const ScratchDir&, WriteOptions&) {
       return plan_on(in.write("zeros.ts", Bytes(4096, 0x00)), make_recording({}), 0, 1);
     },
     "[MPEG2-TS]Packetサイズリードエラー", {}},
    {"no_pat_in_first_chunk",
     [](const ScratchDir& in, const ScratchDir&, WriteOptions&) {
       return plan_on(in.write("nopat.ts", recording_without_pat()), make_recording({}), 1, 5);
     },
     "[MPEG2-TS]PATが見つかりません。\n", {}},
    {"pmt_keeps_no_stream",
     [](const ScratchDir& in, const ScratchDir&, WriteOptions&) {
       return plan_on(in.write("unkept.ts", recording_with_unkept_streams()), make_recording({}), 1, 5);
     },
     "[MPEG2-TS]PMT Stream Countが0です。\n", {}},
    {"pmt_unit_past_end_even_without_heads",
     [](const ScratchDir& in, const ScratchDir&, WriteOptions& o) {
       o.no_head = true;
       return plan_on(in.write("news.ts", make_recording({}).bytes), make_recording({}), 400, 5);
     },
     "PMT read err", {}},
    {"output_folder_under_a_file",
     [](const ScratchDir& in, const ScratchDir& out, WriteOptions& o) {
       o.out_folder = out.write("plain", Bytes(10, 0)) + "/sub/";
       return plan_on(in.write("news.ts", make_recording({}).bytes), make_recording({}), 1, 5);
     },
     std::string("FILE OUT X\n") + std::strerror(ENOTDIR), {"plain"}},
    {"output_folder_missing",
     [](const ScratchDir& in, const ScratchDir& out, WriteOptions& o) {
       o.out_folder = out.path() + "/missing/";
       return plan_on(in.write("news.ts", make_recording({}).bytes), make_recording({}), 1, 5);
     },
     std::string("FILE OUT X\n") + std::strerror(ENOENT), {}},
    {"output_name_is_a_folder",
     [](const ScratchDir& in, const ScratchDir& out, WriteOptions&) {
       std::filesystem::create_directory(out.path() + "/news(1440x1080 2ch).ts");
       return plan_on(in.write("news.ts", make_recording({}).bytes), make_recording({}), 1, 5);
     },
     std::string("FILE OUT X\n") + std::strerror(EISDIR), {"news(1440x1080 2ch).ts"}},
    {"output_path_too_long",
     [](const ScratchDir& in, const ScratchDir& out, WriteOptions& o) {
       o.output_path = out.path() + "/" + std::string(300, 'x') + ".ts";
       return plan_on(in.write("news.ts", make_recording({}).bytes), make_recording({}), 1, 5);
     },
     std::string("FILE OUT X\n") + std::strerror(ENAMETOOLONG), {}},
};

class WriteClipEarlyStop : public testing::TestWithParam<EarlyStop> {
 protected:
  ScratchDir in_dir_, out_dir_;
};

TEST_P(WriteClipEarlyStop, FailsWithTheReasonAndLeavesNoClip) {
  const EarlyStop& c = GetParam();
  WriteOptions o = options_for(out_dir_.path(), false, CopyMethod::automatic);
  const ClipPlan plan = c.setup(in_dir_, out_dir_, o);
  RecordingListener ui;
  const WriteResult result = write_clip(plan, o, ui);
  EXPECT_EQ(result.outcome, WriteOutcome::failed);
  EXPECT_EQ(fault_box_text(result.fault), c.message);
  EXPECT_EQ(std::string(result.ok() ? kWriteNotice : ""), "");
  EXPECT_EQ(result.bytes, 0u);
  EXPECT_TRUE(ui.gauges.empty());
  EXPECT_EQ(folder_entries(out_dir_.path()), c.folder_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteClipEarlyStop, testing::ValuesIn(kEarlyStops),
                         [](const testing::TestParamInfo<EarlyStop>& info) { return std::string(info.param.name); });

// The check reads the first megabyte or so of the first chunk, and the rest
// of the chunk only when that part lacks a PAT or a kept stream: tables
// further in are still found, and their absence from the whole chunk is
// still a failure.
struct TablePlacement {
  const char* name;
  std::function<void(Recording&)> place;
  std::string message;  // "" when the clip is written
};
void PrintTo(const TablePlacement& c, std::ostream* os) { *os << c.name; }

void put_unit(Recording& r, uint64_t index, const Bytes& packet) {
  std::copy(packet.begin(), packet.end(), r.bytes.begin() + static_cast<long>(r.unit(index)));
}

// 12000 data packets put the second PMT at unit 6002, 1,128,376 bytes in:
// past the first megabyte, inside the first chunk.
constexpr RecordingShape kPastTheFirstMegabyte{188, 0, 0, 12000};

const TablePlacement kTablePlacements[] = {
    {"pat_and_pmt_only_past_the_first_megabyte",
     [](Recording& r) {
       put_unit(r, 0, writer_test::data_packet(900000));
       put_unit(r, 1, writer_test::data_packet(900001));
       put_unit(r, 6001, writer_test::pat_packet());
     },
     ""},
    {"kept_stream_only_past_the_first_megabyte",
     [](Recording& r) {
       put_unit(r, 1, fixtures::psi_packet(0x1000, fixtures::pmt_section(1, 0x100, {{0x06, 0x130, {}}})));
     },
     ""},
    {"no_pat_in_the_whole_chunk",
     [](Recording& r) { put_unit(r, 0, writer_test::data_packet(900000)); },
     "[MPEG2-TS]PATが見つかりません。\n"},
};

class WriteClipTableCheck : public testing::TestWithParam<TablePlacement> {
 protected:
  ScratchDir in_dir_, out_dir_;
};

TEST_P(WriteClipTableCheck, LooksThroughTheWholeFirstChunk) {
  const TablePlacement& c = GetParam();
  Recording r = make_recording(kPastTheFirstMegabyte);
  c.place(r);
  const ClipPlan plan = plan_on(in_dir_.write("news.ts", r.bytes), r, r.second_pmt, 7000);
  RecordingListener ui;
  const WriteResult result = write_clip(plan, options_for(out_dir_.path(), true, CopyMethod::automatic), ui);
  EXPECT_EQ(fault_box_text(result.fault), c.message);
  if (c.message.empty()) {
    ASSERT_EQ(result.outcome, WriteOutcome::done);
    EXPECT_TRUE(same_bytes(read_file(result.output), slice(r.bytes, plan.startpos)));
  } else {
    EXPECT_EQ(result.outcome, WriteOutcome::failed);
    EXPECT_TRUE(folder_entries(out_dir_.path()).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteClipTableCheck, testing::ValuesIn(kTablePlacements),
                         [](const testing::TestParamInfo<TablePlacement>& info) { return std::string(info.param.name); });

TEST(WriteClipPermissions, ReadOnlyOutputFolder) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "folder permissions do not stop root; the ctest entry unprivileged.* runs this case";
  }
  ScratchDir in_dir, out_dir;
  const Recording r = make_recording({});
  ::chmod(out_dir.path().c_str(), 0500);
  RecordingListener ui;
  const WriteResult result = write_clip(plan_on(in_dir.write("news.ts", r.bytes), r, 1, 5),
                                        options_for(out_dir.path(), true, CopyMethod::automatic), ui);
  EXPECT_EQ(result.outcome, WriteOutcome::failed);
  EXPECT_EQ(fault_box_text(result.fault), std::string("FILE OUT X\n") + std::strerror(EACCES));
  EXPECT_EQ(std::string(result.ok() ? kWriteNotice : ""), "");
  EXPECT_TRUE(folder_entries(out_dir.path()).empty());
}

}  // namespace
}  // namespace korvane
