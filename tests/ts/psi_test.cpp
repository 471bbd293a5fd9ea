#include <gtest/gtest.h>

#include "fixtures/ts_builder.h"
#include "ts/psi.h"

namespace korvane {
namespace {

using fixtures::Bytes;

TsInfo info_for(const Bytes& buffer, uint32_t packetsize = 188, uint32_t dummylength = 0) {
  TsInfo info{};
  info.packetsize = packetsize;
  info.dummylength = dummylength;
  info.dreadsize = static_cast<uint32_t>(buffer.size());
  return info;
}

TEST(DecodeHeader, TakesEveryField) {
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
  EXPECT_EQ(find_pid(0x0111, pids, 0), -1);
  EXPECT_EQ(find_pid(0x0111, pids, 3), 2);
  EXPECT_EQ(find_pid(0x0112, pids, 3), -1);
}

TEST(ReadPat, TakesNetworkEntryToo) {
  Bytes buf = fixtures::psi_packet(0, fixtures::pat_section(1, {{0, 0x10}, {1, 0x100}, {2, 0x200}, {3, 0x300}}));
  TsInfo info = info_for(buf);
  EXPECT_EQ(read_pat(buf, info), 0);
  ASSERT_EQ(info.pmtpidcount, 4u);
  EXPECT_EQ(info.pmtpid[0], 0x10u);
  EXPECT_EQ(info.pmtpid[3], 0x300u);
}

}  // namespace
}  // namespace korvane
