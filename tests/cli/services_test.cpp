// korvane-cli on ffmpeg recordings whose tables this test rewrites: a
// tuner's PAT of four services (the HD service third, a one-segment service
// whose PMT comes first), and tables carried as real multiplexers carry them
// (behind an adaptation field, after a pointer_field, a PMT across two
// packets, a PMT whose CRC_32 fails). What the tests expect comes from
// ffprobe, the edits' own record of where each table went, and the bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "fixtures/section_writer.h"
#include "fixtures/si_recording.h"
#include "fixtures/ts_builder.h"

namespace korvane::cli_testing {
namespace {

using fixtures::Bytes;
using nlohmann::json;

uint16_t pid_of(const uint8_t* p) { return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }

Bytes encode(const std::vector<std::string>& args) {
  fixtures::ScratchDir dir;
  const std::string out = dir.path() + "/enc.ts";
  std::vector<std::string> all = {"-nostdin", "-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), {"-c:v", "mpeg2video", "-g", "12", "-c:a", "aac", "-ac", "2", "-f", "mpegts", out});
  return run_program("ffmpeg", all).status == 0 ? fixtures::read_file(out) : Bytes();
}

// Each programme's PMT PID and its streams' (PID, codec_type), from ffprobe.
struct ProbedProgramme {
  uint16_t program_number = 0;
  uint16_t pmt_pid = 0;
  uint16_t video_pid = 0;
  uint16_t audio_pid = 0;
};

std::vector<ProbedProgramme> probe_programmes(const std::string& path) {
  const CliResult run = run_program("ffprobe", {"-v", "error", "-show_programs", "-of", "json", path});
  std::vector<ProbedProgramme> out;
  if (run.status != 0) return out;
  const json probed = json::parse(run.out);
  for (const json& p : probed["programs"]) {
    ProbedProgramme programme;
    programme.program_number = p["program_num"].get<uint16_t>();
    programme.pmt_pid = p["pmt_pid"].get<uint16_t>();
    for (const json& s : p["streams"]) {
      const uint16_t pid = static_cast<uint16_t>(std::stoi(s["id"].get<std::string>(), nullptr, 16));
      (s["codec_type"] == "video" ? programme.video_pid : programme.audio_pid) = pid;
    }
    out.push_back(programme);
  }
  return out;
}

// The recording with its tables replaced: at each of its PAT packets the
// packets `tables` makes go in instead (their continuity counters running
// on per PID), and every packet of `dropped` PIDs is left out. `placed`
// hears the file offset of each packet put in, with its PID.
class Retabled {
 public:
  using Tables = std::function<std::vector<Bytes>(std::map<uint16_t, uint8_t>& counters)>;

  Retabled(const Bytes& source, const std::set<uint16_t>& dropped, const Tables& tables) {
    std::map<uint16_t, uint8_t> counters;
    for (size_t at = 0; at + 188 <= source.size(); at += 188) {
      const uint8_t* p = source.data() + at;
      const uint16_t pid = pid_of(p);
      if (dropped.count(pid)) continue;
      if (pid != 0x0000) {
        bytes.insert(bytes.end(), p, p + 188);
        continue;
      }
      for (const Bytes& packet : tables(counters)) {
        placed.push_back({bytes.size(), pid_of(packet.data())});
        fixtures::append(bytes, packet);
      }
    }
  }

  // Offsets of the packets put in on `pid`, in file order.
  std::vector<uint64_t> offsets(uint16_t pid) const {
    std::vector<uint64_t> out;
    for (const auto& [at, p] : placed) {
      if (p == pid) out.push_back(at);
    }
    return out;
  }

  Bytes bytes;
  std::vector<std::pair<uint64_t, uint16_t>> placed;
};

// `section` in as many packets of `pid` as it takes, its counter running on.
std::vector<Bytes> packets_of(uint16_t pid, const Bytes& section, std::map<uint16_t, uint8_t>& counters) {
  return fixtures::section_packets(pid, {section}, counters[pid]);
}

void add(std::vector<Bytes>& to, std::vector<Bytes> more) { to.insert(to.end(), more.begin(), more.end()); }

bool have_tools() { return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0; }

// ---- Four services -----------------------------------------------------------

// ffmpeg's two programmes become the HD service (program_number 1, its PMT
// on its own PID) and a one-segment service (program_number 2, PMT moved to
// 0x1FC8; its picture has 480 lines, so that either gives video records;
// the old merge of every PMT followed it, its PMT being first); two services of the tuner's own join them: one of data alone and
// one whose video has no packets. The PAT lists them with the HD service
// third; the one-segment service's PMT goes first.
constexpr uint16_t kOneSegmentPmt = 0x1FC8;
constexpr uint16_t kDataService = 0x0400, kDataPmt = 0x1F00;
constexpr uint16_t kEmptyService = 0x0401, kEmptyPmt = 0x1F01;

class FourServices : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_tools()) GTEST_SKIP() << "ffmpeg and ffprobe are needed to make the recording";
    // Encoded once for the suite.
    static const Bytes source = encode({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=25", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=48000", "-f", "lavfi", "-i",
                                 "testsrc2=size=640x480:rate=25", "-f", "lavfi", "-i",
                                 "sine=frequency=880:sample_rate=48000", "-map", "0:v", "-map", "1:a", "-map", "2:v",
                                 "-map", "3:a", "-t", "3", "-program", "program_num=1:st=0:st=1", "-program",
                                 "program_num=2:st=2:st=3"});
    ASSERT_FALSE(source.empty()) << "ffmpeg failed";
    const std::vector<ProbedProgramme> probed = probe_programmes(dir_.write("source.ts", source));
    ASSERT_EQ(probed.size(), 2u);
    hd_ = probed[0];
    one_segment_ = probed[1];
    ASSERT_EQ(hd_.program_number, fixtures::kSiService);
    ASSERT_EQ(hd_.video_pid, fixtures::kSiVideoPid);
    ASSERT_EQ(one_segment_.program_number, fixtures::kSiService + 1);

    // The programme runs from 1 s to 2 s; the EIT of service 2 rides along.
    fixtures::SiPlan plan;
    plan.programme_start = 1;
    plan.programme_length = 1;
    plan.present_from = 1;
    const fixtures::SiRecording si = fixtures::insert_si(source, plan);
    pcr_pid_ = si.pcr_pid;
    const ProbedProgramme hd = hd_, one = one_segment_;
    recording_ = Retabled(si.file, {hd.pmt_pid, one.pmt_pid}, [hd, one](std::map<uint16_t, uint8_t>& cc) {
      std::vector<Bytes> out;
      add(out, packets_of(0x0000,
                          fixtures::pat_section(1, {{kDataService, kDataPmt}, {kEmptyService, kEmptyPmt},
                                                    {hd.program_number, hd.pmt_pid}, {one.program_number, kOneSegmentPmt}}),
                          cc));
      add(out, packets_of(kOneSegmentPmt,
                          fixtures::pmt_section(one.program_number, one.video_pid,
                                                {{0x02, one.video_pid, {}}, {0x0F, one.audio_pid, {}}}),
                          cc));
      add(out, packets_of(kDataPmt, fixtures::pmt_section(kDataService, 0x1FFF, {{0x0D, 0x0140, {}}}), cc));
      add(out, packets_of(kEmptyPmt, fixtures::pmt_section(kEmptyService, 0x0150, {{0x02, 0x0150, {}}, {0x0F, 0x0151, {}}}), cc));
      add(out, packets_of(hd.pmt_pid,
                          fixtures::pmt_section(hd.program_number, hd.video_pid,
                                                {{0x02, hd.video_pid, {}}, {0x0F, hd.audio_pid, {}}}),
                          cc));
      return out;
    });
    path_ = dir_.write("tuner.ts", recording_.bytes);
  }

  json analyse(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"analyse", "--json"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path_);
    const CliResult run = run_cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
  }

  fixtures::ScratchDir dir_;
  ProbedProgramme hd_, one_segment_;
  uint16_t pcr_pid_ = 0;
  Retabled recording_{{}, {}, {}};
  std::string path_;
};

TEST_F(FourServices, TheHdServiceByDefaultAnotherWhenAsked) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    uint16_t service;
    ProbedProgramme streams;
  };
  const std::vector<Case> cases = {
      {"default", {}, hd_.program_number, hd_},
      {"--service 2", {"--service", std::to_string(one_segment_.program_number)}, one_segment_.program_number,
       one_segment_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json j = analyse(c.options);
    EXPECT_EQ(j["service"], c.service);
    const json services = json::array(
        {{{"program_number", kDataService}, {"pmt_pid", kDataPmt}, {"has_video", false}, {"chosen", false}},
         {{"program_number", kEmptyService}, {"pmt_pid", kEmptyPmt}, {"has_video", false}, {"chosen", false}},
         {{"program_number", hd_.program_number}, {"pmt_pid", hd_.pmt_pid}, {"has_video", true},
          {"chosen", c.service == hd_.program_number}},
         {{"program_number", one_segment_.program_number}, {"pmt_pid", kOneSegmentPmt}, {"has_video", true},
          {"chosen", c.service == one_segment_.program_number}}});
    EXPECT_EQ(j["services"], services);
    ASSERT_EQ(j["streams"].size(), 2u) << j["streams"].dump();
    EXPECT_EQ(j["streams"][0]["pid"], c.streams.video_pid);
    EXPECT_EQ(j["streams"][1]["pid"], c.streams.audio_pid);
    ASSERT_FALSE(j["video"].empty());
    for (const json& v : j["video"]) EXPECT_EQ(v["pid"], c.streams.video_pid);
    // The main audio is the service's own.
    ASSERT_FALSE(j["audio"].empty());
    for (const json& a : j["audio"]) EXPECT_EQ(a["pid"], c.streams.audio_pid);
  }
}

TEST_F(FourServices, ItsEitGivesTheScheduleAndItsPmtTheMarkAndTheClipsHead) {
  const fixtures::SchedulePositions want = fixtures::expected_positions(recording_.bytes, 188, pcr_pid_, 0x02, 1, 1);
  ASSERT_NE(want.startpos, 0u);
  const json j = analyse({"--cut", "schedule"});
  ASSERT_TRUE(j["schedule"].is_object()) << j.dump();
  EXPECT_EQ(j["schedule"]["service_id"], hd_.program_number);
  EXPECT_EQ(j["schedule"]["name"], "Le Programme");
  EXPECT_EQ(j["startpos"], want.startpos);
  // The HD service's PMT packet last before the start, not the one-segment's.
  std::optional<uint64_t> pmtpos;
  for (uint64_t at : recording_.offsets(hd_.pmt_pid)) {
    if (at < want.startpos) pmtpos = at;
  }
  ASSERT_TRUE(pmtpos);
  EXPECT_EQ(j["pmtpos"], *pmtpos);

  // The clip opens with the PAT and that PMT, each one packet, then the programme.
  std::optional<uint64_t> patpos;
  for (uint64_t at : recording_.offsets(0x0000)) {
    if (at < want.startpos) patpos = at;
  }
  ASSERT_TRUE(patpos && want.endpos);
  const std::string clip = dir_.path() + "/clip.ts";
  const CliResult wrote = run_cli({"write", "--cut", "schedule", "--with-pat-pmt", "-o", clip, path_});
  ASSERT_EQ(wrote.status, 0) << wrote.err;
  const Bytes& r = recording_.bytes;
  Bytes expected(r.begin() + static_cast<long>(*patpos), r.begin() + static_cast<long>(*patpos + 188));
  expected.insert(expected.end(), r.begin() + static_cast<long>(*pmtpos), r.begin() + static_cast<long>(*pmtpos + 188));
  expected.insert(expected.end(), r.begin() + static_cast<long>(want.startpos), r.begin() + static_cast<long>(*want.endpos));
  EXPECT_TRUE(fixtures::read_file(clip) == expected) << "the PAT, the HD service's PMT, the programme";

}

TEST_F(FourServices, AServiceThePatLacksIsRefused) {
  const CliResult run = run_cli({"analyse", "--json", "--service", "999", path_});
  EXPECT_EQ(run.status, 1);
  const json j = json::parse(run.out);
  EXPECT_EQ(j["error"], "no-service");
  EXPECT_EQ(j["service"], nullptr);
  EXPECT_EQ(j["services"].size(), 4u);
}

// ---- Tables as real multiplexers carry them ------------------------------------

// A packet of `pid` that starts a section behind an adaptation field (no
// flags, one stuffing byte) and a pointer_field of 1 (one byte of no
// section), with as much of `section` as fits; the rest follows in plain
// packets.
std::vector<Bytes> carried(uint16_t pid, const Bytes& section, std::map<uint16_t, uint8_t>& counters) {
  std::vector<Bytes> out;
  fixtures::PacketSpec first{pid, true, 3, counters[pid]};
  first.adaptation = {0x00, 0xFF};  // adaptation flags, one stuffing byte
  Bytes payload = {0x01, 0xFF};     // pointer_field 1, then a byte of no section
  const size_t room = 188 - 4 - 1 - first.adaptation.size() - payload.size();
  const size_t head = std::min(room, section.size());
  payload.insert(payload.end(), section.begin(), section.begin() + static_cast<long>(head));
  out.push_back(fixtures::make_packet(first, payload));
  counters[pid] = static_cast<uint8_t>((counters[pid] + 1) & 0x0F);
  for (size_t at = head; at < section.size(); at += 184) {
    fixtures::PacketSpec next{pid, false, 1, counters[pid]};
    out.push_back(fixtures::make_packet(next, Bytes(section.begin() + static_cast<long>(at), section.end())));
    counters[pid] = static_cast<uint8_t>((counters[pid] + 1) & 0x0F);
  }
  return out;
}

TEST(CarriedTables, APmtAcrossTwoPacketsIsListedRecordedAndCopiedWhole) {
  if (!have_tools()) GTEST_SKIP() << "ffmpeg and ffprobe are needed to make the recording";
  fixtures::ScratchDir dir;
  // A 480-line part then a 1080-line one: the cut is at the height change.
  const Bytes lead_in = encode({"-f", "lavfi", "-i", "testsrc=size=720x480:rate=25", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000", "-t", "1"});
  const Bytes programme = encode({"-f", "lavfi", "-i", "testsrc=size=352x1080:rate=25", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=48000", "-t", "1"});
  ASSERT_FALSE(lead_in.empty() || programme.empty()) << "ffmpeg failed";
  Bytes joined = lead_in;
  fixtures::append(joined, programme);
  const std::vector<ProbedProgramme> probed = probe_programmes(dir.write("joined.ts", joined));
  ASSERT_EQ(probed.size(), 1u);
  const ProbedProgramme p = probed[0];

  // The video's entry carries a 170-byte descriptor, so the AAC's entry lies
  // in the PMT's second packet; a PMT whose CRC_32 fails, listing an H.264
  // stream instead, goes ahead of each whole one.
  fixtures::PmtStream video{0x02, p.video_pid, Bytes(170, 0x00)};
  video.es_info[0] = 0x80;  // a user-private descriptor_tag
  video.es_info[1] = 168;   // descriptor_length
  const Bytes pmt = fixtures::pmt_section(p.program_number, p.video_pid, {video, {0x0F, p.audio_pid, {}}});
  Bytes damaged = fixtures::pmt_section(p.program_number, p.video_pid, {{0x1B, 0x0444, {}}});
  damaged.back() ^= 0x01;
  const Bytes pat = fixtures::pat_section(1, {{p.program_number, p.pmt_pid}});
  Retabled rec(joined, {p.pmt_pid}, [&](std::map<uint16_t, uint8_t>& cc) {
    std::vector<Bytes> out = carried(0x0000, pat, cc);
    add(out, packets_of(p.pmt_pid, damaged, cc));
    add(out, carried(p.pmt_pid, pmt, cc));
    return out;
  });
  const std::vector<uint64_t> pmt_packets = rec.offsets(p.pmt_pid);
  ASSERT_EQ(pmt_packets.size() % 3, 0u) << "a damaged PMT packet and two whole ones each time";
  const std::string input = dir.write("rec.ts", rec.bytes);

  // The cut: the first video PES start holding a 1080-line sequence header
  // (vertical_size_value, 12 bits after the horizontal size), read from the bytes.
  uint64_t startpos = 0;
  for (uint64_t at = 0; at + 188 <= rec.bytes.size() && startpos == 0; at += 188) {
    const uint8_t* q = rec.bytes.data() + at;
    if (pid_of(q) != p.video_pid || !(q[1] & 0x40)) continue;
    for (size_t k = 4; k + 7 <= 188; ++k) {
      if (q[k] == 0 && q[k + 1] == 0 && q[k + 2] == 1 && q[k + 3] == 0xB3 && (((q[k + 5] & 0x0F) << 8) | q[k + 6]) == 1080) {
        startpos = at;
      }
    }
  }
  ASSERT_NE(startpos, 0u);
  // The last whole PAT and PMT before it: a PMT's packets are the second and
  // third of its group of three.
  std::optional<uint64_t> pat_at;
  for (uint64_t at : rec.offsets(0x0000)) {
    if (at < startpos) pat_at = at;
  }
  std::optional<size_t> pmt_group;
  for (size_t g = 0; g * 3 + 2 < pmt_packets.size(); ++g) {
    if (pmt_packets[g * 3 + 2] < startpos) pmt_group = g;
  }
  ASSERT_TRUE(pat_at && pmt_group);
  const uint64_t pmt_first = pmt_packets[*pmt_group * 3 + 1], pmt_second = pmt_packets[*pmt_group * 3 + 2];

  const CliResult analysed = run_cli({"analyse", "--json", input});
  ASSERT_EQ(analysed.status, 0) << analysed.err;
  const json j = json::parse(analysed.out);
  ASSERT_EQ(j["streams"].size(), 2u) << j["streams"].dump();
  EXPECT_EQ(j["streams"][0]["pid"], p.video_pid);
  EXPECT_EQ(j["streams"][1]["pid"], p.audio_pid);
  EXPECT_EQ(j["streams"][1]["stream_type"], 0x0F);
  EXPECT_NE(j["streams"][1]["description"], "*");
  ASSERT_FALSE(j["audio"].empty());
  EXPECT_EQ(j["audio"][0]["pid"], p.audio_pid);
  EXPECT_EQ(j["audio"][0]["channel"], 2);
  EXPECT_EQ(j["startpos"], startpos);
  EXPECT_EQ(j["pmtpos"], pmt_first);

  const std::string clip_path = dir.path() + "/clip.ts";
  const CliResult wrote = run_cli({"write", "--with-pat-pmt", "--json", "-o", clip_path, input});
  ASSERT_EQ(wrote.status, 0) << wrote.err;
  Bytes expected(rec.bytes.begin() + static_cast<long>(*pat_at), rec.bytes.begin() + static_cast<long>(*pat_at + 188));
  for (uint64_t at : {pmt_first, pmt_second}) {
    expected.insert(expected.end(), rec.bytes.begin() + static_cast<long>(at), rec.bytes.begin() + static_cast<long>(at + 188));
  }
  expected.insert(expected.end(), rec.bytes.begin() + static_cast<long>(startpos), rec.bytes.end());
  EXPECT_TRUE(fixtures::read_file(clip_path) == expected) << "PAT, both PMT packets, then the recording from the cut";
}

}  // namespace
}  // namespace korvane::cli_testing
