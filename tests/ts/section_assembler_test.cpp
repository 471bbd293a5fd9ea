// The section reader on packets built here: where sections start and end,
// and what it refuses.
#include <gtest/gtest.h>

#include "fixtures/section_writer.h"
#include "fixtures/ts_builder.h"
#include "ts/section_assembler.h"

namespace korvane {
namespace {

using fixtures::Bytes;

const fixtures::SiTime kNoon{2024, 3, 10, 12 * 3600};

std::vector<Section> assemble(const std::vector<Bytes>& packets, uint32_t unit = 188, uint64_t first = 0) {
  SectionAssembler assembler({0x0012, 0x0014});
  std::vector<Section> out;
  uint64_t pos = first;
  for (const Bytes& p : packets) {
    assembler.push(p, pos, out);
    pos += unit;
  }
  return out;
}

// An EIT section long enough to span two packets (one event with a 250-byte name).
Bytes long_eit() {
  fixtures::EitEventSpec e;
  e.start = kNoon;
  e.duration = 1800;
  e.name = Bytes(250, 'a');
  return fixtures::eit_section(0x4E, 0x0401, 0, {e});
}

TEST(SectionAssembler, SectionsAndWhereTheyStart) {
  struct Case {
    const char* name;
    std::vector<Bytes> sections;
    std::vector<size_t> start_packets;  // packet index of each section's start
    std::vector<size_t> end_packets;    // and of the packet holding its last byte
  };
  const Bytes tdt = fixtures::tdt_section(kNoon);
  const Bytes tot = fixtures::tot_section(kNoon);
  const std::vector<Case> cases = {
      {"one in a packet", {tot}, {0}, {0}},
      {"two in one packet", {tdt, tot}, {0, 0}, {0, 0}},
      {"across packets", {long_eit()}, {0}, {1}},
      {"one ending where the next starts", {long_eit(), tdt}, {0, 1}, {1, 1}},
      {"three, the last across", {tdt, tot, long_eit()}, {0, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t cc = 5;
    std::vector<Bytes> packets = fixtures::section_packets(0x0014, c.sections, cc);
    packets.insert(packets.begin(), fixtures::null_packet());  // positions start at unit 1
    const std::vector<Section> out = assemble(packets, 188, 1000);
    ASSERT_EQ(out.size(), c.sections.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].bytes, c.sections[i]);
      EXPECT_EQ(out[i].pid, 0x0014);
      EXPECT_EQ(out[i].pos, 1000 + 188 * (1 + c.start_packets[i]));
      std::vector<uint64_t> units;  // every packet from its start to its end
      for (size_t k = c.start_packets[i]; k <= c.end_packets[i]; ++k) units.push_back(1000 + 188 * (1 + k));
      EXPECT_EQ(out[i].units, units);
    }
  }
}

TEST(SectionAssembler, PointerFieldFinishesTheEarlierSection) {
  // The EIT's tail sits ahead of the pointer in the packet where the TDT starts.
  uint8_t cc = 0;
  const Bytes eit = long_eit();
  const Bytes tdt = fixtures::tdt_section(kNoon);
  const std::vector<Bytes> packets = fixtures::section_packets(0x0012, {eit, tdt}, cc);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[1][1] & 0x40, 0x40);
  EXPECT_GT(packets[1][4], 0);  // pointer_field over the EIT's tail
  const std::vector<Section> out = assemble(packets);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].bytes, eit);
  EXPECT_EQ(out[1].bytes, tdt);
  EXPECT_EQ(out[1].pos, 188u);
}

TEST(SectionAssembler, RefusedInput) {
  const Bytes tot = fixtures::tot_section(kNoon);
  const Bytes eit = long_eit();
  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    size_t expected;  // sections that survive
  };
  auto packets_of = [](uint16_t pid, const std::vector<Bytes>& sections, uint8_t cc = 0) {
    return fixtures::section_packets(pid, sections, cc);
  };
  std::vector<Case> cases;
  {
    Bytes bad = tot;
    bad[5] ^= 0x01;  // a flipped bit under the CRC_32
    cases.push_back({"bad CRC_32 on a TOT", packets_of(0x0014, {bad}), 0});
    Bytes bad_eit = eit;
    bad_eit.back() ^= 0x80;
    cases.push_back({"bad CRC_32 on an EIT", packets_of(0x0012, {bad_eit, tot}), 1});
  }
  {
    std::vector<Bytes> p = packets_of(0x0014, {tot});
    p[0][1] |= 0x80;  // transport_error_indicator
    cases.push_back({"transport error", p, 0});
  }
  {
    std::vector<Bytes> p = packets_of(0x0012, {eit, tot});
    p[1][3] = static_cast<uint8_t>((p[1][3] & 0xF0) | ((p[1][3] + 1) & 0x0F));  // skips one count
    cases.push_back({"continuity gap drops the spanning section, not the next", p, 1});
  }
  {
    std::vector<Bytes> p = packets_of(0x0012, {eit});
    p.insert(p.begin() + 1, p[0]);  // the first packet sent twice
    cases.push_back({"duplicate packet", p, 1});
  }
  {
    std::vector<Bytes> p = packets_of(0x0014, {tot});
    p.push_back(p[0]);  // sent twice between sections: its section comes again
    cases.push_back({"repeated packet between sections", p, 2});
  }
  {
    std::vector<Bytes> p = packets_of(0x0012, {eit});
    p[1] = fixtures::null_packet();  // the continuation never comes on the PID
    std::vector<Bytes> more = packets_of(0x0012, {tot}, 1);
    p.insert(p.end(), more.begin(), more.end());
    cases.push_back({"a new start drops the unfinished section", p, 1});
  }
  {
    std::vector<Bytes> p = packets_of(0x0014, {tot});
    p[0][4] = 200;  // pointer_field beyond the packet
    cases.push_back({"pointer beyond the packet", p, 0});
  }
  {
    std::vector<Bytes> p = packets_of(0x0014, {tot});
    p[0][2] = 0x15;  // PID 0x0015: not followed
    cases.push_back({"other PID", p, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(assemble(c.packets).size(), c.expected);
  }
}

TEST(SectionAssembler, UnitsOf192BytesGivePrefixPositions) {
  uint8_t cc = 0;
  const std::vector<Bytes> packets =
      fixtures::section_packets(0x0012, {long_eit(), fixtures::tdt_section(kNoon)}, cc);
  // As a reader walks 192-byte units: the packet sits 4 bytes in, the
  // position names the unit.
  Bytes both = fixtures::to_m2ts(packets[0]);
  fixtures::append(both, fixtures::to_m2ts(packets[1]));
  SectionAssembler assembler({0x0012});
  std::vector<Section> out;
  for (uint64_t pos = 0; pos + 192 <= both.size(); pos += 192) {
    assembler.push(std::span<const uint8_t>(both).subspan(pos + 4, 188), pos, out);
  }
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].pos, 0u);
  EXPECT_EQ(out[1].pos, 192u);
  EXPECT_EQ(out[1].bytes, fixtures::tdt_section(kNoon));
}

TEST(SectionAssembler, StuffingEndsThePacket) {
  uint8_t cc = 0;
  std::vector<Bytes> p = fixtures::section_packets(0x0014, {fixtures::tdt_section(kNoon)}, cc);
  // After the TDT: 0xFF, then bytes that would read as another TDT.
  const Bytes tdt = fixtures::tdt_section(kNoon);
  std::copy(tdt.begin(), tdt.end(), p[0].begin() + 5 + 8 + 1);
  EXPECT_EQ(assemble(p).size(), 1u);
}

}  // namespace
}  // namespace korvane
