// korvane-cli analyse and write on inputs that are not what a recorder
// writes: missing or unreadable paths, files too small or without packets,
// broken tables, SPS fields with absurd counts, cut recordings. Each run must
// end within its time limit with its own message and exit status, and leave
// no file behind but the clip it reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "fixtures/bit_writer.h"
#include "fixtures/es_builder.h"
#include "fixtures/pes_builder.h"
#include "fixtures/section_writer.h"
#include "fixtures/ts_builder.h"

namespace korvane::cli_testing {
namespace {

using fixtures::Bytes;
using fixtures::ScratchDir;

constexpr auto kRunLimit = std::chrono::seconds(30);
constexpr uint16_t kPmtPid = 0x1000;
constexpr uint16_t kVideoPid = 0x100;
constexpr uint16_t kAudioPid = 0x110;

// Exit statuses of korvane-cli.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kNoVideo = 3;

// What korvane-cli says of each ending: a failure in plain words ("{}" is
// the recording's path), the window's closing notes as they were.
const std::string kReadError = "korvane-cli: nothing could be read from {}";
const std::string kTooSmall = "korvane-cli: {} is too small to be a transport stream";
const std::string kNoPacketSize = "korvane-cli: {} is not a transport stream (no 188- or 192-byte packets)";
const std::string kNoPat = "korvane-cli: no PAT in the first chunk of {}";
const std::string kNoPmtStream = "korvane-cli: no PMT with a known stream in the first chunk of {}";
const std::string kNoVideoText = "korvane-cli: no MPEG-2, H.264 or HEVC video header in {}";
const std::string kAnalysed = "解析が終わりました";
const std::string kWrittenText = "出力が終わりました";
const std::string kNotAnalysed = "korvane-cli: nothing to cut in {}: the programme starts at the beginning";

// ---- Building blocks.

Bytes pat(uint16_t pmt_pid = kPmtPid) { return fixtures::psi_packet(0, fixtures::pat_section(1, {{1, pmt_pid}})); }

Bytes pmt(const std::vector<fixtures::PmtStream>& streams) {
  return fixtures::psi_packet(kPmtPid, fixtures::pmt_section(1, kVideoPid, streams));
}

Bytes mpeg2_video(uint16_t horizontal, uint16_t vertical) {
  fixtures::SequenceHeaderFields f;
  f.horizontal_size_value = horizontal;
  f.vertical_size_value = vertical;
  return fixtures::pes_packet(kVideoPid, fixtures::kVideoStreamId, fixtures::sequence_header(f));
}

// Sets the 12-bit section_length of the section that starts behind the
// pointer field of `packet` (a packet made by psi_packet, pointer_field 0).
Bytes with_section_length(Bytes packet, uint16_t length) {
  packet[6] = static_cast<uint8_t>((packet[6] & 0xF0) | ((length >> 8) & 0x0F));
  packet[7] = static_cast<uint8_t>(length & 0xFF);
  return packet;
}

// The recording most cases start from: PAT at packet 0, PMT at 1 (MPEG-2
// video on 0x100), 720x480 at packet 10, 1440x1080 at packet 20 and 30, 40
// packets in all. The height changes at packet 20: the clip starts there.
constexpr uint32_t kStartPacket = 20;

fixtures::PacketPlan height_change_plan(const Bytes& pat_packet, const Bytes& pmt_packet) {
  fixtures::PacketPlan plan;
  plan.at(0, pat_packet).at(1, pmt_packet).at(10, mpeg2_video(720, 480)).at(20, mpeg2_video(1440, 1080)).at(30, mpeg2_video(1440, 1080));
  return plan;
}

Bytes height_change(const Bytes& pmt_packet = pmt({{0x02, kVideoPid, {}}})) {
  return height_change_plan(pat(), pmt_packet).build(40);
}

// ---- H.264 sequence parameter sets, written field by field (Baseline, so
// without the chroma and bit depth fields).

struct SpsShape {
  uint64_t seq_parameter_set_id = 0;
  uint64_t log2_max_frame_num_minus4 = 0;
  uint32_t pic_order_cnt_type = 0;
  uint64_t num_ref_frames_in_pic_order_cnt_cycle = 0;  // with type 1
  uint32_t offsets_written = 0;                        // offset_for_ref_frame codes actually present
  uint32_t height = 1080;                              // 480 or 1080
  std::optional<uint64_t> cpb_cnt_minus1;              // a VUI with NAL HRD parameters
  bool cut_after_level = false;                        // nothing but zero bits after level_idc
};

Bytes sps_nal(const SpsShape& s) {
  fixtures::BitWriter w;
  w.u(8, 66);  // profile_idc
  w.u(8, 0);   // constraint flags, reserved_zero_2bits
  w.u(8, 40);  // level_idc
  if (s.cut_after_level) {
    for (int i = 0; i < 25; ++i) w.zeros(56);  // to the packet's end and past it
    return fixtures::nal_unit(3, 7, w.bytes());
  }
  w.ue(s.seq_parameter_set_id);
  if (s.log2_max_frame_num_minus4 > 0xFFFFFFFEull) {
    // ue(v) beyond 32 bits, which the writer refuses: spelled out.
    w.zeros(40);
    w.u(41, s.log2_max_frame_num_minus4 + 1);
  } else {
    w.ue(s.log2_max_frame_num_minus4);
  }
  w.ue(s.pic_order_cnt_type);
  if (s.pic_order_cnt_type == 0) w.ue(2);  // log2_max_pic_order_cnt_lsb_minus4
  if (s.pic_order_cnt_type == 1) {
    w.flag(false);  // delta_pic_order_always_zero_flag
    w.se(0);        // offset_for_non_ref_pic
    w.se(0);        // offset_for_top_to_bottom_field
    w.ue(s.num_ref_frames_in_pic_order_cnt_cycle);
    for (uint32_t i = 0; i < s.offsets_written; ++i) w.se(1);
  }
  w.ue(1);        // max_num_ref_frames
  w.flag(false);  // gaps_in_frame_num_value_allowed_flag
  const bool full_hd = s.height == 1080;
  w.ue(full_hd ? 119 : 44);  // pic_width_in_mbs_minus1: 1920 or 720
  w.ue(full_hd ? 67 : 29);   // pic_height_in_map_units_minus1: 1088 or 480 lines
  w.flag(true);              // frame_mbs_only_flag
  w.flag(true);              // direct_8x8_inference_flag
  w.flag(full_hd);           // frame_cropping_flag: 1088 cropped to 1080
  if (full_hd) {
    w.ue(0);
    w.ue(0);
    w.ue(0);
    w.ue(4);
  }
  w.flag(s.cpb_cnt_minus1.has_value());  // vui_parameters_present_flag
  if (s.cpb_cnt_minus1) {
    w.flag(false);  // aspect_ratio_info_present_flag
    w.flag(false);  // overscan_info_present_flag
    w.flag(false);  // video_signal_type_present_flag
    w.flag(false);  // chroma_loc_info_present_flag
    w.flag(false);  // timing_info_present_flag
    w.flag(true);   // nal_hrd_parameters_present_flag
    w.ue(*s.cpb_cnt_minus1);
    w.u(4, 0);  // bit_rate_scale
    w.u(4, 0);  // cpb_size_scale
    w.ue(999);  // bit_rate_value_minus1[0]
    w.ue(999);  // cpb_size_value_minus1[0]
    w.flag(false);
    w.u(20, 0x5AD6B);  // the four delay lengths
    w.flag(false);     // vcl_hrd_parameters_present_flag
    w.flag(false);     // low_delay_hrd_flag
    w.flag(false);     // pic_struct_present_flag
    w.flag(false);     // bitstream_restriction_flag
  }
  w.trailing_bits();
  return fixtures::nal_unit(3, 7, w.bytes());
}

Bytes h264_sps_packet(const SpsShape& s) {
  return fixtures::pes_packet(kVideoPid, fixtures::kVideoStreamId, fixtures::annexb(sps_nal(s)));
}

// H.264 video on 0x100: 480 lines at packet 10, `odd` at packet 20 and a
// sound 1080-line SPS at packet 30. The clip starts at 20 when the odd SPS
// still reads as 1080 lines, at 30 when it is rightly passed over.
Bytes h264_recording(const SpsShape& odd) {
  SpsShape sd;
  sd.height = 480;
  fixtures::PacketPlan plan;
  plan.at(0, pat())
      .at(1, pmt({{0x1B, kVideoPid, {}}}))
      .at(10, h264_sps_packet(sd))
      .at(20, h264_sps_packet(odd))
      .at(30, h264_sps_packet(SpsShape{}));
  return plan.build(40);
}

Bytes cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes random_bytes(uint32_t seed, size_t size) {
  std::mt19937 engine(seed);
  Bytes bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(engine() >> 24);
  return bytes;
}

// ---- The table.

// What a run must show: the box texts in order (one line each, as the
// command line prints them), and the exit status.
struct Outcome {
  int status;
  std::vector<std::string> boxes;
};

struct BadInput {
  const char* name;
  // Makes the input inside `dir` and returns its path.
  std::function<std::string(const ScratchDir& dir)> make;
  Outcome analyse;
  Outcome write;
  // Where the written clip starts in the input; none when nothing is written.
  std::optional<uint64_t> clip_from;
  // The system's reason when the path cannot be opened: no box, a line saying so.
  const char* open_fails = nullptr;
};
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

std::function<std::string(const ScratchDir&)> file_of(std::function<Bytes()> bytes) {
  return [bytes](const ScratchDir& dir) { return dir.write("rec.ts", bytes()); };
}

Outcome fails_with(const std::string& text) { return Outcome{kFailed, {text}}; }

std::vector<BadInput> bad_inputs() {
  const Outcome open_failed{kFailed, {}};
  const Outcome analysed_ok{kOk, {kAnalysed}};
  const Outcome written{kOk, {kAnalysed, kWrittenText}};
  const Outcome no_video{kNoVideo, {kNoVideoText}};
  const uint64_t clip_at_20 = kStartPacket * 188ull;
  return {
      {"missing_file", [](const ScratchDir& d) { return d.path() + "/missing.ts"; }, open_failed, open_failed, {},
       "No such file or directory"},
      {"directory",
       [](const ScratchDir& d) {
         const std::string path = d.path() + "/folder.ts";
         std::filesystem::create_directory(path);
         return path;
       },
       open_failed, open_failed, {}, "not a regular file"},
      // A FIFO with no writer: an ordinary open would wait for one for ever.
      {"fifo",
       [](const ScratchDir& d) {
         const std::string path = d.path() + "/pipe.ts";
         if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
         return path;
       },
       open_failed, open_failed, {}, "not a regular file"},
      {"no_read_permission",
       [](const ScratchDir& d) {
         const std::string path = d.write("rec.ts", height_change());
         ::chmod(path.c_str(), 0);
         return path;
       },
       open_failed, open_failed, {}, "Permission denied"},
      {"empty", file_of([] { return Bytes{}; }), fails_with(kReadError), fails_with(kReadError), {}, nullptr},
      {"bytes_100", file_of([] { return cut(height_change(), 100); }), fails_with(kTooSmall),
       fails_with(kTooSmall), {}, nullptr},
      {"bytes_191", file_of([] { return cut(height_change(), 191); }), fails_with(kTooSmall),
       fails_with(kTooSmall), {}, nullptr},
      // One PAT packet and four bytes: no second sync byte to confirm a size.
      {"bytes_192", file_of([] { return cut(height_change(), 192); }), fails_with(kNoPacketSize),
       fails_with(kNoPacketSize), {}, nullptr},
      {"zeros_1024", file_of([] { return Bytes(1024, 0); }), fails_with(kNoPacketSize),
       fails_with(kNoPacketSize), {}, nullptr},
      {"random_bytes", file_of([] { return random_bytes(7, 64 * 1024); }), fails_with(kNoPacketSize),
       fails_with(kNoPacketSize), {}, nullptr},
      // Random bytes with a sync byte every 188: packets, but no table.
      {"random_packets",
       file_of([] {
         Bytes b = random_bytes(11, 200 * 188);
         for (size_t at = 0; at < b.size(); at += 188) b[at] = 0x47;
         return b;
       }),
       fails_with(kNoPat), fails_with(kNoPat), {}, nullptr},
      {"packets_without_pat",
       file_of([] {
         fixtures::PacketPlan plan = height_change_plan(fixtures::null_packet(), pmt({{0x02, kVideoPid, {}}}));
         return plan.build(40);
       }),
       fails_with(kNoPat), fails_with(kNoPat), {}, nullptr},
      {"pat_without_pmt",
       file_of([] { return height_change_plan(pat(), fixtures::null_packet()).build(40); }),
       fails_with(kNoPmtStream), fails_with(kNoPmtStream), {}, nullptr},
      {"pmt_with_only_unkept_types",
       file_of([] { return height_change(pmt({{0x03, 0x101, {}}, {0x06, 0x102, {}}, {0x10, kVideoPid, {}}})); }),
       fails_with(kNoPmtStream), fails_with(kNoPmtStream), {}, nullptr},
      // One PMT of 60 kept streams across two packets: the first 50 are
      // kept, the video among them, and a second video stream listed after
      // the fiftieth is not scanned (its 1080-line header at packet 15 would
      // otherwise start the clip).
      {"pmt_with_60_kept_streams",
       file_of([] {
         std::vector<fixtures::PmtStream> streams = {{0x02, kVideoPid, {}}};
         for (uint16_t i = 1; i < 30; ++i) streams.push_back({0x0F, static_cast<uint16_t>(0x200 + i), {}});
         for (uint16_t i = 0; i < 29; ++i) streams.push_back({0x0F, static_cast<uint16_t>(0x300 + i), {}});
         streams.push_back({0x02, 0x400, {}});
         uint8_t continuity_counter = 0;
         const std::vector<Bytes> pmt_packets =
             fixtures::section_packets(kPmtPid, {fixtures::pmt_section(1, kVideoPid, streams)}, continuity_counter);
         fixtures::SequenceHeaderFields hd;
         hd.horizontal_size_value = 1440;
         hd.vertical_size_value = 1080;
         fixtures::PacketPlan plan = height_change_plan(pat(), pmt_packets.at(0));
         plan.at(2, pmt_packets.at(1)).at(15, fixtures::pes_packet(0x400, fixtures::kVideoStreamId, fixtures::sequence_header(hd)));
         return plan.build(40);
       }),
       analysed_ok, written, clip_at_20, nullptr},
      // Section lengths that point past the packet, or a section cut at the
      // packet's end: a table is a whole section, so these are none.
      {"pat_section_length_past_packet",
       file_of([] { return height_change_plan(with_section_length(pat(), 1021), pmt({{0x02, kVideoPid, {}}})).build(40); }),
       fails_with(kNoPat), fails_with(kNoPat), {}, nullptr},
      {"pat_section_length_below_its_fields",
       file_of([] { return height_change_plan(with_section_length(pat(), 5), pmt({{0x02, kVideoPid, {}}})).build(40); }),
       fails_with(kNoPat), fails_with(kNoPat), {}, nullptr},
      {"pmt_section_length_past_packet",
       file_of([] { return height_change(with_section_length(pmt({{0x02, kVideoPid, {}}}), 1021)); }),
       fails_with(kNoPmtStream), fails_with(kNoPmtStream), {}, nullptr},
      {"pmt_program_info_past_packet",
       file_of([] {
         return height_change(fixtures::psi_packet(
             kPmtPid, fixtures::pmt_section(1, kVideoPid, {{0x02, kVideoPid, {}}}, Bytes(300, 0x05))));
       }),
       fails_with(kNoPmtStream), fails_with(kNoPmtStream), {}, nullptr},
      {"pmt_es_info_past_packet",
       file_of([] { return height_change(pmt({{0x02, kVideoPid, Bytes(400, 0x05)}, {0x0F, kAudioPid, {}}})); }),
       fails_with(kNoPmtStream), fails_with(kNoPmtStream), {}, nullptr},
      // SPS fields with absurd counts and lengths.
      {"sps_poc_cycle_count_2e32_minus_1",
       file_of([] {
         SpsShape s;
         s.pic_order_cnt_type = 1;
         s.num_ref_frames_in_pic_order_cnt_cycle = 0xFFFFFFFFull;
         s.offsets_written = 3;
         return h264_recording(s);
       }),
       analysed_ok, written, 30 * 188ull, nullptr},
      {"sps_cpb_cnt_huge",
       file_of([] {
         SpsShape s;
         s.cpb_cnt_minus1 = 0xFFFFFFFEull;
         return h264_recording(s);
       }),
       analysed_ok, written, clip_at_20, nullptr},
      {"sps_ue_with_31_leading_zeros",
       file_of([] {
         SpsShape s;
         s.seq_parameter_set_id = 0xFFFFFFFEull;  // 2^32 - 2: 31 zeros, a one and 31 bits
         return h264_recording(s);
       }),
       analysed_ok, written, clip_at_20, nullptr},
      {"sps_ue_with_40_leading_zeros",
       file_of([] {
         SpsShape s;
         s.log2_max_frame_num_minus4 = (1ull << 40) - 1;
         return h264_recording(s);
       }),
       analysed_ok, written, clip_at_20, nullptr},
      {"sps_only_zero_bits",
       file_of([] {
         SpsShape s;
         s.cut_after_level = true;
         return h264_recording(s);
       }),
       analysed_ok, written, 30 * 188ull, nullptr},
      // Recordings cut in the middle of a packet.
      {"cut_inside_last_packet", file_of([] { return cut(height_change(), 39 * 188 + 100); }), analysed_ok, written,
       clip_at_20, nullptr},
      {"cut_inside_the_start_header",
       file_of([] {
         // Only the sync byte and the PES start of packet 20 are left; the
         // 1080-line packets after it are gone, so the height never changes.
         return cut(height_change(), 20 * 188 + 12);
       }),
       analysed_ok, Outcome{4, {kAnalysed, kNotAnalysed}}, {}, nullptr},
      {"cut_192_byte_units_inside_a_prefix",
       file_of([] { return cut(fixtures::to_m2ts(height_change()), 39 * 192 + 2); }), analysed_ok, written,
       kStartPacket * 192ull, nullptr},
      {"cut_inside_the_pat",
       file_of([] {
         Bytes b = pat();
         fixtures::append(b, cut(pmt({{0x02, kVideoPid, {}}}), 40));
         return b;
       }),
       fails_with(kNoPmtStream), fails_with(kNoPmtStream), {}, nullptr},
      {"stray_bytes_after_the_last_packet",
       file_of([] {
         Bytes b = height_change();
         fixtures::append(b, Bytes(100, 0x00));
         return b;
       }),
       Outcome{kOk, {"not 47 = 7520", kAnalysed}}, Outcome{kOk, {"not 47 = 7520", kAnalysed, kWrittenText}},
       clip_at_20, nullptr},
      // Every height counts: 720 lines, then 576 from packet 20.
      {"video_of_720_then_576_lines",
       file_of([] {
         return height_change_plan(pat(), pmt({{0x02, kVideoPid, {}}}))
             .at(10, mpeg2_video(1280, 720))
             .at(20, mpeg2_video(720, 576))
             .at(30, mpeg2_video(720, 576))
             .build(40);
       }),
       analysed_ok, written, clip_at_20, nullptr},
  };
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string expected_err(const BadInput& c, const Outcome& o, const std::string& path, bool prefixed) {
  std::string text;
  if (c.open_fails) text += "korvane-cli: cannot open " + path + ": " + c.open_fails + "\n";
  for (const std::string& box : o.boxes) {
    if (const size_t slot = box.find("{}"); slot != std::string::npos) {
      text += std::string(box).replace(slot, 2, path) + "\n";
    } else {
      text += (prefixed ? path + ": " : std::string()) + box + "\n";
    }
  }
  return text;
}

class BadInputTable : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTable, AnalyseAndWriteEndWithTheirMessageAndLeaveNoStrayFile) {
  const BadInput& c = GetParam();
  if (std::string(c.name) == "no_read_permission" && ::geteuid() == 0) {
    GTEST_SKIP() << "running as root, which reads any file; the ctest entry unprivileged.* runs this case";
  }
  ScratchDir in_dir, out_dir, work_dir;
  const std::string path = c.make(in_dir);
  const std::vector<std::string> inputs_before = entries(in_dir.path());
  const Bytes input = c.open_fails ? Bytes{} : fixtures::read_file(path);

  const TimedResult analysed = run_timed(cli_program(), {"analyse", path}, work_dir.path(), kRunLimit);
  ASSERT_FALSE(analysed.timed_out) << "analyse hung";
  ASSERT_EQ(analysed.signal, 0) << "analyse was killed by signal " << analysed.signal;
  EXPECT_EQ(analysed.run.status, c.analyse.status) << analysed.run.err;
  EXPECT_EQ(analysed.run.err, expected_err(c, c.analyse, path, false));

  const TimedResult wrote =
      run_timed(cli_program(), {"write", "--out", out_dir.path(), path}, work_dir.path(), kRunLimit);
  ASSERT_FALSE(wrote.timed_out) << "write hung";
  ASSERT_EQ(wrote.signal, 0) << "write was killed by signal " << wrote.signal;
  EXPECT_EQ(wrote.run.status, c.write.status) << wrote.run.err;
  EXPECT_EQ(wrote.run.err, expected_err(c, c.write, path, true));

  // Nothing new beside the input or in the working folder; in the output
  // folder the clip alone, and only when one is reported.
  EXPECT_EQ(entries(in_dir.path()), inputs_before);
  EXPECT_TRUE(entries(work_dir.path()).empty());
  const std::vector<std::string> outputs = entries(out_dir.path());
  if (!c.clip_from) {
    EXPECT_TRUE(outputs.empty()) << outputs.front();
    EXPECT_EQ(wrote.run.out, "");
    return;
  }
  ASSERT_EQ(outputs.size(), 1u);
  const std::string clip = out_dir.path() + "/" + outputs[0];
  EXPECT_EQ(wrote.run.out, clip + "\n");
  const Bytes tail(input.begin() + static_cast<std::ptrdiff_t>(*c.clip_from), input.end());
  EXPECT_TRUE(fixtures::read_file(clip) == tail) << "the clip is not the input from byte " << *c.clip_from;
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTable, ::testing::ValuesIn(bad_inputs()),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// The 60 kept streams of the table above: the PID list holds the first 50,
// in the order the PMTs list them.
TEST(BadInputStreams, MoreThanFiftyKeptStreamsListTheFirstFifty) {
  ScratchDir in_dir, work_dir;
  const auto cases = bad_inputs();
  const auto found = std::find_if(cases.begin(), cases.end(),
                                  [](const BadInput& c) { return std::string(c.name) == "pmt_with_60_kept_streams"; });
  ASSERT_NE(found, cases.end());
  const std::string path = found->make(in_dir);
  const TimedResult run = run_timed(cli_program(), {"analyse", "--json", path}, work_dir.path(), kRunLimit);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.run.status, kOk) << run.run.err;
  const nlohmann::json streams = nlohmann::json::parse(run.run.out)["streams"];
  ASSERT_EQ(streams.size(), 50u);
  EXPECT_EQ(streams.front()["pid"], kVideoPid);
  EXPECT_EQ(streams.back()["pid"], 0x300 + 19);  // the 50th
  for (const auto& row : streams) {
    EXPECT_NE(row["pid"], 0x314);
    EXPECT_NE(row["pid"], 0x400);
  }
}

}  // namespace
}  // namespace korvane::cli_testing
