/*
 * Checks the decoding of packet headers and the reading of PAT and PMT sections out of a block of
 * transport stream bytes. Each test builds packets, joins them into one buffer, describes that
 * buffer in a TsInfo and passes both to read_pat or read_pmt, which walk the packets and store
 * what they find in the same TsInfo. Both return 0 when they found something to keep and 1 when
 * not. Many cases then damage single bytes, counted from the packet's start: the pointer is byte 4
 * and the section begins at byte 5.
 */
#include <gtest/gtest.h>

#include "fixtures/ts_builder.h"
#include "ts/psi.h"

namespace korvane {
namespace {

using fixtures::Bytes;

// dreadsize tells the readers how many bytes are valid. It starts as the whole buffer, and a test
// that wants a shorter limit lowers it afterwards.
TsInfo info_for(const Bytes& buffer, uint32_t packetsize = 188, uint32_t dummylength = 0) {
  TsInfo info{};
  info.packetsize = packetsize;
  info.dummylength = dummylength;
  info.dreadsize = static_cast<uint32_t>(buffer.size());
  return info;
}

TEST(DecodeHeader, TakesEveryField) {
  // 0xE1 sets the three flags and gives the PID's upper five bits as 00001, which with 0x11 make
  // 0x0111. 0xB7 is 10 11 0111 in binary: scrambling 2, adaptation 3, counter 7.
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

TEST(FindPid, EmptyAndFound) {
  const uint16_t pids[] = {0x0100, 0x0110, 0x0111};
  // The count bounds the search, not the array: the PID is present but must not be found when the
  // count is 0.
  EXPECT_EQ(find_pid(0x0111, pids, 0), -1);
  EXPECT_EQ(find_pid(0x0111, pids, 3), 2);
  EXPECT_EQ(find_pid(0x0112, pids, 3), -1);
}

TEST(ReadPat, TakesNetworkEntryToo) {
  Bytes buf = fixtures::psi_packet(0, fixtures::pat_section(1, {{0, 0x10}, {1, 0x100}, {2, 0x200}, {3, 0x300}}));
  TsInfo info = info_for(buf);
  EXPECT_EQ(read_pat(buf, info), 0);
  ASSERT_EQ(info.pmtpidcount, 4u);
  // Programme number 0 names the network PID, not a PMT, yet it is stored and counted like the
  // others, so pmtpid[0] need not belong to a programme.
  EXPECT_EQ(info.pmtpid[0], 0x10u);
  EXPECT_EQ(info.pmtpid[3], 0x300u);
}

using fixtures::PmtStream;

Bytes pmt_packet(uint16_t pid, const std::vector<PmtStream>& streams, uint16_t program = 1) {
  return fixtures::psi_packet(pid, fixtures::pmt_section(program, 0x100, streams));
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) fixtures::append(out, p);
  return out;
}

TEST(ReadPat, PassesOverBadPacketsAndTakesTheFirstGoodOne) {
  Bytes pointer1 = fixtures::psi_packet(0, fixtures::pat_section(1, {{1, 0x100}}), 1);
  Bytes no_start = fixtures::psi_packet(0, fixtures::pat_section(1, {{2, 0x200}}));
  no_start[1] &= static_cast<uint8_t>(~0x40);  // payload_unit_start_indicator 0 is still used
  Bytes later = fixtures::psi_packet(0, fixtures::pat_section(1, {{3, 0x300}}));
  Bytes buf = concat({pointer1, no_start, later});
  TsInfo info = info_for(buf);
  EXPECT_EQ(read_pat(buf, info), 0);
  ASSERT_EQ(info.pmtpidcount, 1u);
  // 0x200 comes from the second packet: the first is passed over for its nonzero pointer, and the
  // third is not used once a PAT has been taken.
  EXPECT_EQ(info.pmtpid[0], 0x200u);
}

TEST(ReadPat, EmptyProgrammeLoopEndsTheWalk) {
  Bytes buf = concat({fixtures::psi_packet(0, fixtures::pat_section(1, {})),
                      fixtures::psi_packet(0, fixtures::pat_section(1, {{1, 0x100}}))});
  TsInfo info = info_for(buf);
  // A stale count shows that read_pat resets it even when it finds nothing. The good PAT in the
  // second packet is not reached, because the empty one ends the walk.
  info.pmtpidcount = 7;
  EXPECT_EQ(read_pat(buf, info), 1);
  EXPECT_EQ(info.pmtpidcount, 0u);
}

TEST(ReadPat, SectionLengthPastThePacketStopsAtItsEnd) {
  Bytes buf = fixtures::psi_packet(0, fixtures::pat_section(1, {{1, 0x100}, {2, 0x200}}));
  buf[6] = 0xBF;  // section_length 0xFFF: reaches far past the packet
  buf[7] = 0xFF;
  buf.resize(200, 0x47);  // bytes after the packet must not be read as entries
  TsInfo info = info_for(buf);
  // The buffer now holds 200 bytes, so the valid length is put back to one packet.
  info.dreadsize = 188;
  EXPECT_EQ(read_pat(buf, info), 0);
  // Entries of four bytes start at byte 13, so 175 bytes hold 43 and the last three are left over.
  // The count includes whatever follows the two real entries, since the false length covers it
  // too.
  EXPECT_EQ(info.pmtpidcount, (188u - 13u) / 4u);
  EXPECT_LE(info.pmtpidcount, kTableEntries);
}

TEST(ReadPmt, GathersEveryProgrammeOnceWithFirstType) {
  Bytes buf = concat({fixtures::psi_packet(0, fixtures::pat_section(1, {{1, 0x100}, {2, 0x200}})),
                      pmt_packet(0x100, {{0x02, 0x0111, {}}, {0x0F, 0x0112, {0x0A, 0x04, 'j', 'p', 'n', 0}}}),
                      pmt_packet(0x200, {{0x1B, 0x0111, {}}, {0x06, 0x0113, {}}, {0x0D, 0x0114, {}}}, 2),
                      pmt_packet(0x777, {{0x81, 0x0120, {}}})});  // a PID the PAT does not list
  TsInfo info = info_for(buf);
  // read_pat has not been called: read_pmt goes by the sections themselves, which is why the
  // stream on PID 0x777 is gathered as well. Types 0x06 and 0x0D are left out, and 0x0111 keeps
  // type 0x02 from its first appearance although the second programme gives 0x1B.
  EXPECT_EQ(read_pmt(buf, info), 0);
  ASSERT_EQ(info.streamcount, 3u);
  EXPECT_EQ(info.elementarypid[0], 0x0111);
  EXPECT_EQ(info.streamtype[0], 0x02);
  EXPECT_EQ(info.elementarypid[1], 0x0112);
  EXPECT_EQ(info.elementarypid[2], 0x0120);
  EXPECT_EQ(info.streamtype[2], 0x81);
}

TEST(ReadPmt, OnlyUnkeptTypesGiveOne) {
  Bytes buf = pmt_packet(0x100, {{0x06, 0x0113, {}}, {0x0D, 0x0114, {}}});
  TsInfo info = info_for(buf);
  EXPECT_EQ(read_pmt(buf, info), 1);
  EXPECT_EQ(info.streamcount, 0u);
}

TEST(ReadPmt, NeedsPayloadUnitStartAndPointerZero) {
  Bytes no_start = pmt_packet(0x100, {{0x02, 0x0111, {}}});
  // Clears payload_unit_start_indicator. read_pat still uses such a packet, but read_pmt must not.
  no_start[1] &= static_cast<uint8_t>(~0x40);
  Bytes pointer = fixtures::psi_packet(0x100, fixtures::pmt_section(1, 0x100, {{0x02, 0x0111, {}}}), 2);
  Bytes buf = concat({no_start, pointer});
  TsInfo info = info_for(buf);
  EXPECT_EQ(read_pmt(buf, info), 1);
}

TEST(ReadPmt, KeepsAtMostFiftyStreams) {
  std::vector<PmtStream> first, second;
  for (uint16_t i = 0; i < 30; ++i) first.push_back({0x0F, static_cast<uint16_t>(0x200 + i), {}});
  for (uint16_t i = 0; i < 30; ++i) second.push_back({0x0F, static_cast<uint16_t>(0x300 + i), {}});
  Bytes buf = concat({pmt_packet(0x100, first), pmt_packet(0x101, second, 2)});
  TsInfo info = info_for(buf);
  EXPECT_EQ(read_pmt(buf, info), 0);
  EXPECT_EQ(info.streamcount, kTableEntries);
  // The first section fills 30 places and the second the remaining 20, so index 49 holds its
  // twentieth stream, 0x300 + 19. The ten after that are dropped without an error.
  EXPECT_EQ(info.elementarypid[49], 0x300 + 19);
}

TEST(ReadPmt, ProgramInfoLengthWithoutReservedBitsIsStillRead) {
  // The six descriptor bytes sit before the stream loop, which therefore starts at byte 23 instead
  // of 17. A length read as 0 would take the descriptor for a stream.
  Bytes section = fixtures::pmt_section(1, 0x100, {{0x1B, 0x0111, {}}}, {0x05, 0x04, 'H', 'D', 'M', 'V'});
  section[10] &= 0x0F;  // byte 15 of the packet: reserved bits cleared, length 6 kept
  Bytes buf = fixtures::psi_packet(0x100, section);
  TsInfo info = info_for(buf);
  EXPECT_EQ(read_pmt(buf, info), 0);
  ASSERT_EQ(info.streamcount, 1u);
  EXPECT_EQ(info.elementarypid[0], 0x0111);
}

TEST(ReadPmt, ShortSectionsAndLoopsPastThePacketAreSafe) {
  Bytes too_short = pmt_packet(0x100, {{0x02, 0x0111, {}}});
  // The nine fixed bytes after the length and the four of the CRC need at least 13, so 12 makes
  // the section unusable and its stream 0x0111 is not kept.
  too_short[7] = 12;  // section_length below its fixed fields
  Bytes runaway = pmt_packet(0x100, {{0x02, 0x0222, {}}, {0x1B, 0x0223, {}}});
  runaway[6] = 0xBF;  // section_length 0xFFF
  runaway[7] = 0xFF;
  // Streams start at byte 17 and the first takes five bytes, so the second's length field is at
  // bytes 25 and 26. That stream is still kept, as its type and PID come before the length; only
  // the step to a next one leaves the packet.
  runaway[17 + 5 + 3] = 0xFF;  // second ES_info_length far past the packet
  runaway[17 + 5 + 4] = 0xFF;
  Bytes buf = concat({too_short, runaway});
  TsInfo info = info_for(buf);
  EXPECT_EQ(read_pmt(buf, info), 0);
  ASSERT_EQ(info.streamcount, 2u);
  EXPECT_EQ(info.elementarypid[0], 0x0222);
}

TEST(PacketWalk, ResyncsAfterAStrayByteAndWalks192ByteUnits) {
  Bytes stream = concat({fixtures::null_packet(), fixtures::null_packet(), fixtures::null_packet()});
  stream.push_back(0x00);  // stray byte after the third packet
  // The PAT's sync byte is at 565, not at 564 where a plain step of 188 lands, so the walk has to
  // search for 0x47 again.
  fixtures::append(stream, fixtures::psi_packet(0, fixtures::pat_section(1, {{1, 0x100}})));
  fixtures::append(stream, pmt_packet(0x100, {{0x02, 0x0111, {}}}));
  TsInfo info = info_for(stream);
  EXPECT_EQ(read_pat(stream, info), 0);
  EXPECT_EQ(read_pmt(stream, info), 0);
  EXPECT_EQ(info.streamcount, 1u);

  Bytes m2ts = fixtures::to_m2ts(concat({fixtures::null_packet(), fixtures::psi_packet(0, fixtures::pat_section(1, {{1, 0x100}})),
                                         pmt_packet(0x100, {{0x1B, 0x0111, {}}})}));
  // With a dummylength of 4 the sync bytes are expected at 4, 196 and 388, behind each unit's
  // prefix.
  TsInfo m2 = info_for(m2ts, 192, 4);
  EXPECT_EQ(read_pat(m2ts, m2), 0);
  EXPECT_EQ(read_pmt(m2ts, m2), 0);
  EXPECT_EQ(m2.elementarypid[0], 0x0111);
}

TEST(PacketWalk, APacketStartingNearTheEndIsReadOnlyAsFarAsTheBytesGo) {
  // A PMT packet whose sync byte sits 15 bytes before the end of the valid bytes.
  Bytes buf(200, 0x00);
  Bytes pmt = pmt_packet(0x100, {{0x02, 0x0111, {}}});
  // Fifteen bytes end just before program_info_length at bytes 15 and 16, so the stream loop can't
  // be located and no stream is kept.
  std::copy_n(pmt.begin(), 15, buf.begin() + 185);
  TsInfo info = info_for(buf);
  EXPECT_EQ(read_pmt(std::span<const uint8_t>(buf.data(), 200), info), 1);
}

}  // namespace
}  // namespace korvane
