// korvane-cli on recordings shaped like real broadcasts, made with ffmpeg when
// the tests run: a 5.1 main track beside a stereo second track, a recording
// that opens with an SDT rather than a PAT, H.264 with 4:2:2 and 4:4:4 chroma,
// and faults that must come back with the system's reason. Every expected
// value is read from ffprobe's lists or from the bytes, never from korvane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/recording.h"
#include "cli_runner.h"
#include "fixtures/ts_builder.h"

namespace korvane::cli_testing {
namespace {

using fixtures::Bytes;
using fixtures::ScratchDir;

constexpr uint16_t kPatPid = 0x0000;
constexpr uint16_t kSdtPid = 0x0011;
constexpr uint8_t kAacStreamType = 0x0F;

// ---- The bytes --------------------------------------------------------------

// Where the packets sit in a file of 188-byte packets or 192-byte units.
struct Units {
  uint32_t size = 188;
  uint32_t prefix = 0;  // bytes ahead of the sync byte in each unit
};

Units units_of(uint32_t packetsize) { return packetsize == 192 ? Units{192, 4} : Units{188, 0}; }

uint16_t pid_of(const uint8_t* p) { return static_cast<uint16_t>(((p[1] & 0x1Fu) << 8) | p[2]); }

// The section a packet starts (after its adaptation field and pointer_field),
// or null when it starts none.
const uint8_t* section_of(const uint8_t* p) {
  if (p[0] != 0x47 || (p[1] & 0x40) == 0) return nullptr;
  const uint32_t adaptation_field_control = (p[3] >> 4) & 3u;
  if ((adaptation_field_control & 1u) == 0) return nullptr;
  const uint32_t payload = 4 + ((adaptation_field_control & 2u) ? 1u + p[4] : 0u);
  if (payload >= 188) return nullptr;
  const uint32_t pointer_field = p[payload];
  if (payload + 1 + pointer_field >= 188) return nullptr;
  return p + payload + 1 + pointer_field;
}

std::optional<uint8_t> table_id_of(const uint8_t* p) {
  const uint8_t* s = section_of(p);
  return s ? std::optional<uint8_t>(s[0]) : std::nullopt;
}

// Offsets of the units whose packet is on `pid` and starts a section with `table_id`.
std::vector<uint64_t> table_units(const Bytes& bytes, Units u, uint16_t pid, uint8_t table_id) {
  std::vector<uint64_t> found;
  for (uint64_t at = 0; at + u.size <= bytes.size(); at += u.size) {
    const uint8_t* p = bytes.data() + at + u.prefix;
    if (pid_of(p) == pid && table_id_of(p) == table_id) found.push_back(at);
  }
  return found;
}

// The PMT PID the first PAT names for its first programme.
uint16_t pmt_pid_of(const Bytes& bytes, Units u) {
  const std::vector<uint64_t> pats = table_units(bytes, u, kPatPid, 0x00);
  if (pats.empty()) return 0x1FFF;
  const uint8_t* s = section_of(bytes.data() + pats.front() + u.prefix);
  const uint32_t section_length = ((s[1] & 0x0Fu) << 8) | s[2];
  for (uint32_t at = 8; at + 4 <= 3 + section_length - 4; at += 4) {
    const uint32_t program_number = (uint32_t{s[at]} << 8) | s[at + 1];
    if (program_number != 0) return pid_of(s + at + 1);  // PID in the low 13 bits of bytes 2 and 3
  }
  return 0x1FFF;
}

struct PmtEntry {
  uint8_t stream_type;
  uint16_t elementary_PID;
  bool operator==(const PmtEntry&) const = default;
};

// The streams of the first PMT, in the order it lists them.
std::vector<PmtEntry> pmt_entries(const Bytes& bytes, Units u) {
  const std::vector<uint64_t> pmts = table_units(bytes, u, pmt_pid_of(bytes, u), 0x02);
  std::vector<PmtEntry> entries;
  if (pmts.empty()) return entries;
  const uint8_t* p = bytes.data() + pmts.front() + u.prefix;
  const uint8_t* s = section_of(p);
  const uint32_t section_length = ((s[1] & 0x0Fu) << 8) | s[2];
  const uint32_t program_info_length = ((s[10] & 0x0Fu) << 8) | s[11];
  const uint32_t end = 3 + section_length - 4;  // the CRC_32 follows the loop
  EXPECT_LE(static_cast<size_t>(s - p) + end, 188u) << "the test reads PMTs that fit in one packet";
  for (uint32_t at = 12 + program_info_length; at + 5 <= end;) {
    entries.push_back({s[at], pid_of(s + at)});
    at += 5 + (((s[at + 3] & 0x0Fu) << 8) | s[at + 4]);
  }
  return entries;
}

size_t packets_on(const Bytes& bytes, Units u, uint16_t pid) {
  size_t count = 0;
  for (uint64_t at = 0; at + u.size <= bytes.size(); at += u.size) count += pid_of(bytes.data() + at + u.prefix) == pid;
  return count;
}

// The same bytes with every packet on `pid` made a null packet.
Bytes with_null_packets_for(const Bytes& bytes, Units u, uint16_t pid) {
  Bytes out = bytes;
  const Bytes null = fixtures::null_packet();
  for (uint64_t at = 0; at + u.size <= out.size(); at += u.size) {
    if (pid_of(out.data() + at + u.prefix) == pid) std::copy(null.begin(), null.end(), out.begin() + at + u.prefix);
  }
  return out;
}

Bytes slice(const Bytes& bytes, uint64_t from, uint64_t length) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
}

// ---- ffmpeg and ffprobe -----------------------------------------------------

struct Encoding {
  std::string size = "1440x1080";
  std::vector<std::string> video = {"-c:v", "mpeg2video", "-b:v", "2M"};
  std::vector<int> channels;       // one AAC track for each, in PID order
  std::vector<std::string> extra;  // more output options
};

void encode(const std::string& path, const Encoding& e) {
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-y", "-f", "lavfi",
                                   "-i", "testsrc=size=" + e.size + ":rate=30000/1001"};
  for (size_t i = 0; i < e.channels.size(); ++i) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(440 * (i + 1)) + ":sample_rate=48000"});
  }
  args.insert(args.end(), {"-t", "1", "-map", "0:v"});
  for (size_t i = 0; i < e.channels.size(); ++i) args.insert(args.end(), {"-map", std::to_string(i + 1) + ":a"});
  args.insert(args.end(), e.video.begin(), e.video.end());
  args.insert(args.end(), {"-c:a", "aac"});
  for (size_t i = 0; i < e.channels.size(); ++i) {
    const std::string n = std::to_string(i);
    args.insert(args.end(), {"-ac:a:" + n, std::to_string(e.channels[i]), "-b:a:" + n,
                             e.channels[i] == 6 ? "384k" : "128k"});
  }
  args.insert(args.end(), e.extra.begin(), e.extra.end());
  args.insert(args.end(), {"-f", "mpegts", path});
  const CliResult made = run_program("ffmpeg", args);
  ASSERT_EQ(made.status, 0) << "ffmpeg failed (it is one of the project's dependencies): " << made.err;
}

struct ProbedStream {
  int index = -1;
  uint16_t pid = 0;
  std::string codec_type;
  int width = 0, height = 0, channels = 0;
};

struct Probe {
  std::vector<ProbedStream> streams;  // in the order of the PMT
  std::vector<std::pair<uint64_t, int>> packets;  // (pos, stream index)
  std::vector<uint64_t> keyframes;                // positions of the video key frames

  const ProbedStream& video() const {
    for (const ProbedStream& s : streams) {
      if (s.codec_type == "video") return s;
    }
    throw std::runtime_error("ffprobe lists no video stream");
  }
  std::vector<ProbedStream> audio() const {
    std::vector<ProbedStream> found;
    for (const ProbedStream& s : streams) {
      if (s.codec_type == "audio") found.push_back(s);
    }
    return found;
  }
  uint64_t first_packet(int index) const {
    std::optional<uint64_t> first;
    for (const auto& [pos, i] : packets) {
      if (i == index && (!first || pos < *first)) first = pos;
    }
    if (!first) throw std::runtime_error("ffprobe lists no packet of stream " + std::to_string(index));
    return *first;
  }
};

void probe(const std::string& path, Probe& out) {
  const CliResult streams = run_program(
      "ffprobe", {"-v", "error", "-show_entries", "stream=index,id,codec_type,width,height,channels", "-of", "json", path});
  ASSERT_EQ(streams.status, 0) << streams.err;
  const nlohmann::json stream_list = nlohmann::json::parse(streams.out);
  for (const auto& s : stream_list["streams"]) {
    ProbedStream p;
    p.index = s["index"].get<int>();
    p.pid = static_cast<uint16_t>(std::stoul(s["id"].get<std::string>(), nullptr, 16));
    p.codec_type = s["codec_type"].get<std::string>();
    p.width = s.value("width", 0);
    p.height = s.value("height", 0);
    p.channels = s.value("channels", 0);
    out.streams.push_back(p);
  }
  const CliResult packets =
      run_program("ffprobe", {"-v", "error", "-show_entries", "packet=pos,stream_index,flags", "-of", "json", path});
  ASSERT_EQ(packets.status, 0) << packets.err;
  int video_index = -1;
  for (const ProbedStream& s : out.streams) {
    if (s.codec_type == "video") video_index = s.index;
  }
  const nlohmann::json packet_list = nlohmann::json::parse(packets.out);
  for (const auto& p : packet_list["packets"]) {
    if (!p.contains("pos") || !p["pos"].is_string() || p["pos"] == "N/A") continue;
    const uint64_t pos = std::stoull(p["pos"].get<std::string>());
    const int index = p["stream_index"];
    out.packets.emplace_back(pos, index);
    if (index == video_index && p["flags"].get<std::string>().find('K') != std::string::npos) {
      out.keyframes.push_back(pos);
    }
  }
  std::sort(out.keyframes.begin(), out.keyframes.end());
}

std::string channel_label(int channels) {
  const std::map<int, std::string> labels = {{1, "1"}, {2, "2"}, {6, "5.1"}};
  return labels.at(channels);
}

// ---- Recordings of parts joined byte for byte -------------------------------

// What a recording of joined parts must give, each part keeping one layout
// per track; positions are 188-byte file offsets.
struct Recording {
  Bytes bytes;
  std::string path;
  uint16_t main_pid = 0;    // the first AAC stream of the PMT
  uint16_t second_pid = 0;  // the next one
  std::vector<PmtEntry> pmt;
  std::vector<uint64_t> keyframes;
  int width = 0, height = 0;
  std::vector<std::pair<uint64_t, int>> main_layouts;  // (first packet, channels) where the main track's layout starts
  std::vector<std::string> segments;
  uint64_t startpos = 0;  // the first key frame after the main layout's last change; 0 when it never changes
};

// Encodes each part (a channel count per audio track), probes it and joins
// the parts into `name` inside `dir`.
void make_recording(const ScratchDir& dir, const std::string& name, const std::vector<std::vector<int>>& parts,
                    const std::vector<std::string>& extra, Recording& r) {
  std::optional<std::vector<uint16_t>> pids;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string path = dir.path() + "/" + name + "-part" + std::to_string(i) + ".ts";
    Encoding e;
    e.channels = parts[i];
    e.extra = extra;
    ASSERT_NO_FATAL_FAILURE(encode(path, e));
    Probe p;
    ASSERT_NO_FATAL_FAILURE(probe(path, p));
    const uint64_t offset = r.bytes.size();
    fixtures::append(r.bytes, fixtures::read_file(path));

    std::vector<uint16_t> part_pids;
    for (const ProbedStream& s : p.streams) part_pids.push_back(s.pid);
    if (pids) {
      ASSERT_EQ(part_pids, *pids) << "every part must carry the same PIDs";
    }
    pids = part_pids;
    const std::vector<ProbedStream> audio = p.audio();
    ASSERT_EQ(audio.size(), parts[i].size());
    for (size_t t = 0; t < audio.size(); ++t) ASSERT_EQ(audio[t].channels, parts[i][t]) << "part " << i << " track " << t;
    r.main_pid = audio[0].pid;
    if (audio.size() > 1) r.second_pid = audio[1].pid;
    r.width = p.video().width;
    r.height = p.video().height;
    for (uint64_t k : p.keyframes) r.keyframes.push_back(offset + k);
    const int main_channels = audio[0].channels;
    if (r.main_layouts.empty() || r.main_layouts.back().second != main_channels) {
      r.main_layouts.emplace_back(offset + p.first_packet(audio[0].index), main_channels);
    }
    const std::string caption =
        std::to_string(r.width) + "x" + std::to_string(r.height) + " " + channel_label(main_channels) + "ch";
    if (r.segments.empty() || r.segments.back() != caption) r.segments.push_back(caption);
  }
  if (r.main_layouts.size() > 1) {
    for (uint64_t k : r.keyframes) {
      if (k > r.main_layouts.back().first) {
        r.startpos = k;
        break;
      }
    }
    ASSERT_NE(r.startpos, 0u) << "no key frame after the layout change";
  }
  r.pmt = pmt_entries(r.bytes, units_of(188));
  ASSERT_FALSE(r.pmt.empty());
  // The PMT's first AAC entry is the main track the probe named.
  for (const PmtEntry& e : r.pmt) {
    if (e.stream_type == kAacStreamType) {
      ASSERT_EQ(e.elementary_PID, r.main_pid);
      break;
    }
  }
  r.path = dir.write(name + ".ts", r.bytes);
}

nlohmann::json analyse_json(const std::string& path) {
  const CliResult run = run_cli({"analyse", "--json", path});
  EXPECT_EQ(run.status, 0) << run.err;
  return nlohmann::json::parse(run.out);
}

// ---- Main audio only --------------------------------------------------------

struct AudioCase {
  const char* name;
  std::vector<std::vector<int>> parts;  // channels of the main and the second track, part by part
};

void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

class RealBroadcastAudio : public ::testing::TestWithParam<AudioCase> {};

// The layout rule reads the main track alone: the second track's layout,
// steady or changing, neither makes segments nor moves the cut.
TEST_P(RealBroadcastAudio, OnlyTheMainTrackMakesRecordsSegmentsAndTheCut) {
  const AudioCase& c = GetParam();
  ScratchDir dir;
  Recording r;
  ASSERT_NO_FATAL_FAILURE(make_recording(dir, "broadcast", c.parts, {}, r));
  ASSERT_NE(r.second_pid, 0);

  const nlohmann::json j = analyse_json(r.path);
  ASSERT_FALSE(HasFailure());
  // Both tracks keep their rows, as numbers.
  ASSERT_EQ(j["streams"].size(), r.pmt.size());
  for (size_t i = 0; i < r.pmt.size(); ++i) {
    EXPECT_EQ(j["streams"][i]["pid"], r.pmt[i].elementary_PID) << "stream " << i;
    EXPECT_EQ(j["streams"][i]["stream_type"], r.pmt[i].stream_type) << "stream " << i;
  }
  ASSERT_EQ(j["audio"].size(), r.main_layouts.size()) << j["audio"].dump();
  for (size_t i = 0; i < r.main_layouts.size(); ++i) {
    EXPECT_EQ(j["audio"][i]["pos"], r.main_layouts[i].first) << "audio " << i;
    EXPECT_EQ(j["audio"][i]["pid"], r.main_pid) << "audio " << i;
    EXPECT_EQ(j["audio"][i]["channel"], r.main_layouts[i].second) << "audio " << i;
  }
  ASSERT_EQ(j["video"].size(), r.keyframes.size());
  for (size_t i = 0; i < r.keyframes.size(); ++i) {
    EXPECT_EQ(j["video"][i]["pos"], r.keyframes[i]) << "video " << i;
    EXPECT_EQ(j["video"][i]["vertical"], r.height) << "video " << i;
  }
  EXPECT_EQ(j["segments"], nlohmann::json(r.segments));
  EXPECT_EQ(j["startpos"], r.startpos);

  // The same bytes without the second track cut in the same place.
  const Bytes alone = with_null_packets_for(r.bytes, units_of(188), r.second_pid);
  ASSERT_GT(packets_on(r.bytes, units_of(188), r.second_pid), 0u);
  ASSERT_EQ(packets_on(alone, units_of(188), r.second_pid), 0u);
  ASSERT_EQ(packets_on(alone, units_of(188), r.main_pid), packets_on(r.bytes, units_of(188), r.main_pid));
  const nlohmann::json without_second = analyse_json(dir.write("main-only.ts", alone));
  EXPECT_EQ(j["startpos"], without_second["startpos"]);

  if (r.startpos == 0) {
    const CliResult write = run_cli({"write", "--json", "-o", dir.path() + "/clip.ts", r.path});
    EXPECT_EQ(write.status, 4) << write.err;
    const nlohmann::json line = nlohmann::json::parse(write.out);
    EXPECT_EQ(line["outcome"], "nothing-to-cut");
    EXPECT_EQ(line["error"], "nothing-to-cut");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/clip.ts"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, RealBroadcastAudio,
    ::testing::Values(AudioCase{"main_5_1_and_stereo_second_throughout", {{6, 2}}},
                      AudioCase{"main_stereo_throughout_second_goes_5_1", {{2, 2}, {2, 6}}},
                      AudioCase{"stereo_lead_in_then_main_5_1_and_stereo_second", {{2, 2}, {6, 2}}}),
    [](const ::testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.name); });

// ---- The PAT ahead of the clip ----------------------------------------------

class RealBroadcastPatAhead : public ::testing::TestWithParam<uint32_t> {};

// ffmpeg opens a recording with its SDT; the clip must still open with the
// last PAT and then the last PMT before the cut (ffmpeg's fit in a packet
// each), and go on with the recording from the cut.
TEST_P(RealBroadcastPatAhead, ClipOpensWithThePatAndThePmtOfARecordingThatOpensWithAnSdt) {
  const Units u = units_of(GetParam());
  ScratchDir dir;
  Recording r;
  ASSERT_NO_FATAL_FAILURE(make_recording(dir, "sdt-first", {{2, 2}, {6, 2}}, {}, r));
  const Bytes rec = u.size == 192 ? fixtures::to_m2ts(r.bytes) : r.bytes;
  const std::string input = dir.write(u.size == 192 ? "sdt-first.m2ts" : "sdt-first-188.ts", rec);
  ASSERT_EQ(pid_of(rec.data() + u.prefix), kSdtPid);
  ASSERT_EQ(table_id_of(rec.data() + u.prefix), 0x42) << "the recording must open with an SDT";

  const uint16_t pmt_pid = pmt_pid_of(rec, u);
  const std::vector<uint64_t> pats = table_units(rec, u, kPatPid, 0x00);
  ASSERT_FALSE(pats.empty());
  ASSERT_NE(pats.front(), 0u);
  const uint64_t startpos = r.startpos / 188 * u.size;
  std::optional<uint64_t> patpos;
  for (uint64_t at : pats) {
    if (at < startpos) patpos = at;
  }
  ASSERT_TRUE(patpos.has_value());
  std::optional<uint64_t> pmtpos;
  for (uint64_t at : table_units(rec, u, pmt_pid, 0x02)) {
    if (at < startpos) pmtpos = at;
  }
  ASSERT_TRUE(pmtpos.has_value());

  const std::string clip_path = dir.path() + "/clip.ts";
  const CliResult run = run_cli({"write", "--with-pat-pmt", "--json", "-o", clip_path, input});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json line = nlohmann::json::parse(run.out);
  EXPECT_EQ(line["startpos"], startpos);
  EXPECT_EQ(line["pmtpos"], *pmtpos);
  EXPECT_EQ(line["error"], nullptr);

  const Bytes clip = fixtures::read_file(clip_path);
  ASSERT_EQ(clip.size(), 2 * u.size + rec.size() - startpos);
  EXPECT_EQ(pid_of(clip.data() + u.prefix), kPatPid);
  EXPECT_EQ(table_id_of(clip.data() + u.prefix), 0x00);
  EXPECT_EQ(slice(clip, 0, u.size), slice(rec, *patpos, u.size));
  EXPECT_EQ(pid_of(clip.data() + u.size + u.prefix), pmt_pid);
  EXPECT_EQ(table_id_of(clip.data() + u.size + u.prefix), 0x02);
  EXPECT_EQ(slice(clip, u.size, u.size), slice(rec, *pmtpos, u.size));
  EXPECT_TRUE(slice(clip, 2 * u.size, clip.size() - 2 * u.size) == slice(rec, startpos, rec.size() - startpos))
      << "the clip goes on with the recording from the cut";
}

INSTANTIATE_TEST_SUITE_P(Units, RealBroadcastPatAhead, ::testing::Values(188u, 192u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return "packets_of_" + std::to_string(info.param);
                         });

// ---- H.264 chroma formats ---------------------------------------------------

struct ChromaCase {
  const char* name;
  const char* pix_fmt;
  bool interlaced;  // field coding doubles the vertical crop unit
};

void PrintTo(const ChromaCase& c, std::ostream* os) { *os << c.name; }

class RealBroadcastH264Chroma : public ::testing::TestWithParam<ChromaCase> {};

bool has_encoder(const std::string& name) {
  const CliResult list = run_program("ffmpeg", {"-hide_banner", "-encoders"});
  return list.status == 0 && list.out.find(" " + name + " ") != std::string::npos;
}

// libx264 codes 1080 lines as 1088 cropped by 8, in crop units that depend
// on the chroma format; every key frame's record must read ffprobe's size.
TEST_P(RealBroadcastH264Chroma, VideoRecordsReadTheCroppedHeight) {
  const ChromaCase& c = GetParam();
  if (!has_encoder("libx264")) GTEST_SKIP() << "this ffmpeg has no libx264 encoder, so no H.264 recording can be made";
  ScratchDir dir;
  const std::string path = dir.path() + "/h264.ts";
  Encoding e;
  e.size = "1920x1080";
  e.video = {"-c:v", "libx264", "-preset", "ultrafast", "-g", "15", "-pix_fmt", c.pix_fmt,
             "-x264-params", c.interlaced ? "interlaced=1" : "interlaced=0"};
  e.channels = {2};
  ASSERT_NO_FATAL_FAILURE(encode(path, e));
  Probe p;
  ASSERT_NO_FATAL_FAILURE(probe(path, p));
  ASSERT_EQ(p.video().width, 1920);
  ASSERT_EQ(p.video().height, 1080);
  ASSERT_FALSE(p.keyframes.empty());

  const CliResult run = run_cli({"analyse", "--json", path});
  EXPECT_EQ(run.status, 0) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["result"], "ok");
  ASSERT_EQ(j["video"].size(), p.keyframes.size()) << j["video"].dump();
  for (size_t i = 0; i < p.keyframes.size(); ++i) {
    EXPECT_EQ(j["video"][i]["pos"], p.keyframes[i]) << "video " << i;
    EXPECT_EQ(j["video"][i]["horizontal"], p.video().width) << "video " << i;
    EXPECT_EQ(j["video"][i]["vertical"], p.video().height) << "video " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RealBroadcastH264Chroma,
                         ::testing::Values(ChromaCase{"yuv422p", "yuv422p", false},
                                           ChromaCase{"yuv444p", "yuv444p", false},
                                           ChromaCase{"yuv422p_interlaced", "yuv422p", true}),
                         [](const ::testing::TestParamInfo<ChromaCase>& info) { return std::string(info.param.name); });

// ---- Faults with their reasons ----------------------------------------------

// The analysis reads this many bytes of 188-byte packets before its scan.
constexpr uint64_t kFirstChunkBytes = uint64_t{kChunkUnits} * 188;
// Where the injected read error lies: past the first chunk, inside the scan.
constexpr uint64_t kFailingByte = 20000000;

struct FaultCase {
  const char* name;
  std::vector<std::string> args;  // "{rec}" and "{out}" stand for the recording and a clip path beside it
  bool inject_read_error;
  const char* code;    // the JSON "error"
  const char* reason;  // strerror's words, in the message and on standard error
  const char* names;   // the path the message names
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class RealBroadcastFaults : public ::testing::TestWithParam<FaultCase> {
 protected:
  // A recording with a cut, padded by ffmpeg's constant mux rate to well
  // past the first chunk.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    recording_ = new Recording;
    make_recording(*dir_, "padded", {{2, 2}, {6, 2}}, {"-muxrate", "100000000"}, *recording_);
  }
  static void TearDownTestSuite() {
    delete recording_;
    delete dir_;
    recording_ = nullptr;
    dir_ = nullptr;
  }

  static inline ScratchDir* dir_ = nullptr;
  static inline Recording* recording_ = nullptr;
};

// korvane-cli under the read-failing preload, for the recording alone.
CliResult run_cli_with_read_error(const std::vector<std::string>& args, const std::string& recording) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> command = {
      std::string("LD_PRELOAD=") + KORVANE_FAIL_READS,
      "KORVANE_FAIL_READS_NAME=/" + std::filesystem::path(recording).filename().string(),
      "KORVANE_FAIL_READS_AT=" + std::to_string(kFailingByte),
      "ASAN_OPTIONS=" + std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
          "verify_asan_link_order=0",
      cli_program()};
  command.insert(command.end(), args.begin(), args.end());
  return run_program("env", command);
}

TEST_P(RealBroadcastFaults, FailWithTheSystemsReasonAndTheFaultsCode) {
  const FaultCase& c = GetParam();
  ASSERT_NE(recording_, nullptr);
  ASSERT_FALSE(recording_->path.empty()) << "the recording could not be made";
  ASSERT_NE(recording_->startpos, 0u);
  ASSERT_GT(kFailingByte, kFirstChunkBytes);
  ASSERT_GT(recording_->bytes.size(), kFailingByte + 1000000) << "the recording must reach well past the failing byte";

  ScratchDir out;
  const std::string clip = out.path() + "/clip.ts";
  auto expand = [&](const std::string& a) { return a == "{rec}" ? recording_->path : a == "{out}" ? clip : a; };
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(expand(a));

  if (c.inject_read_error) {
    // The same command without the injection gets past the scan.
    const CliResult sound = run_cli({"analyse", "--json", recording_->path});
    ASSERT_EQ(sound.status, 0) << sound.err;
  }
  const CliResult run = c.inject_read_error ? run_cli_with_read_error(args, recording_->path) : run_cli(args);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  const nlohmann::json j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["error"], c.code);
  const std::string message = j["message"];
  EXPECT_NE(message.find(c.reason), std::string::npos) << message;
  EXPECT_NE(message.find(expand(c.names)), std::string::npos) << message;
  EXPECT_EQ(j["result"], "failed");
  if (!j.contains("outcome")) {
    // The tables of the first chunk were read: the error came in the scan.
    EXPECT_EQ(j["streams"].size(), recording_->pmt.size());
  } else {
    EXPECT_EQ(j["outcome"], "failed");
    EXPECT_EQ(j["output"], nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists(clip));
  EXPECT_TRUE(std::filesystem::is_empty(out.path())) << "no stray file is left";
}

std::vector<FaultCase> fault_cases() {
  return {
      {"analyse_read_error_in_the_scan", {"analyse", "--json", "{rec}"}, true, "read", "Input/output error", "{rec}"},
      {"write_read_error_in_the_scan",
       {"write", "--json", "-o", "{out}", "{rec}"},
       true,
       "read",
       "Input/output error",
       "{rec}"},
      {"write_into_a_missing_folder",
       {"write", "--json", "-o", "/nonexistent-dir/x.ts", "{rec}"},
       false,
       "create",
       "No such file or directory",
       "/nonexistent-dir/x.ts"},
  };
}

INSTANTIATE_TEST_SUITE_P(Faults, RealBroadcastFaults, ::testing::ValuesIn(fault_cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::cli_testing
