// The reader's regions: a recording read in pieces, in any order, gives the
// facts one read of it gives, sections that straddle the place where two
// reads met included, and no byte is read twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "fixtures/pes_builder.h"
#include "fixtures/section_writer.h"
#include "fixtures/ts_builder.h"
#include "schedule/region.h"

namespace korvane {
namespace {

using fixtures::Bytes;

constexpr uint16_t kMedia = 0x0100;
constexpr uint16_t kService = 1;
constexpr int kBlocks = 30;

Bytes pcr_packet(uint64_t base) {
  fixtures::PacketSpec header;
  header.pid = kMedia;
  header.adaptation_field_control = 2;
  // PCR_flag, program_clock_reference_base (33 bits), reserved, extension 0.
  header.adaptation = {0x10,
                     static_cast<uint8_t>(base >> 25),
                     static_cast<uint8_t>(base >> 17),
                     static_cast<uint8_t>(base >> 9),
                     static_cast<uint8_t>(base >> 1),
                     static_cast<uint8_t>(((base & 1) << 7) | 0x7E),
                     0x00};
  return fixtures::make_packet(header);
}

// Block k: a PCR at k·0.1 s, the service's present EIT section for event k
// (a long name: two packets), a TDT, an entry point, another service's EIT.
Bytes blocks() {
  Bytes file;
  uint8_t cc12 = 0, cc14 = 0;
  for (int k = 0; k < kBlocks; ++k) {
    const uint64_t pcr = 90000 + uint64_t(k) * 9000;
    fixtures::append(file, pcr_packet(pcr));
    fixtures::EitEventSpec e;
    e.event_id = static_cast<uint16_t>(100 + k);
    e.start = fixtures::SiTime{2024, 3, 10, 20 * 3600u + unsigned(k)};
    e.duration = 60;
    e.name = Bytes(250, static_cast<uint8_t>('a' + k % 26));
    for (const Bytes& p : fixtures::section_packets(0x0012, {fixtures::eit_section(0x4E, kService, 0, {e})}, cc12)) {
      fixtures::append(file, p);
    }
    const Bytes tdt = fixtures::tdt_section(fixtures::SiTime{2024, 3, 10, 20 * 3600u + unsigned(k)});
    for (const Bytes& p : fixtures::section_packets(0x0014, {tdt}, cc14)) fixtures::append(file, p);
    fixtures::append(file, fixtures::pes_packet(kMedia, 0xE0, {0x00, 0x00, 0x01, 0xB3, 0x14, 0x00, 0xF0, 0x13},
                                                fixtures::PesTimes{pcr + 3000}));
    e.event_id = 9;
    for (const Bytes& p : fixtures::section_packets(0x0012, {fixtures::eit_section(0x4E, 7, 0, {e})}, cc12)) {
      fixtures::append(file, p);
    }
  }
  return file;
}

struct Facts {
  std::vector<uint64_t> eits, times, pcrs, entries;
  friend bool operator==(const Facts&, const Facts&) = default;
};

Facts facts_of(const Region& r) {
  Facts f;
  for (const EitAt& e : r.eits) f.eits.push_back(e.pos);
  for (const TimeAt& t : r.times) f.times.push_back(t.pos);
  for (const PcrAt& p : r.pcrs) f.pcrs.push_back(p.pos);
  for (const EntryPoint& e : r.entries) f.entries.push_back(e.pos);
  return f;
}

TEST(RegionReader, PiecesInAnyOrderGiveTheFactsOfOneRead) {
  const Bytes file = blocks();
  fixtures::ScratchDir dir;
  const std::string path = dir.write("blocks.ts", file);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ScheduleRequest request;
  request.filesize = file.size();
  request.service_id = kService;
  request.pcr_pid = kMedia;
  request.video_pid = kMedia;
  request.read_budget = file.size();

  RegionReader whole(fd, request, {});
  const Region* all = nullptr;
  ASSERT_EQ(whole.cover(0, file.size(), all), ReadStatus::ok);
  const Facts expected = facts_of(*all);
  ASSERT_EQ(expected.eits.size(), size_t{kBlocks});  // each present section, none of the other service
  ASSERT_EQ(expected.times.size(), size_t{kBlocks});  // each places the entry point after it
  ASSERT_EQ(expected.entries.size(), size_t{kBlocks});

  // Three pieces meeting at every packet boundary of a block's first
  // stretch (inside the two-packet EIT section too), read forward, backward
  // and middle first.
  const uint64_t units = file.size() / 188;
  for (uint64_t cut = 1; cut < 8; ++cut) {
    const uint64_t a = (units / 3 + cut) * 188, b = (2 * units / 3 + cut) * 188;
    const std::vector<std::vector<std::pair<uint64_t, uint64_t>>> orders = {
        {{0, a}, {a, b}, {b, file.size()}},
        {{b, file.size()}, {a, b}, {0, a}},
        {{a, b}, {0, a}, {b, file.size()}},
    };
    for (const auto& order : orders) {
      SCOPED_TRACE(::testing::Message() << "cut " << cut << " first [" << order[0].first << ", " << order[0].second
                                        << ")");
      RegionReader reader(fd, request, {});
      const Region* r = nullptr;
      for (auto [begin, end] : order) ASSERT_EQ(reader.cover(begin, end, r), ReadStatus::ok);
      EXPECT_EQ(r->begin, 0u);
      EXPECT_EQ(r->end, file.size());
      EXPECT_EQ(facts_of(*r), expected);
      // Covering again reads nothing.
      ASSERT_EQ(reader.cover(0, file.size(), r), ReadStatus::ok);
      EXPECT_EQ(reader.bytes_read(), file.size());
    }
  }
  ::close(fd);
}

}  // namespace
}  // namespace korvane
