/*
 * Reads the fields of an AAC ADTS header from raw bytes and turns them into a one-line label.
 * ParseAdtsHeader does not test the syncword, so IsAdtsSync has to come first; the filled header
 * then goes to FormatAdtsLabel, which draws on the name tables here. No length is passed in: the
 * caller must have 2 readable bytes for the sync test and 6 for the parse.
 */
#include "es/adts.h"

#include <array>
#include <cstdio>

#include "ts/trace.h"

namespace korvane {
namespace {

// Indexed by sampling_frequency_index; 12 to 15 have no rate.
constexpr std::array<uint32_t, 16> kSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                                   16000, 12000, 11025, 8000,  0,     0,     0,     0};

// Indexed by profile; the MPEG-2 names (ID bit set) and the MPEG-4 ones.
constexpr std::array<const char*, 4> kMpeg2ProfileNames = {"Main Profile", "LC", "SSR", "(Reverved)"};
constexpr std::array<const char*, 4> kMpeg4ProfileNames = {"AAC_MAIN", "AAC_LC", "AAC_SSR", "AAC_LTP"};

// Indexed by channel_configuration, which is not a channel count: 7 stands for the eight channels
// of 7.1.
constexpr std::array<const char*, 8> kChannelLabels = {
    "custom",           "mono(C)",
    "stereo(L,R)",      "3ch(C,L,R)",
    "4ch(C,L,R,BC)",    "5ch(C,L,R,BL,BR)",
    "5.1ch(C,L,R,BL,BR,LFE)", "7.1ch(C,L,R,BL,BR,SL,SR,LFE)"};
constexpr std::array<const char*, 8> kChannelShortLabels = {"custom", "1", "2", "3", "4", "5", "5.1", "7.1"};

constexpr const char* kUnknownChannels = "UnKnown";

const char* profile_name(uint32_t id, uint32_t profile) {
  if (profile >= 4) return "";
  if (id == 1) return kMpeg2ProfileNames[profile];
  if (id == 0) return kMpeg4ProfileNames[profile];
  return "";
}

}  // namespace

// The mask 0xF6 drops ID (0x08) and protection_absent (0x01), so a second byte of F0, F1, F8 or F9
// passes.
int IsAdtsSync(const uint8_t* p) {
  // syncword all ones and layer 00; ID and protection_absent may be anything.
  return p[0] == 0xFF && (p[1] & 0xF6) == 0xF0 ? 0 : 1;
}

int ParseAdtsHeader(const uint8_t* p, AdtsHeader& header) {
  header.id = (p[1] & 0x08) != 0 ? 1 : 0;                  // ID
  header.profile = p[2] >> 6;                              // profile
  header.sampling_frequency = kSampleRates[(p[2] >> 2) & 0x0F];  // sampling_frequency_index
  // The low bit of p[2] is the top bit, worth 4: with it set and p[3] = 0x80 the value is 4 + 2 =
  // 6, 5.1ch.
  header.channel_configuration = (p[2] & 0x01) * 4u + (p[3] >> 6);  // channel_configuration, 3 bits over 2 bytes
  header.frame_length = (p[3] & 0x03) * 2048u + p[4] * 8u + (p[5] >> 5);  // aac_frame_length, 13 bits
  trace("frame_length=%d\n", static_cast<int>(header.frame_length));
  // 8191 bytes at 96 kHz overflow 32 bits before the division.
  header.bitrate = static_cast<uint32_t>(uint64_t{header.frame_length} * 8 * header.sampling_frequency / 1024);
  // The header is filled even on -1; its bitrate is then 0 too.
  return header.sampling_frequency != 0 ? 0 : -1;
}

std::string FormatAdtsLabel(const AdtsHeader& header) {
  const std::string channels = AdtsChannelLabel(static_cast<int8_t>(header.channel_configuration));
  char line[512];
  // A 512-byte frame at 48000 Hz has a bitrate of 512 × 8 × 48000 / 1024 = 192000 and prints as
  // 192.000kbps.
  std::snprintf(line, sizeof line, "[%s-AAC %s] %dHz %s %.3fkbps %dByte", header.id == 0 ? "MPEG4" : "MPEG2",
                profile_name(header.id, header.profile), static_cast<int>(header.sampling_frequency),
                channels.c_str(), header.bitrate * 0.001, static_cast<int>(header.frame_length));
  return line;
}

std::string AdtsChannelLabel(int8_t value) {
  // Negative values must be refused before the cast to size_t, which would turn -1 into a huge
  // index.
  if (value < 0 || value >= static_cast<int8_t>(kChannelLabels.size())) return kUnknownChannels;
  return kChannelLabels[static_cast<size_t>(value)];
}

std::string ChannelShortLabel(int8_t value) {
  if (value < 0 || value >= static_cast<int8_t>(kChannelShortLabels.size())) return kUnknownChannels;
  return kChannelShortLabels[static_cast<size_t>(value)];
}

}  // namespace korvane
