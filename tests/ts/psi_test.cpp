/*
 * Checks how packet headers are decoded and how the PAT and PMT are read into a TsInfo, on streams
 * put together in memory. The small builders turn sections into packets and join them into one
 * buffer, and info_for describes that buffer to the reader. read_tables then returns a status with
 * the list of services, and fills the TsInfo with the chosen service, its kept streams and the
 * position of the PAT. The later tests vary how the tables are carried, what makes them unusable,
 * which service is chosen and how the walk over packets copes with stray or missing bytes.
 */
#include <gtest/gtest.h>

#include "fixtures/section_writer.h"
#include "fixtures/ts_builder.h"
#include "ts/psi.h"

#include <optional>

namespace korvane {
namespace {

using fixtures::Bytes;

// The layout is given here by hand, not detected: `packetsize` is the whole unit, with the
// `dummylength` extra bytes counted in, so 192-byte units need 192 and 4. `dreadsize` is the
// number of bytes that may be read. The rest starts at zero.
TsInfo info_for(const Bytes& buffer, uint32_t packetsize = 188, uint32_t dummylength = 0) {
  TsInfo info{};
  info.packetsize = packetsize;
  info.dummylength = dummylength;
  info.dreadsize = static_cast<uint32_t>(buffer.size());
  return info;
}

TEST(DecodeHeader, TakesEveryField) {
  // Each field gets a value that shows a wrong shift or mask. 0xE1 sets the three flag bits and
  // leaves 00001 as the top of the PID, which with 0x11 gives 0x0111. 0xB7 is 10 11 0111:
  // scrambling 2, adaptation 3, counter 7.
  const uint8_t p[4] = {0x47, 0xE1, 0x11, 0xB7};
  TsPacketHeader h;
  decode_header(h, p);
  EXPECT_EQ(h.sync, 0x47);
  EXPECT_EQ(h.transport_error_indicator, 1);
  EXPECT_EQ(h.payload_unit_start_indicator, 1);
  EXPECT_EQ(h.transport_priority, 1);
  EXPECT_EQ(h.pid, 0x0111);
  EXPECT_EQ(h.transport_scrambling_control, 2);
  EXPECT_EQ(h.adaptation_field_control, 3);
  EXPECT_EQ(h.continuity_counter, 7);
}

TEST(PacketHeader, PidAndPayloadOffset) {
  struct Case {
    uint8_t byte3;                   // transport_scrambling_control, adaptation_field_control, continuity_counter
    uint8_t adaptation_field_length;  // byte 4
    size_t size;                     // bytes given
    std::optional<size_t> payload;
  };
  // With an adaptation field the payload starts at 4 + 1 + its length: 7 gives 12, and 182 gives
  // 187, the last byte. A length of 183 gives 188, which is past the end, so there is no payload.
  // The same rule applies to a shorter span: offset 12 in 12 bytes gives none.
  const Case cases[] = {
      {0x10, 0x00, 188, 4},             // payload only
      {0x30, 0x07, 188, 12},            // adaptation field of 7 bytes, then payload
      {0x20, 0x07, 188, std::nullopt},  // adaptation field only
      {0x00, 0x00, 188, std::nullopt},  // reserved '00': no payload
      {0x30, 183, 188, std::nullopt},   // the adaptation field fills the packet
      {0x30, 182, 188, 187},            // one payload byte left
      {0x30, 0x07, 12, std::nullopt},   // cut where the payload would start
      {0x30, 0x07, 4, std::nullopt},    // cut before adaptation_field_length
  };
  for (const Case& c : cases) {
    // 0x5F also has the payload_unit_start bit set above the PID, which packet_pid must mask off
    // to get 0x1FFE.
    uint8_t p[188] = {0x47, 0x5F, 0xFE, c.byte3, c.adaptation_field_length};
    EXPECT_EQ(packet_pid(p), 0x1FFE);
    EXPECT_EQ(payload_offset(std::span<const uint8_t>(p, c.size)), c.payload)
        << int{c.byte3} << " " << int{c.adaptation_field_length} << " " << c.size;
  }
}

TEST(FindPid, EmptyAndFound) {
  const uint16_t pids[] = {0x0100, 0x0110, 0x0111};
  // The PID is in the array but the count is 0, so the count alone must bound the search.
  EXPECT_EQ(find_pid(0x0111, pids, 0), -1);
  EXPECT_EQ(find_pid(0x0111, pids, 3), 2);
  EXPECT_EQ(find_pid(0x0112, pids, 3), -1);
}

using fixtures::PmtStream;

// Joins the parts in the order given, which is the order the reader meets the packets in.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) fixtures::append(out, p);
  return out;
}

// `section` in as many packets of `pid` as it takes.
Bytes packets(uint16_t pid, const Bytes& section, uint8_t continuity_counter = 0) {
  Bytes out;
  for (const Bytes& p : fixtures::section_packets(pid, {section}, continuity_counter)) fixtures::append(out, p);
  return out;
}

// `section` in one packet behind an adaptation field of stuffing.
Bytes behind_adaptation(uint16_t pid, const Bytes& section) {
  // The value 3 announces an adaptation field followed by a payload, so the section no longer
  // starts at a fixed place in the packet.
  fixtures::PacketSpec fields{pid, true, 3};
  fields.adaptation = {0x00};  // no flags
  Bytes payload{0x00};         // pointer_field
  fixtures::append(payload, section);
  return fixtures::make_packet(fields, payload);
}

// The pairs are program_number and PMT PID, and PID 0 is where a PAT is carried.
Bytes pat(const std::vector<std::pair<uint16_t, uint16_t>>& programs) {
  return packets(0, fixtures::pat_section(1, programs));
}

// The PCR PID is 0x0111 whatever streams are listed, so a test can check it even when no stream
// has that PID.
Bytes pmt(uint16_t pid, uint16_t program, const std::vector<PmtStream>& streams) {
  return packets(pid, fixtures::pmt_section(program, 0x0111, streams));
}

// A packet of `pid` that is neither a table nor a PES start: it shows that
// the PID has packets.
Bytes media(uint16_t pid) { return fixtures::make_packet(fixtures::PacketSpec{pid}, Bytes(184, 0x00)); }

// Pairs up the two parallel arrays and stops at `streamcount`, since entries beyond it carry no
// meaning.
std::vector<std::pair<uint8_t, uint16_t>> kept_streams(const TsInfo& info) {
  std::vector<std::pair<uint8_t, uint16_t>> out;
  for (uint32_t i = 0; i < info.streamcount; ++i) out.emplace_back(info.streamtype[i], info.elementarypid[i]);
  return out;
}

TEST(ReadTables, TakesEveryPatEntryAndListsTheServicesWithoutTheNetwork) {
  // Program 0 names the network PID and not a service. It still takes a place in `pmtpid`, hence
  // four entries there but three services.
  const Bytes buf = concat({pat({{0, 0x10}, {1, 0x100}, {2, 0x200}, {3, 0x300}}), pmt(0x200, 2, {{0x0F, 0x0212, {}}})});
  TsInfo info = info_for(buf);
  const ServiceTables t = read_tables(buf, info);
  EXPECT_EQ(t.status, TablesStatus::ok);
  ASSERT_EQ(info.pmtpidcount, 4u);
  EXPECT_EQ(info.pmtpid[0], 0x10u);
  EXPECT_EQ(info.pmtpid[3], 0x300u);
  ASSERT_EQ(t.services.size(), 3u);
  EXPECT_EQ(t.services[0].program_number, 1);
  EXPECT_EQ(t.services[2].pmt_pid, 0x300);
  // Only service 2's PMT came: it is followed, though it has no video.
  EXPECT_TRUE(t.services[1].chosen);
  EXPECT_EQ(info.program_number, 2);
  EXPECT_EQ(info.pmt_pid, 0x200);
  EXPECT_EQ(info.pcr_pid, 0x0111);
}

// Where and how the tables are carried; the PMT lists MPEG-2 video 0x0111,
// captions (not kept) and AAC 0x0112.
TEST(ReadTables, ReadsWholeSectionsWhereverTheyLie) {
  const std::vector<PmtStream> streams = {
      {0x02, 0x0111, {}}, {0x06, 0x0113, {}}, {0x0F, 0x0112, {0x0A, 0x04, 'j', 'p', 'n', 0}}};
  // ES_info of the video long enough to push the AAC's entry into a second packet.
  std::vector<PmtStream> long_streams = streams;
  // One packet holds 183 bytes of a section after the header and the pointer_field. The PMT's
  // first 12 bytes, the video's 5-byte entry and these 170 bytes make 187, so the entries that
  // follow lie in the second packet.
  long_streams[0].es_info = Bytes(170, 0x00);
  long_streams[0].es_info[0] = 0x05;  // registration_descriptor-like tag
  long_streams[0].es_info[1] = 168;   // its length
  // Built as a bare section first, so that its length can be checked before it is split into
  // packets.
  const Bytes long_pmt = fixtures::pmt_section(1, 0x0111, long_streams);
  // Keeps the case honest: if the section fitted into one packet, the case would pass without
  // joining anything.
  ASSERT_GT(long_pmt.size(), 183u);
  // Lists a stream found nowhere else in the test, so a reader that took this section despite its
  // CRC would show 0x0444 among the kept streams.
  Bytes bad_crc = fixtures::pmt_section(1, 0x0111, {{0x1B, 0x0444, {}}});
  // The last byte of a section belongs to its CRC_32, so one flipped bit there spoils the check
  // and leaves the contents readable.
  bad_crc.back() ^= 0x01;
  Bytes pointer1 = fixtures::psi_packet(0, fixtures::pat_section(1, {{1, 0x100}}), 1);

  struct Case {
    const char* name;
    Bytes buffer;
    uint64_t patpos;
  };
  // `patpos` is the start of the packet that carries the PAT and not of the section in it. It is
  // therefore 188 behind one null packet, and 0 even when an adaptation field or pointer_field
  // moves the section further in.
  const std::vector<Case> cases = {
      {"one packet each", concat({pat({{1, 0x100}}), pmt(0x100, 1, streams)}), 0},
      {"behind adaptation fields",
       concat({fixtures::null_packet(), behind_adaptation(0, fixtures::pat_section(1, {{1, 0x100}})),
               behind_adaptation(0x100, fixtures::pmt_section(1, 0x0111, streams))}),
       188},
      {"after pointer_field 1", concat({pointer1, pmt(0x100, 1, streams)}), 0},
      {"a PMT across two packets", concat({pat({{1, 0x100}}), packets(0x100, long_pmt)}), 0},
      {"a PMT whose CRC fails, then a whole one",
       concat({pat({{1, 0x100}}), packets(0x100, bad_crc), packets(0x100, fixtures::pmt_section(1, 0x0111, streams), 1)}),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsInfo info = info_for(c.buffer);
    EXPECT_EQ(read_tables(c.buffer, info).status, TablesStatus::ok);
    // The private data stream of type 0x06 must be gone, and the two others must keep the order of
    // the PMT.
    EXPECT_EQ(kept_streams(info), (std::vector<std::pair<uint8_t, uint16_t>>{{0x02, 0x0111}, {0x0F, 0x0112}}));
    EXPECT_EQ(info.patpos, c.patpos);
  }
}

TEST(ReadTables, WhatIsNotATable) {
  Bytes bad_pat = fixtures::pat_section(1, {{1, 0x100}});
  bad_pat[5] ^= 0x01;  // current_next_indicator 0: not yet valid
  const Bytes crc_fails = [] {
    Bytes s = fixtures::pat_section(1, {{1, 0x100}});
    s[4] ^= 0x01;  // transport_stream_id changed after the CRC was made
    return s;
  }();
  Bytes runaway = pmt(0x100, 1, {{0x02, 0x0222, {}}});
  // Byte 4 is the pointer_field and byte 5 the table_id, so the length sits in the low four bits
  // of byte 6 and in byte 7. The high bits of 0xBF keep the usual flags of a section, and only the
  // length becomes 4095.
  runaway[6] = 0xBF;  // section_length 0xFFF: the section never ends within the buffer
  runaway[7] = 0xFF;

  struct Case {
    const char* name;
    Bytes buffer;
    TablesStatus status;
  };
  // The status tells which table failed. Without a usable PAT it is no_pat, even with a good PMT
  // in the buffer or when the PAT lists only the network. Once there is a service but no PMT fits
  // it, or the PMT has no kept stream, it is no_pmt.
  const std::vector<Case> cases = {
      {"no PAT", pmt(0x100, 1, {{0x02, 0x0111, {}}}), TablesStatus::no_pat},
      {"a PAT whose CRC fails", concat({packets(0, crc_fails), pmt(0x100, 1, {{0x02, 0x0111, {}}})}),
       TablesStatus::no_pat},
      {"a PAT not yet current", concat({packets(0, bad_pat), pmt(0x100, 1, {{0x02, 0x0111, {}}})}),
       TablesStatus::no_pat},
      {"a PAT with the network alone", concat({pat({{0, 0x10}}), pmt(0x10, 0, {{0x02, 0x0111, {}}})}),
       TablesStatus::no_pat},
      {"a PMT of unkept types only", concat({pat({{1, 0x100}}), pmt(0x100, 1, {{0x06, 0x0113, {}}, {0x0D, 0x0114, {}}})}),
       TablesStatus::no_pmt},
      {"a PMT on a PID the PAT does not list", concat({pat({{1, 0x100}}), pmt(0x777, 1, {{0x02, 0x0111, {}}})}),
       TablesStatus::no_pmt},
      {"a PMT of another program_number on the PID", concat({pat({{1, 0x100}}), pmt(0x100, 2, {{0x02, 0x0111, {}}})}),
       TablesStatus::no_pmt},
      {"a PMT whose section_length runs past the buffer", concat({pat({{1, 0x100}}), runaway}), TablesStatus::no_pmt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsInfo info = info_for(c.buffer);
    EXPECT_EQ(read_tables(c.buffer, info).status, c.status);
    // A failed read must leave no streams behind, so a caller cannot go on with half a result.
    EXPECT_EQ(info.streamcount, 0u);
  }
}

// A tuner's stream: a one-segment service on 0x1FC8 whose PMT comes first,
// a data service, a service whose video has no packets, the HD service
// third in the PAT with its video's packets.
TEST(ReadTables, ChoosesTheService) {
  // Two services have video with packets here, 0x05A8 first in the PAT and 0x0400 last. A reader
  // that took the first playable service would fail the default case.
  const Bytes tuner = concat({pat({{0x05A8, 0x1FC8}, {0x0401, 0x0101}, {0x0402, 0x0102}, {0x0400, 0x0100}}),
                              pmt(0x1FC8, 0x05A8, {{0x1B, 0x0181, {}}, {0x0F, 0x0183, {}}}),
                              pmt(0x0101, 0x0401, {{0x0D, 0x0140, {}}}),
                              pmt(0x0102, 0x0402, {{0x02, 0x0121, {}}, {0x0F, 0x0122, {}}}),
                              pmt(0x0100, 0x0400, {{0x02, 0x0111, {}}, {0x0F, 0x0112, {}}, {0x0F, 0x0113, {}}}),
                              media(0x0181), media(0x0111)});
  // Service 0x0400 lists MPEG-2 video, but no packet of PID 0x0111 follows, so the choice must
  // fall on 0x05A8.
  const Bytes one_segment_only = concat({pat({{0x05A8, 0x1FC8}, {0x0400, 0x0100}}),
                                         pmt(0x1FC8, 0x05A8, {{0x1B, 0x0181, {}}, {0x0F, 0x0183, {}}}),
                                         pmt(0x0100, 0x0400, {{0x02, 0x0111, {}}, {0x0F, 0x0112, {}}}), media(0x0181)});
  // The data service comes first but has no kept stream, so the one with AAC alone is the default.
  const Bytes no_video = concat({pat({{0x0401, 0x0101}, {0x0400, 0x0100}}), pmt(0x0101, 0x0401, {{0x0D, 0x0140, {}}}),
                                 pmt(0x0100, 0x0400, {{0x0F, 0x0112, {}}})});
  using Streams = std::vector<std::pair<uint8_t, uint16_t>>;
  // `buffer` is a reference, as several cases share one stream, and the streams above must outlive
  // the table. An empty `wanted` leaves the choice to read_tables. Where `status` is not ok, the
  // two numbers are placeholders that are not compared.
  struct Case {
    const char* name;
    const Bytes& buffer;
    std::optional<uint16_t> wanted;
    TablesStatus status;
    uint16_t program_number;
    uint16_t pmt_pid;
    Streams streams;
  };
  // Asking for a service overrides the default even when its video has no packets, as with 0x0402.
  // A number that the PAT lacks gives no_service, while a listed service without a kept stream
  // gives no_pmt. Neither falls back to another service.
  const std::vector<Case> cases = {
      {"default: the HD service", tuner, {}, TablesStatus::ok, 0x0400, 0x0100,
       Streams{{0x02, 0x0111}, {0x0F, 0x0112}, {0x0F, 0x0113}}},
      {"asked: the one-segment service", tuner, 0x05A8, TablesStatus::ok, 0x05A8, 0x1FC8,
       Streams{{0x1B, 0x0181}, {0x0F, 0x0183}}},
      {"asked: a service whose video has no packets", tuner, 0x0402, TablesStatus::ok, 0x0402, 0x0102,
       Streams{{0x02, 0x0121}, {0x0F, 0x0122}}},
      {"asked: a data service", tuner, 0x0401, TablesStatus::no_pmt, 0, 0, Streams{}},
      {"asked: a number the PAT lacks", tuner, 0x0999, TablesStatus::no_service, 0, 0, Streams{}},
      {"only the one-segment video has packets", one_segment_only, {}, TablesStatus::ok, 0x05A8, 0x1FC8,
       Streams{{0x1B, 0x0181}, {0x0F, 0x0183}}},
      {"no video: the first with a kept stream", no_video, {}, TablesStatus::ok, 0x0400, 0x0100,
       Streams{{0x0F, 0x0112}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsInfo info = info_for(c.buffer);
    const ServiceTables t = read_tables(c.buffer, info, c.wanted);
    EXPECT_EQ(t.status, c.status);
    EXPECT_EQ(kept_streams(info), c.streams);
    std::optional<uint16_t> chosen;
    for (const Service& s : t.services) {
      if (s.chosen) chosen = s.program_number;
    }
    // After a failure no service may carry the mark, and the numbers in `info` are not looked at.
    if (c.status != TablesStatus::ok) {
      EXPECT_FALSE(chosen);
      continue;
    }
    EXPECT_EQ(chosen, c.program_number);
    EXPECT_EQ(info.program_number, c.program_number);
    EXPECT_EQ(info.pmt_pid, c.pmt_pid);
  }
  TsInfo info = info_for(tuner);
  std::vector<bool> has_video;
  for (const Service& s : read_tables(tuner, info).services) has_video.push_back(s.has_video);
  // In PAT order. Service 0x0402 is false although its PMT lists video 0x0121, because the flag
  // asks for packets of the video and not just an entry.
  EXPECT_EQ(has_video, (std::vector<bool>{true, false, false, true}));
}

// A PAT of several sections: the services of every section of one version,
// in section_number order, whatever order the sections come in.
TEST(ReadTables, GathersEverySectionOfThePat) {
  // Each section carries one program out of a PAT of two sections (last section number 1). The PMT
  // PID is the program number shifted by eight bits, so program 2 is on 0x200.
  const auto section = [](uint8_t number, uint8_t version, uint16_t program, uint8_t counter) {
    return packets(0, fixtures::pat_section(1, {{program, static_cast<uint16_t>(program << 8)}}, number, 1, version),
                   counter);
  };
  // Service 1 has no video; 2 and 3 have MPEG-2 video with packets.
  const Bytes maps = concat({pmt(0x100, 1, {{0x0F, 0x0112, {}}}), pmt(0x200, 2, {{0x02, 0x0121, {}}}),
                             pmt(0x300, 3, {{0x02, 0x0131, {}}}), media(0x0121), media(0x0131)});
  struct Case {
    const char* name;
    Bytes buffer;
    std::vector<uint16_t> services;
    uint16_t chosen;
    uint64_t patpos;  // packet of the first section gathered
  };
  // When version 1 turns up after a section of version 0, what was gathered is dropped. Service 1
  // disappears, and `patpos` moves to packet 1, where the new version began. If a section never
  // comes, the services found so far are still used, and service 1 is then chosen without video.
  const std::vector<Case> cases = {
      {"in order", concat({section(0, 0, 1, 0), section(1, 0, 2, 1), maps}), {1, 2}, 2, 0},
      {"the second first", concat({section(1, 0, 2, 0), section(0, 0, 1, 1), maps}), {1, 2}, 2, 0},
      {"a new version between", concat({section(0, 0, 1, 0), section(1, 1, 3, 1), section(0, 1, 2, 2), maps}),
       {2, 3}, 2, 1},
      {"the buffer lacks a section", concat({section(0, 0, 1, 0), maps}), {1}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TsInfo info = info_for(c.buffer);
    const ServiceTables t = read_tables(c.buffer, info);
    EXPECT_EQ(t.status, TablesStatus::ok);
    std::vector<uint16_t> numbers;
    for (const Service& s : t.services) numbers.push_back(s.program_number);
    EXPECT_EQ(numbers, c.services);
    EXPECT_EQ(info.program_number, c.chosen);
    // The PID follows from the same shift as in the builder above, which ties the chosen number to
    // its own PMT.
    EXPECT_EQ(info.pmt_pid, c.chosen << 8);
    EXPECT_EQ(info.patpos, c.patpos * 188);
  }
}

TEST(ReadTables, KeepsAtMostFiftyStreams) {
  std::vector<PmtStream> streams;
  // Sixty entries of five bytes also make the section longer than one packet, so the limit is
  // tested on a PMT that has to be joined first.
  for (uint16_t i = 0; i < 60; ++i) streams.push_back({0x0F, static_cast<uint16_t>(0x200 + i), {}});
  const Bytes buf = concat({pat({{1, 0x100}}), pmt(0x100, 1, streams)});
  TsInfo info = info_for(buf);
  EXPECT_EQ(read_tables(buf, info).status, TablesStatus::ok);
  // The first fifty are kept in order and the other ten are dropped without an error. Index 49 is
  // the last valid one and holds 0x231.
  EXPECT_EQ(info.streamcount, kTableEntries);
  EXPECT_EQ(info.elementarypid[49], 0x200 + 49);
}

TEST(PacketWalk, ResyncsAfterAStrayByteAndWalks192ByteUnits) {
  Bytes stream = concat({fixtures::null_packet(), fixtures::null_packet(), fixtures::null_packet()});
  // From here on packets no longer start at multiples of 188, so the walk has to find the sync
  // byte again. The PAT then starts at 3 × 188 + 1 = 565.
  stream.push_back(0x00);  // stray byte after the third packet
  fixtures::append(stream, pat({{1, 0x100}}));
  fixtures::append(stream, pmt(0x100, 1, {{0x02, 0x0111, {}}}));
  TsInfo info = info_for(stream);
  EXPECT_EQ(read_tables(stream, info).status, TablesStatus::ok);
  EXPECT_EQ(info.streamcount, 1u);
  EXPECT_EQ(info.patpos, 3u * 188u + 1u);

  // In this form four extra bytes precede each packet. The null packet fills the first unit, so
  // the PAT's unit starts at 192, and `patpos` names that start and not the sync byte at 196.
  Bytes m2ts = fixtures::to_m2ts(concat({fixtures::null_packet(), pat({{1, 0x100}}), pmt(0x100, 1, {{0x1B, 0x0111, {}}})}));
  TsInfo m2 = info_for(m2ts, 192, 4);
  EXPECT_EQ(read_tables(m2ts, m2).status, TablesStatus::ok);
  EXPECT_EQ(m2.elementarypid[0], 0x0111);
  EXPECT_EQ(m2.patpos, 192u);
}

TEST(PacketWalk, APacketCutByTheEndOfTheBytesIsNoTable) {
  const Bytes whole = concat({pat({{1, 0x100}}), pmt(0x100, 1, {{0x02, 0x0111, {}}})});
  TsInfo info = info_for(whole);
  // The span still holds both packets, so `dreadsize` alone sets the limit. The short PMT section
  // lies within the first 100 bytes of its packet, yet it must not count, because the packet is
  // not whole.
  info.dreadsize = 188 + 100;  // the PMT packet is cut short
  EXPECT_EQ(read_tables(whole, info).status, TablesStatus::no_pmt);
}

}  // namespace
}  // namespace korvane
