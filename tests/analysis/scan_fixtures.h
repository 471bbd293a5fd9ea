// Recordings for the analysis tests, built packet by packet: a PAT, a PMT and
// PES-starting packets carrying ADTS headers, MPEG-2 sequence headers or
// H.264 sequence parameter sets, at chosen packet indices.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analyse.h"
#include "fixtures/bit_writer.h"
#include "fixtures/es_builder.h"
#include "fixtures/hevc_builder.h"
#include "fixtures/pes_builder.h"
#include "fixtures/ts_builder.h"
#include <stop_token>

#include "recording_listener.h"

namespace korvane::testing {

using fixtures::Bytes;

inline constexpr uint16_t kPmtPid = 0x01F0;
inline constexpr uint16_t kVideoPid = 0x0111;
inline constexpr uint16_t kAudioPid = 0x0112;
inline constexpr uint8_t kMpeg2 = 0x02;
inline constexpr uint8_t kAac = 0x0F;
inline constexpr uint8_t kH264 = 0x1B;
inline constexpr uint8_t kHevc = 0x24;

inline Bytes pat_packet() { return fixtures::psi_packet(0, fixtures::pat_section(1, {{1, kPmtPid}})); }

inline Bytes pmt_packet(const std::vector<fixtures::PmtStream>& streams, uint16_t pid = kPmtPid) {
  return fixtures::psi_packet(pid, fixtures::pmt_section(1, kVideoPid, streams));
}

// The usual programme: MPEG-2 video on 0x0111 and AAC on 0x0112.
inline Bytes standard_pmt() { return pmt_packet({{kMpeg2, kVideoPid, {}}, {kAac, kAudioPid, {}}}); }

// 720x480 and 1440x1080 use the worked values of the sequence header format:
// aspect code 2 or 3, 29.97 fps, 15000 or 62500 × 400 bit/s.
inline Bytes mpeg2_packet(uint16_t pid, uint16_t horizontal, uint16_t vertical) {
  fixtures::SequenceHeaderFields f;
  f.horizontal_size_value = horizontal;
  f.vertical_size_value = vertical;
  return fixtures::pes_packet(pid, fixtures::kVideoStreamId, fixtures::sequence_header(f));
}

// The same with timestamps in its PES header.
inline Bytes mpeg2_packet(uint16_t pid, uint16_t horizontal, uint16_t vertical, const fixtures::PesTimes& times) {
  fixtures::SequenceHeaderFields f;
  f.horizontal_size_value = horizontal;
  f.vertical_size_value = vertical;
  return fixtures::pes_packet(pid, fixtures::kVideoStreamId, fixtures::sequence_header(f), times);
}

// A video PES start with only a picture start code behind its header, as the
// PES packets between sequence headers carry: placed in time, no record.
inline Bytes picture_packet(uint16_t pid, const fixtures::PesTimes& times) {
  return fixtures::pes_packet(pid, fixtures::kVideoStreamId, Bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0x0F}, times);
}

// An AAC LC frame header (MPEG-4 ID), 768 bytes long; index 3 is 48 kHz, 4 is 44.1 kHz.
inline Bytes aac_packet(uint16_t pid, uint8_t channels, uint8_t rate_index = 3) {
  fixtures::AdtsFields f;
  f.channel_configuration = channels;
  f.sampling_frequency_index = rate_index;
  f.frame_length = 768;
  return fixtures::pes_packet(pid, fixtures::kAudioStreamId, fixtures::adts_header(f));
}

// A Main-profile SPS without VUI for a progressive picture of width × height
// (multiples of 16 after adding `crop_bottom` × 2 lines).
inline Bytes h264_packet(uint16_t pid, uint32_t width, uint32_t height, uint32_t crop_bottom) {
  fixtures::BitWriter w;
  w.u(8, 77);  // profile_idc
  w.u(8, 0);   // constraint flags
  w.u(8, 40);  // level_idc
  w.ue(0);     // seq_parameter_set_id
  w.ue(0);     // log2_max_frame_num_minus4
  w.ue(2);     // pic_order_cnt_type
  w.ue(1);     // num_ref_frames
  w.flag(false);                            // gaps_in_frame_num_value_allowed_flag
  w.ue(width / 16 - 1);                     // pic_width_in_mbs_minus1
  w.ue((height + 2 * crop_bottom) / 16 - 1);  // pic_height_in_map_units_minus1
  w.flag(true);                             // frame_mbs_only_flag
  w.flag(true);                             // direct_8x8_inference_flag
  w.flag(crop_bottom > 0);                  // frame_cropping_flag
  if (crop_bottom > 0) {
    w.ue(0);
    w.ue(0);
    w.ue(0);
    w.ue(crop_bottom);
  }
  w.flag(false);  // vui_parameters_present_flag
  w.trailing_bits();
  return fixtures::pes_packet(pid, fixtures::kVideoStreamId, fixtures::annexb(fixtures::nal_unit(3, 7, w.bytes())));
}

// HEVC VPS, SPS and PPS of a 4:2:0 Main picture of width × height, coded
// in whole 16-sample blocks with the rest cut by the conformance window.
inline Bytes hevc_packet(uint16_t pid, uint32_t width, uint32_t height, const fixtures::PesTimes& times = {}) {
  fixtures::HevcSpsFields f;
  f.pic_width_in_luma_samples = (width + 15) / 16 * 16;
  f.pic_height_in_luma_samples = (height + 15) / 16 * 16;
  f.conformance_window_flag = true;
  f.conf_win_right_offset = (f.pic_width_in_luma_samples - width) / 2;
  f.conf_win_bottom_offset = (f.pic_height_in_luma_samples - height) / 2;
  return fixtures::pes_packet(pid, fixtures::kVideoStreamId, fixtures::hevc_parameter_sets(f), times);
}

// 100 packets: a stereo 720x480 lead-in, the PMT again at packet 50, then
// 5.1 from packet 60 and 1440x1080 from packet 70, where the programme
// starts.
inline Bytes stereo_then_surround() {
  fixtures::PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt());
  plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
  plan.at(50, standard_pmt());
  plan.at(60, aac_packet(kAudioPid, 6)).at(70, mpeg2_packet(kVideoPid, 1440, 1080));
  plan.at(90, mpeg2_packet(kVideoPid, 1440, 1080));
  return plan.build(100);
}

inline uint32_t at(uint32_t packet, uint32_t packetsize = 188, uint32_t headerdummy = 0) {
  return headerdummy + packet * packetsize;
}

// The threads this process has now. ThreadSanitizer's runtime starts a
// helper thread of its own along with the first thread a program makes; one
// made and joined before the first count keeps that helper out of every
// difference the tests look at.
inline size_t thread_count() {
  static const bool runtime_threads_started = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)runtime_threads_started;
  size_t n = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* entry = ::readdir(tasks)) n += entry->d_name[0] != '.';
  ::closedir(tasks);
  return n;
}

// One run of the analysis on bytes written to a scratch file.
struct AnalysisRun {
  fixtures::ScratchDir dir;
  RecordingListener ui;
  std::stop_source stop;
  Analysis a;
  ClipPlan plan;
};

inline void analyse_bytes(AnalysisRun& run, const Bytes& bytes, const AnalyseOptions& options) {
  const std::string path = run.dir.write("rec.ts", bytes);
  run.a = analyse_clip(path, options, run.ui, run.stop.get_token());
  run.plan = plan_of(run.a, path);
}
inline void analyse_bytes(AnalysisRun& run, const Bytes& bytes, uint32_t scan_units = kDefaultScanUnits) {
  AnalyseOptions options;
  options.scan_units = scan_units;
  analyse_bytes(run, bytes, options);
}

// The segment list's captions, in file order.
inline std::vector<std::string> captions(const Analysis& analysis) {
  std::vector<std::string> out;
  for (const Segment& segment : analysis.segments) out.push_back(segment.caption);
  return out;
}

}  // namespace korvane::testing
