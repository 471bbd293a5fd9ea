// korvane-cli on a recording built here whose PAT changes part way through,
// as a multiplexer's does when it moves a service's PMT to another PID.
// What the tests expect comes from the recipe: where each table was put.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/scan_fixtures.h"
#include "cli_runner.h"

namespace korvane::cli_testing {
namespace {

using namespace korvane::testing;
using nlohmann::json;

// A PAT that changes mid-recording and gives the service another PMT PID:
// the PMT marks and the tables ahead of a --with-pat-pmt clip follow it to
// the new PID, while the old PID's stale PMT (still sent) is no longer the
// service's. A PAT section that is no table (its CRC_32 fails) or not yet in
// force (current_next_indicator 0) moves nothing.
TEST(ChangingPat, PmtMarksAndClipTablesFollowTheServicesNewPmtPid) {
  constexpr uint16_t kNewPmtPid = 0x0300;
  const auto with_crc = [](Bytes section) {
    const uint32_t crc = fixtures::crc32_mpeg(section.data(), section.size() - 4);
    for (int i = 0; i < 4; ++i) section[section.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));  // CRC_32
    return section;
  };
  const Bytes moved = fixtures::pat_section(1, {{1, kNewPmtPid}});
  Bytes bad_crc = moved;
  bad_crc.back() ^= 0x01;  // CRC_32
  Bytes not_yet = moved;
  not_yet[5] &= 0xFE;  // current_next_indicator
  struct Case {
    const char* name;
    Bytes pat;          // the PAT section at packet 300
    uint32_t pat_head;  // packet of the PAT ahead of the clip
    uint32_t pmt_head;  // packet of the PMT ahead of the clip: pmtpos
  };
  const std::vector<Case> cases = {
      {"moved", moved, 300, 310},
      {"bad CRC_32", bad_crc, 0, 320},
      {"not yet in force", with_crc(not_yet), 0, 320},
      {"same PID", fixtures::pat_section(1, {{1, kPmtPid}}), 300, 320},
  };
  const std::vector<fixtures::PmtStream> streams = {{kMpeg2, kVideoPid, {}}, {kAac, kAudioPid, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::PacketPlan plan;
    plan.at(0, pat_packet()).at(1, standard_pmt());
    plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
    plan.at(300, fixtures::psi_packet(0, c.pat, 0, 1));
    plan.at(310, pmt_packet(streams, kNewPmtPid));
    plan.at(320, fixtures::psi_packet(kPmtPid, fixtures::pmt_section(1, kVideoPid, streams), 0, 1));
    plan.at(550, aac_packet(kAudioPid, 6)).at(600, mpeg2_packet(kVideoPid, 1440, 1080));
    plan.at(650, mpeg2_packet(kVideoPid, 1440, 1080));
    const Bytes rec = plan.build(700);
    fixtures::ScratchDir dir;
    const std::string input = dir.write("rec.ts", rec);

    const CliResult analysed = run_cli({"analyse", "--json", input});
    ASSERT_EQ(analysed.status, 0) << analysed.err;
    const json j = json::parse(analysed.out);
    EXPECT_EQ(j["startpos"], 600 * 188);
    EXPECT_EQ(j["pmtpos"], c.pmt_head * 188);

    const std::string clip_path = dir.path() + "/clip.ts";
    const CliResult wrote = run_cli({"write", "--with-pat-pmt", "-o", clip_path, input});
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    Bytes expected;
    for (const uint32_t packet : {c.pat_head, c.pmt_head}) {
      expected.insert(expected.end(), rec.begin() + packet * 188, rec.begin() + (packet + 1) * 188);
    }
    expected.insert(expected.end(), rec.begin() + 600 * 188, rec.end());
    EXPECT_TRUE(fixtures::read_file(clip_path) == expected)
        << "the PAT and the PMT in force, then the recording from the cut";
  }
}

}  // namespace
}  // namespace korvane::cli_testing
