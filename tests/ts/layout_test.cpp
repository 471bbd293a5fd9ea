/*
 * Checks how the packet size and the position of the first whole packet are found. find_sync is
 * tried directly on a buffer in memory. For detect_layout, small helpers build files from null
 * packets by adding, cutting or changing bytes; the table test writes each to disk, opens it and
 * compares the result code and, on success, the layout fields.
 */
#include <gtest/gtest.h>

#include "fixtures/ts_builder.h"
#include "ts/layout.h"

namespace korvane {
namespace {

using fixtures::Bytes;

Bytes packets(size_t n) {
  Bytes out;
  for (size_t i = 0; i < n; ++i) fixtures::append(out, fixtures::null_packet());
  return out;
}

struct LayoutCase {
  const char* name;
  Bytes file;
  int code;
  uint32_t packetsize, headerdummy, dummylength, taildummy, packetcount;
};

// The default fill is zero so that the stray bytes can't be taken for the sync byte 0x47.
Bytes with_front(size_t stray, Bytes body, uint8_t fill = 0x00) {
  Bytes out(stray, fill);
  fixtures::append(out, body);
  return out;
}

Bytes first_bytes(Bytes body, size_t n) {
  body.resize(n);
  return body;
}

Bytes with_tail(Bytes body, size_t tail) {
  body.insert(body.end(), tail, 0x11);
  return body;
}

// A 192-byte recording cut inside its first prefix, so the first sync byte
// lies at offset 2 with no room for a prefix before it.
Bytes cut_prefix() {
  // Syncs now lie at 2 and 194. The first whole unit starts at 194 - 4 = 190, and the 1150 - 190 =
  // 960 bytes after it make five units of 192.
  Bytes m2ts = fixtures::to_m2ts(packets(6));
  return Bytes(m2ts.begin() + 2, m2ts.end());
}

// 192-byte units whose first prefix starts with 0x47 while the byte 188 on is
// not 0x47: neither packet size is confirmed.
Bytes prefix_is_sync() {
  Bytes m2ts = fixtures::to_m2ts(packets(6));
  m2ts[0] = 0x47;
  return m2ts;
}

// Same, but the byte 188 after the prefix start is also 0x47: read as 188.
Bytes prefix_looks_like_188() {
  Bytes m2ts = fixtures::to_m2ts(packets(6));
  m2ts[0] = 0x47;
  // The 1152 bytes then count as six packets of 188 with 24 bytes over.
  m2ts[188] = 0x47;
  return m2ts;
}

TEST(FindSync, ExaminesOffsetsUpTo831OfAFullProbe) {
  Bytes buf(1024, 0);
  // From offset 831 the furthest byte to compare, 831 + 192 = 1023, is the last of the probe. From
  // 832 it would lie outside, so that offset is not examined even though its partner at 188 is
  // present.
  buf[831] = 0x47;
  buf[831 + 188] = 0x47;
  EXPECT_EQ(find_sync(buf.data(), 1024), 831);
  buf[831] = 0;
  buf[832] = 0x47;
  buf[832 + 188] = 0x47;
  EXPECT_EQ(find_sync(buf.data(), 1024), -1);
}

TEST(DetectLayout, Table) {
  const LayoutCase cases[] = {
      {"188 from offset 0", with_tail(packets(10), 50), kLayoutOk, 188, 0, 0, 50, 10},
      {"192 from offset 0", fixtures::to_m2ts(packets(10)), kLayoutOk, 192, 0, 4, 0, 10},
      {"100 stray bytes", with_front(100, packets(10)), kLayoutOk, 188, 100, 0, 0, 10},
      {"cut 192 prefix", cut_prefix(), kLayoutOk, 192, 190, 4, 0, 5},
      {"188 pattern first", prefix_looks_like_188(), kLayoutOk, 188, 0, 0, 6 * 192 % 188, 6 * 192 / 188},
      {"neither confirmed", prefix_is_sync(), kLayoutNoPacketSize, 0, 0, 0, 0, 0},
      {"empty", Bytes{}, kLayoutNothingRead, 0, 0, 0, 0, 0},
      {"100 bytes", Bytes(100, 0x47), kLayoutTooShort, 0, 0, 0, 0, 0},
      {"1024 zeros", Bytes(1024, 0), kLayoutNoPacketSize, 0, 0, 0, 0, 0},
      {"exactly 192 bytes", first_bytes(packets(2), 192), kLayoutNoPacketSize, 0, 0, 0, 0, 0},
      {"sync pair at 832", with_front(832, packets(4), 0x00), kLayoutNoPacketSize, 0, 0, 0, 0, 0},
  };
  fixtures::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BigFile f;
    ASSERT_EQ(open(f, dir.write("in.ts", c.file)), 0);
    FileCloser closer(f);
    TsInfo info{};
    info.filesize = f.size;
    ASSERT_EQ(detect_layout(f, info), c.code);
    // On failure just the code is compared; the zeros in those rows are not expectations about the
    // fields.
    if (c.code != kLayoutOk) continue;
    EXPECT_EQ(info.packetsize, c.packetsize);
    EXPECT_EQ(info.headerdummy, c.headerdummy);
    EXPECT_EQ(info.dummylength, c.dummylength);
    EXPECT_EQ(info.taildummy, c.taildummy);
    EXPECT_EQ(info.packetcount, c.packetcount);
    // Front bytes, whole units and tail must add up to the file with nothing lost, as in 100 + 10
    // * 188 + 0 = 1980. The operands are widened first so the product can't wrap at 32 bits.
    EXPECT_EQ(uint64_t{info.headerdummy} + uint64_t{info.packetcount} * info.packetsize + info.taildummy,
              info.filesize);
  }
}

}  // namespace
}  // namespace korvane
