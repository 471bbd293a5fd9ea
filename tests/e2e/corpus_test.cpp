// korvane-cli analyse and write on a corpus of recordings made by ffmpeg when
// the test runs: MPEG-2, H.264 and HEVC, 480, 576, 720 and 1080 lines, progressive and
// interlaced, mono, stereo and 5.1 AAC at 48 and 44.1 kHz, one and two
// programmes, 188-byte packets and 192-byte units, stray bytes at either end.
// Most are two parts joined byte for byte, a lead-in and a programme whose
// channel layout or picture height differs. Every position, count and
// description expected comes from ffprobe or from the bytes, by the rules the
// analysis is meant to follow: never from korvane's own output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "corpus_parts.h"
#include "fixtures/ts_builder.h"

namespace korvane::e2e {
namespace {

using cli_testing::run_timed;
using cli_testing::TimedResult;

constexpr auto kRunLimit = std::chrono::seconds(60);

struct Recording {
  const char* name;
  std::vector<PartSpec> parts;  // joined byte for byte in this order
  uint32_t packetsize = 188;    // 192: each packet gets a 4-byte prefix
  uint32_t head = 0;            // stray bytes before the first packet
  uint32_t tail = 0;            // stray bytes after the last one
};
void PrintTo(const Recording& r, std::ostream* os) { *os << r.name; }

PartSpec mpeg2(int w, int h, bool interlaced, int channels, int rate = 48000, int programmes = 1) {
  return PartSpec{"mpeg2video", w, h, interlaced, channels, rate, programmes};
}
PartSpec h264(int w, int h, bool interlaced, int channels, int rate = 48000, int programmes = 1) {
  return PartSpec{"libx264", w, h, interlaced, channels, rate, programmes};
}
PartSpec hevc(int w, int h, int channels) { return PartSpec{"libx265", w, h, false, channels}; }

const Recording kCorpus[] = {
    // Layout switch and height change together, 192-byte units, stray bytes at both ends.
    {"mpeg2_480p_stereo_then_1080i_5_1_units192_stray",
     {mpeg2(352, 480, false, 2), mpeg2(1440, 1080, true, 6)}, 192, 100, 77},
    {"h264_480p_stereo_then_1080i_5_1", {h264(320, 480, false, 2), h264(1920, 1080, true, 6)}, 188, 0, 0},
    // The layout alone changes; the picture stays 1080 interlaced.
    {"mpeg2_1080i_mono_then_1080i_stereo_tail", {mpeg2(1440, 1080, true, 1), mpeg2(1440, 1080, true, 2)}, 188, 0, 77},
    {"h264_480i_5_1_then_1080p_stereo_units192_head",
     {h264(720, 480, true, 6), h264(352, 1080, false, 2)}, 192, 64, 0},
    // 44.1 kHz audio makes no audio record: the height change decides.
    {"mpeg2_480_then_1080_audio_44k", {mpeg2(352, 480, false, 2, 44100), mpeg2(480, 1080, false, 6, 44100)}, 188, 0, 0},
    // The first ADTS header on a PID fixes what later ones must match: a
    // 44.1 kHz lead-in hides the 48 kHz programme's headers on the same PID.
    {"lead_in_44k_then_48k_same_pid", {mpeg2(352, 480, false, 2, 44100), mpeg2(352, 1080, false, 6, 48000)}, 188, 0, 0},
    // Two programmes: the analysis follows the first in the PAT alone.
    {"two_programmes_stereo_then_5_1_head",
     {mpeg2(352, 480, false, 2, 48000, 2), mpeg2(352, 1080, false, 6, 48000, 2)}, 188, 30, 0},
    {"h264_two_programmes_480_then_1080_stereo_units192_stray",
     {h264(320, 480, false, 2, 48000, 2), h264(320, 1080, false, 2, 48000, 2)}, 192, 10, 100},
    // Every picture height makes video records: the layout switch decides
    // where there is one, the first change of height where there is none.
    {"mpeg2_720p_stereo_then_1080_5_1", {mpeg2(320, 720, false, 2), mpeg2(320, 1080, false, 6)}, 188, 0, 0},
    {"h264_720p_then_1080p_same_layout", {h264(160, 720, false, 2), h264(320, 1080, false, 2)}, 188, 0, 0},
    {"mpeg2_576i_then_1080i_same_layout", {mpeg2(720, 576, true, 2), mpeg2(1920, 1080, true, 2)}, 188, 0, 0},
    {"h264_1280x720_then_1920x1080_same_layout", {h264(1280, 720, false, 2), h264(1920, 1080, false, 2)}, 188, 0, 0},
    {"hevc_1280x720_then_1920x1080_same_layout", {hevc(1280, 720, 2), hevc(1920, 1080, 2)}, 188, 0, 0},
    {"hevc_720x576_stereo_then_1920x1080_5_1", {hevc(720, 576, 2), hevc(1920, 1080, 6)}, 188, 0, 0},
    // Single parts: nothing to cut at.
    {"mpeg2_1080p_stereo_single_part", {mpeg2(1440, 1080, false, 2)}, 188, 0, 0},
    {"h264_720p_only", {h264(160, 720, false, 2)}, 188, 0, 0},
    {"h264_1080i_mono_single_part_units192", {h264(320, 1080, true, 1)}, 192, 0, 0},
};

// ---- What the analysis must find, derived from ffprobe and the bytes.

struct VideoEvent {
  uint64_t pos;
  uint16_t pid;
  int width, height;
};
struct AudioEvent {
  uint64_t pos;
  uint16_t pid;
  int channels;
};

struct Expected {
  std::vector<VideoEvent> videos;
  std::vector<AudioEvent> audios;
  uint64_t startpos = 0;
  std::optional<uint64_t> pmtpos;  // none when no PMT mark lies before the start
  std::vector<std::string> segments;
  std::string start_size;  // "WxH" of the video record at startpos
  std::map<uint16_t, std::pair<uint8_t, std::string>> streams;  // PID: stream type, description or "*"
  std::optional<uint64_t> not47;  // where the scan meets the stray tail
};

std::string short_channels(int channels) {
  const std::map<int, std::string> labels = {{1, "1"}, {2, "2"}, {6, "5.1"}};
  return labels.at(channels);
}
std::string channel_label(int channels) {
  const std::map<int, std::string> labels = {{1, "mono(C)"}, {2, "stereo(L,R)"}, {6, "5.1ch(C,L,R,BL,BR,LFE)"}};
  return labels.at(channels);
}
std::string avc_profile_level(const ProbedStream& s) {
  std::string profile = s.profile;
  if (profile == "Constrained Baseline") profile = "Baseline";
  const std::string level = s.level % 10 == 0 ? std::to_string(s.level / 10)
                                              : std::to_string(s.level / 10) + "." + std::to_string(s.level % 10);
  return profile + "@" + level;
}

// ffprobe's "30000/1001" as the description writes it, "29.970".
std::string frames_per_second(const ProbedStream& s) {
  const size_t slash = s.r_frame_rate.find('/');
  if (slash == std::string::npos) return s.r_frame_rate;
  const double rate = std::stod(s.r_frame_rate.substr(0, slash)) / std::stod(s.r_frame_rate.substr(slash + 1));
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", rate);
  return text;
}

uint8_t stream_type(const ProbedStream& s) {
  if (s.codec_name == "mpeg2video") return 0x02;
  if (s.codec_name == "h264") return 0x1B;
  if (s.codec_name == "hevc") return 0x24;
  return 0x0F;
}

struct Layout {
  uint32_t packetsize, head;
  // A 188-byte offset in the joined parts as a file offset of the recording.
  uint64_t file_offset(uint64_t pos188) const { return head + pos188 / 188 * packetsize; }
};

// The service the analysis follows, read from the first part's 188-byte
// packets: the first programme of the PAT (ffmpeg's programmes all have
// video), its PMT PID and the streams of its first PMT section, in order.
struct FirstService {
  uint16_t pmt_pid = 0x2000;
  std::vector<std::pair<uint16_t, uint8_t>> streams;  // (elementary_PID, stream_type)
  // The main audio: its first AAC stream (stream_type 0x0F).
  uint16_t main_audio_pid() const {
    for (const auto& [pid, type] : streams) {
      if (type == 0x0F) return pid;
    }
    return 0x2000;
  }
  bool lists(uint16_t pid) const {
    return std::any_of(streams.begin(), streams.end(), [pid](const auto& s) { return s.first == pid; });
  }
};

FirstService first_service(const Bytes& part) {
  FirstService service;
  auto pid_of = [](const uint8_t* p) { return static_cast<uint16_t>(((p[1] & 0x1Fu) << 8) | p[2]); };
  for (size_t at = 0; at + 188 <= part.size(); at += 188) {
    const uint8_t* p = part.data() + at;
    if (p[0] != 0x47 || !(p[1] & 0x40) || p[4] != 0) continue;
    if (service.pmt_pid == 0x2000 && pid_of(p) == 0 && p[5] == 0x00) {
      for (size_t e = 13; e + 4 <= 188; e += 4) {
        if (((p[e] << 8) | p[e + 1]) != 0) {  // program_number 0 names the network
          service.pmt_pid = pid_of(p + e + 1);
          break;
        }
      }
      continue;
    }
    if (pid_of(p) != service.pmt_pid || p[5] != 0x02) continue;
    const size_t section_length = ((p[6] & 0x0Fu) << 8) | p[7];
    const size_t program_info_length = ((p[15] & 0x0Fu) << 8) | p[16];
    const size_t loop_end = std::min<size_t>(8 + section_length - 4, 188);  // before CRC_32
    for (size_t e = 17 + program_info_length; e + 5 <= loop_end;) {
      service.streams.emplace_back(static_cast<uint16_t>(((p[e + 1] & 0x1Fu) << 8) | p[e + 2]), p[e]);
      e += 5 + (((p[e + 3] & 0x0Fu) << 8) | p[e + 4]);
    }
    break;
  }
  return service;
}

Expected derive(const Recording& r, const std::vector<ProbedPart>& parts, const Bytes& file) {
  const Layout layout{r.packetsize, r.head};
  Expected e;
  // Each stream's events in file order.
  struct AudioPes {
    uint64_t pos;
    uint16_t pid;
    int rate, channels;
  };
  std::vector<AudioPes> audio_pes;
  uint64_t offset = 0;
  const FirstService service = first_service(parts.front().bytes);
  for (const ProbedPart& part : parts) {
    for (const ProbedStream& s : part.streams) {
      if (!service.lists(s.pid)) continue;  // another service's
      if (!e.streams.count(s.pid)) e.streams[s.pid] = {stream_type(s), "*"};
      for (uint64_t pos : s.starts) {
        const uint64_t at = layout.file_offset(offset + pos);
        if (s.codec_type == "video") e.videos.push_back({at, s.pid, s.width, s.height});
        if (s.codec_type == "audio") audio_pes.push_back({at, s.pid, s.sample_rate, s.channels});
      }
      // The description comes from the stream's first header, at any size.
      std::string& description = e.streams[s.pid].second;
      if (description == "*" && s.codec_name == "mpeg2video" && !s.starts.empty()) {
        description = "MPEG2 " + std::to_string(s.width) + "x" + std::to_string(s.height) + " ";
      }
      if (description == "*" && s.codec_name == "hevc" && !s.starts.empty()) {
        // ffprobe's level is general_level_idc, 30 times the level.
        const std::string level = s.level % 30 == 0 ? std::to_string(s.level / 30)
                                                    : std::to_string(s.level / 30) + "." + std::to_string(s.level % 30 / 3);
        description = "HEVC_H.265 " + std::to_string(s.width) + "x" + std::to_string(s.height) + " " + s.profile + "@" +
                      level + " 4:2:0 8bit";
      }
      if (description == "*" && s.codec_name == "h264" && !s.starts.empty()) {
        description = "AVC_H.264 " + std::to_string(s.width) + "x" + std::to_string(s.height) + " " +
                      s.sample_aspect_ratio + " " + avc_profile_level(s) + " " + frames_per_second(s) + "fps ";
      }
    }
    offset += part.bytes.size();
  }
  std::sort(e.videos.begin(), e.videos.end(), [](const VideoEvent& a, const VideoEvent& b) { return a.pos < b.pos; });
  std::sort(audio_pes.begin(), audio_pes.end(), [](const AudioPes& a, const AudioPes& b) { return a.pos < b.pos; });

  // Audio records: the first header on a PID fixes its sampling rate; only
  // 48 kHz and above count, and a record marks each change of layout of the
  // main audio. Other audio streams are described only.
  const uint16_t main_pid = service.main_audio_pid();
  std::map<uint16_t, int> pattern_rate;
  int64_t last_key = -1;
  for (const AudioPes& a : audio_pes) {
    if (!pattern_rate.count(a.pid)) pattern_rate[a.pid] = a.rate;
    if (pattern_rate[a.pid] != a.rate || a.rate < 48000) continue;
    std::string& description = e.streams[a.pid].second;
    if (description == "*") {
      description = "[MPEG4-AAC AAC_LC] " + std::to_string(a.rate) + "Hz " + channel_label(a.channels) + " ";
    }
    const int64_t key = int64_t{a.pid} * 16 + a.channels;
    if (a.pid == main_pid && key != last_key) {
      e.audios.push_back({a.pos, a.pid, a.channels});
      last_key = key;
    }
  }

  // The start: the first video record after the last layout switch, else at
  // the first change of height.
  uint64_t switchpos = 0;
  for (size_t i = e.audios.size(); i-- > 1;) {
    if (e.audios[i].channels != e.audios[i - 1].channels) {
      switchpos = e.audios[i].pos;
      break;
    }
  }
  const VideoEvent* start = nullptr;
  if (switchpos > 0) {
    for (const VideoEvent& v : e.videos) {
      if (v.pos > switchpos) {
        start = &v;
        break;
      }
    }
  } else {
    for (size_t i = 0; i + 1 < e.videos.size(); ++i) {
      if (e.videos[i].height != e.videos[i + 1].height) {
        start = &e.videos[i + 1];
        break;
      }
    }
  }
  if (start) {
    e.startpos = start->pos;
    e.start_size = std::to_string(start->width) + "x" + std::to_string(start->height);
  }

  // Segments: each video record after the first audio record, with the layout
  // in force, grouped into runs.
  std::string current;
  for (const VideoEvent& v : e.videos) {
    const AudioEvent* in_force = nullptr;
    for (const AudioEvent& a : e.audios) {
      if (a.pos < v.pos) in_force = &a;
    }
    if (!in_force) continue;
    const std::string caption = std::to_string(v.width) + "x" + std::to_string(v.height) + " " +
                                short_channels(in_force->channels) + "ch";
    if (caption != current) e.segments.push_back(caption);
    current = caption;
  }

  // PMT marks straight from the bytes: a packet of the service's PMT PID
  // starting a section with table_id 2 (ffmpeg's fit in one packet); the last
  // before the start is copied ahead of the clip.
  const uint32_t prefix = r.packetsize - 188;
  for (uint64_t at = r.head; at + r.packetsize <= file.size() && e.startpos > 0 && at < e.startpos;
       at += r.packetsize) {
    const uint8_t* p = file.data() + at + prefix;
    const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1Fu) << 8) | p[2]);
    if (p[0] == 0x47 && (p[1] & 0x40) && pid == service.pmt_pid && p[4] == 0x00 && p[5] == 0x02) e.pmtpos = at;
  }

  // Stray tail bytes (zeros) past what a chunk of whole units ends at.
  if (r.tail > prefix) e.not47 = file.size() - r.tail;
  return e;
}

// ---- The recording on disk.

Bytes stray_head(uint32_t count) {
  Bytes b(count);
  for (uint32_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(0x10 + i % 0x30);  // never 0x47
  return b;
}

class Corpus : public ::testing::TestWithParam<Recording> {};

TEST_P(Corpus, AnalyseAndWriteAgreeWithFfprobeAndTheBytes) {
  const Recording& r = GetParam();
  if (!have_media_tools()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed; the corpus is made with them";

  fixtures::ScratchDir dir, out_dir, work_dir;
  std::vector<ProbedPart> parts(r.parts.size());
  Bytes joined;
  for (size_t i = 0; i < r.parts.size(); ++i) {
    const std::string part_path = dir.path() + "/part" + std::to_string(i) + ".ts";
    const std::string made = make_part(r.parts[i], part_path);
    ASSERT_EQ(made, "");
    const std::string probed = probe_part(part_path, parts[i]);
    ASSERT_EQ(probed, "");
    ASSERT_EQ(parts[i].bytes.size() % 188, 0u);
    fixtures::append(joined, parts[i].bytes);
    std::filesystem::remove(part_path);
  }
  Bytes file = stray_head(r.head);
  fixtures::append(file, r.packetsize == 192 ? fixtures::to_m2ts(joined) : joined);
  fixtures::append(file, Bytes(r.tail, 0x00));
  const std::string path = dir.write("rec.ts", file);
  const Expected e = derive(r, parts, file);

  // ---- analyse
  const TimedResult analysed = run_timed(KORVANE_CLI, {"analyse", "--json", path}, work_dir.path(), kRunLimit);
  ASSERT_FALSE(analysed.timed_out);
  std::string boxes;
  if (e.not47) boxes += "not 47 = " + std::to_string(*e.not47) + "\n";
  if (e.videos.empty()) {
    EXPECT_EQ(analysed.run.status, 3);
    EXPECT_EQ(analysed.run.err,
              boxes + "korvane-cli: no MPEG-2, H.264 or HEVC video header in " + path + "\n");
  } else {
    EXPECT_EQ(analysed.run.status, 0);
    boxes += "解析が終わりました";
    if (e.audios.size() == 1) boxes += " 注意! 音声の切り替わりを検出できませんでした";
    EXPECT_EQ(analysed.run.err, boxes + "\n");
  }
  const nlohmann::json j = nlohmann::json::parse(analysed.run.out);
  EXPECT_EQ(j["layout"]["packetsize"], r.packetsize);
  EXPECT_EQ(j["layout"]["headerdummy"], r.head);
  EXPECT_EQ(j["layout"]["taildummy"], r.tail % r.packetsize);

  ASSERT_EQ(j["streams"].size(), e.streams.size());
  for (const auto& row : j["streams"]) {
    const uint16_t pid = row["pid"].get<uint16_t>();
    ASSERT_TRUE(e.streams.count(pid)) << "PID " << pid;
    const auto& [type, description] = e.streams.at(pid);
    EXPECT_EQ(row["stream_type"], type) << "PID " << pid;
    const std::string shown = row["description"];
    if (description == "*") {
      EXPECT_EQ(shown, "*") << "PID " << pid;
    } else {
      EXPECT_EQ(shown.rfind(description, 0), 0u) << "PID " << pid << ": " << shown << " / expected " << description;
    }
  }

  ASSERT_EQ(j["video"].size(), e.videos.size());
  for (size_t i = 0; i < e.videos.size(); ++i) {
    EXPECT_EQ(j["video"][i]["pos"], e.videos[i].pos) << "video " << i;
    EXPECT_EQ(j["video"][i]["pid"], e.videos[i].pid) << "video " << i;
    EXPECT_EQ(j["video"][i]["horizontal"], e.videos[i].width) << "video " << i;
    EXPECT_EQ(j["video"][i]["vertical"], e.videos[i].height) << "video " << i;
  }
  if (e.videos.empty()) return;  // no lists follow a run without video
  ASSERT_EQ(j["audio"].size(), e.audios.size());
  for (size_t i = 0; i < e.audios.size(); ++i) {
    EXPECT_EQ(j["audio"][i]["pos"], e.audios[i].pos) << "audio " << i;
    EXPECT_EQ(j["audio"][i]["pid"], e.audios[i].pid) << "audio " << i;
    EXPECT_EQ(j["audio"][i]["channel"], e.audios[i].channels) << "audio " << i;
  }
  EXPECT_EQ(j["startpos"], e.startpos);
  EXPECT_EQ(j["pmtpos"], e.pmtpos ? nlohmann::json(*e.pmtpos) : nlohmann::json(nullptr));
  EXPECT_EQ(j["segments"], nlohmann::json(e.segments));

  // ---- write
  const TimedResult wrote =
      run_timed(KORVANE_CLI, {"write", "--out", out_dir.path(), path}, work_dir.path(), kRunLimit);
  ASSERT_FALSE(wrote.timed_out);
  std::vector<std::string> outputs;
  for (const auto& entry : std::filesystem::directory_iterator(out_dir.path())) {
    outputs.push_back(entry.path().filename().string());
  }
  EXPECT_TRUE(std::filesystem::is_empty(work_dir.path()));
  if (e.startpos == 0) {
    EXPECT_EQ(wrote.run.status, 4);  // nothing to cut
    EXPECT_NE(wrote.run.err.find("korvane-cli: nothing to cut in " + path + ": the programme starts at the beginning\n"),
              std::string::npos)
        << wrote.run.err;
    EXPECT_TRUE(outputs.empty());
    return;
  }
  EXPECT_EQ(wrote.run.status, 0) << wrote.run.err;
  const std::string label = e.segments.empty() ? e.start_size : e.segments.back();
  const std::string clip = out_dir.path() + "/rec(" + label + ").ts";
  EXPECT_EQ(wrote.run.out, clip + "\n");
  ASSERT_EQ(outputs, std::vector<std::string>{"rec(" + label + ").ts"});
  const Bytes written = fixtures::read_file(clip);
  ASSERT_EQ(written.size(), file.size() - e.startpos);
  EXPECT_TRUE(std::equal(written.begin(), written.end(), file.begin() + static_cast<std::ptrdiff_t>(e.startpos)))
      << "the clip is not the recording from byte " << e.startpos;
}

INSTANTIATE_TEST_SUITE_P(Recordings, Corpus, ::testing::ValuesIn(kCorpus),
                         [](const ::testing::TestParamInfo<Recording>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::e2e
