#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "analysis/probes.h"
#include "fixtures/es_builder.h"
#include "fixtures/ts_builder.h"

namespace korvane {
namespace {

using fixtures::Bytes;

// A packet-start window of `size` bytes (0xFF filler) with `bytes` placed at
// `offset`, cut where the window ends as the read would cut them.
Bytes window_with(size_t size, size_t offset, const Bytes& bytes) {
  Bytes w(size, 0xFF);
  w[0] = 0x47;
  const size_t n = std::min(bytes.size(), size - offset);
  std::copy_n(bytes.begin(), n, w.begin() + static_cast<long>(offset));
  return w;
}

Bytes sd_sequence_header() {
  fixtures::SequenceHeaderFields f;  // 720x480
  return fixtures::sequence_header(f);
}

TEST(ProbeMpeg2, StartCodeWindowAndTheBytesAfterThePacket) {
  struct Case {
    const char* name;
    size_t window;
    size_t offset;
    bool found;
  };
  const Case cases[] = {
      {"at offset 4", 188, 4, true},
      {"at offset 176, ends inside the packet", 188, 176, true},
      // The header's last byte lies at 191: past a 188-byte window, inside a longer one.
      {"at offset 180, last packet of the read", 188, 180, false},
      {"at offset 180, bytes follow in the chunk", 192, 180, true},
      {"at offset 181, past the search", 400, 181, false},
  };
  for (const Case& c : cases) {
    const Bytes w = window_with(c.window, c.offset, sd_sequence_header());
    const auto header = probe_mpeg2(w);
    ASSERT_EQ(header.has_value(), c.found) << c.name;
    if (header) {
      EXPECT_EQ(header->horizontal, 720) << c.name;
      EXPECT_EQ(header->vertical, 480) << c.name;
    }
  }
}

Bytes adts(uint8_t channels, uint8_t rate_index = 3) {
  fixtures::AdtsFields f;
  f.channel_configuration = channels;
  f.sampling_frequency_index = rate_index;
  f.frame_length = 768;
  return fixtures::adts_header(f);
}

Bytes audio_pes_start() { return Bytes{0x00, 0x00, 0x01, 0xC0}; }

TEST(ProbeAac, HeaderPlacesInAndOutOfTheSearch) {
  struct Case {
    const char* name;
    size_t window;
    size_t pes_offset;
    size_t adts_offset;
    bool found;
  };
  const Case cases[] = {
      {"right after the stream id", 188, 4, 8, true},
      {"last place searched", 188, 4, 182, true},
      {"one byte later", 188, 4, 183, false},
      // The header must come after the stream id, not before it.
      {"before the PES start", 188, 40, 10, false},
      // A window cut short (end of file) ends the search early.
      {"cut by the end of the read", 100, 4, 96, false},
  };
  for (const Case& c : cases) {
    Bytes w = window_with(c.window, c.pes_offset, audio_pes_start());
    if (c.adts_offset + 7 <= w.size()) {
      const Bytes h = adts(2);
      std::copy(h.begin(), h.end(), w.begin() + static_cast<long>(c.adts_offset));
    } else {
      const Bytes h = adts(2);
      std::copy(h.begin(), h.begin() + static_cast<long>(w.size() - c.adts_offset), w.begin() + static_cast<long>(c.adts_offset));
    }
    AdtsPattern pattern;
    const auto header = probe_aac(w, pattern, 0);
    ASSERT_EQ(header.has_value(), c.found) << c.name;
    if (header) {
      EXPECT_EQ(header->channel_configuration, 2u) << c.name;
      EXPECT_EQ(header->sampling_frequency, 48000u) << c.name;
    }
  }
}

TEST(ProbeAac, PesStartCodeSearchStopsAtTheRead) {
  // A PES start whose stream id would lie at offset 188: outside a 188-byte
  // read, inside a longer one; no ADTS header can follow within the packet,
  // so the pattern stays unset either way, but nothing is read past the window.
  Bytes w = window_with(188, 185, Bytes{0x00, 0x00, 0x01});
  AdtsPattern pattern;
  EXPECT_FALSE(probe_aac(w, pattern, 0).has_value());
  EXPECT_FALSE(pattern.known);
}

TEST(ProbeAac, FirstSyncWordFixesTheStreamsPattern) {
  AdtsPattern pattern;
  Bytes first = window_with(188, 4, audio_pes_start());
  const Bytes stereo = adts(2);
  std::copy(stereo.begin(), stereo.end(), first.begin() + 20);
  ASSERT_TRUE(probe_aac(first, pattern, 0).has_value());
  ASSERT_TRUE(pattern.known);
  EXPECT_EQ(pattern.bytes[0], 0xFF);
  EXPECT_EQ(pattern.bytes[2] & 0x01, 0);  // channel bits masked off
  EXPECT_EQ(pattern.bytes[3] & 0xC0, 0);

  // Another channel layout matches the pattern ...
  Bytes surround = window_with(188, 4, audio_pes_start());
  const Bytes six = adts(6);
  std::copy(six.begin(), six.end(), surround.begin() + 30);
  const auto h6 = probe_aac(surround, pattern, 0);
  ASSERT_TRUE(h6.has_value());
  EXPECT_EQ(h6->channel_configuration, 6u);

  // ... another sampling rate does not, though it is a sync word.
  Bytes other_rate = window_with(188, 4, audio_pes_start());
  const Bytes rate = adts(2, 0);
  std::copy(rate.begin(), rate.end(), other_rate.begin() + 30);
  EXPECT_FALSE(probe_aac(other_rate, pattern, 0).has_value());
}

}  // namespace
}  // namespace korvane
