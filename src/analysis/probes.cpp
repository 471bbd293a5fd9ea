/*
 * Looks for a codec header in one packet window and decodes the first one found, giving nothing
 * when the search fails. The AAC and MPEG-2 probes walk the bytes here and check the window before
 * they read, while the H.264 and HEVC probes cut it to one packet and leave the search to the
 * parsers. Only the AAC probe carries state between calls, in the caller's pattern.
 */
#include "analysis/probes.h"

#include <algorithm>
#include <cinttypes>

#include "es/byte_readers.h"
#include "ts/trace.h"
#include "ts/ts_info.h"

namespace korvane {
namespace {

// Packet offsets the searches run over.
constexpr uint32_t kPesSearchSteps = 188;       // start code at 4..191, stream id at 7..194
// 7 + 175 = 182, and six header bytes from there end at 187, the last byte of a 188-byte packet.
constexpr uint32_t kAdtsLastStep = 175;         // header at offset 182 at the latest
constexpr uint32_t kAdtsHeaderBytes = 6;        // ParseAdtsHeader reads bytes 0 to 5
constexpr uint32_t kSequenceSearchSteps = 177;  // start code at 4..180
constexpr uint32_t kSequenceWindow = 12;        // start code and the 8 bytes after it

// Adds in 64 bits so that the sum cannot wrap.
bool fits(std::span<const uint8_t> window, uint32_t at, uint32_t count) {
  return static_cast<uint64_t>(at) + count <= window.size();
}

}  // namespace

std::optional<AdtsHeader> probe_aac(std::span<const uint8_t> window, AdtsPattern& pattern, uint64_t pos) {
  const uint8_t* p = window.data();

  // The PES start of an MPEG audio stream (stream ids 0xC0 to 0xC7).
  uint32_t k = 0;
  bool pes_found = false;
  for (; k < kPesSearchSteps && fits(window, 4 + k, 4); ++k) {
    if (p[4 + k] == 0 && p[5 + k] == 0 && p[6 + k] == 1 && p[7 + k] >= 0xC0 && p[7 + k] <= 0xC7) {
      pes_found = true;
      break;
    }
  }
  if (!pes_found) return std::nullopt;
  if (trace_enabled()) trace("AAC - readpos %" PRIx64 " stream_id=%#x\n", pos, p[7 + k]);

  // The ADTS header after the stream id. The first sync word seen on a stream
  // fixes its pattern; later headers must match the pattern.
  std::optional<uint32_t> header_at;
  // Starts at the byte right after the stream id (7 + k), so the rest of the PES header is stepped
  // through too.
  for (uint32_t step = k + 1; step <= kAdtsLastStep; ++step) {
    const uint32_t at = 7 + step;
    if (!fits(window, at, kAdtsHeaderBytes)) break;
    if (!pattern.known) {
      if (IsAdtsSync(p + at) == 0) {
        // The pattern is fixed before the header is decoded, and stays fixed when decoding then
        // fails.
        for (size_t b = 0; b < 4; ++b) pattern.bytes[b] = static_cast<uint8_t>(p[at + b] & kAdtsCompareMask[b]);
        pattern.known = true;
        header_at = at;
        break;
      }
    } else if (MaskedCompare(p + at, kAdtsCompareMask.data(), pattern.bytes.data(), 4) == 0) {
      header_at = at;
      break;
    }
  }
  if (!header_at) return std::nullopt;

  AdtsHeader header{};
  if (ParseAdtsHeader(p + *header_at, header) != 0) return std::nullopt;
  return header;
}

std::optional<SequenceHeader> probe_mpeg2(std::span<const uint8_t> window) {
  const uint8_t* p = window.data();
  for (uint32_t k = 0; k < kSequenceSearchSteps && fits(window, 4 + k, kSequenceWindow); ++k) {
    if (ReadBE32(p + 4 + k) != 0x000001B3u) continue;
    SequenceHeader header{};
    // The first start code decides: one that does not decode ends the search.
    if (ParseSequenceHeader(header, p + 8 + k) != 0) return std::nullopt;
    return header;
  }
  return std::nullopt;
}

std::optional<AvcSps> probe_h264(std::span<const uint8_t> window) {
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(window.size(), kTsPacketSize));
  if (count < 4) return std::nullopt;
  // Counts from 1, with 0 for none: at fpos 40 in 188 bytes the parser gets offset 39 and the 149
  // bytes left.
  const uint32_t fpos = AVC_FindSPS(window.data(), count);
  if (fpos == 0 || fpos > count) return std::nullopt;
  AvcSps sps{};
  AvcParseState state{};
  AVC_ParseSPS(window.data() + fpos - 1, count + 1 - fpos, sps, state);
  if (trace_enabled()) {
    const uint8_t* nal = window.data() + fpos - 1;
    trace("AVC= %x %x %x (fpos=%d)\n", nal[0], fpos < count ? nal[1] : 0u, fpos + 1 < count ? nal[2] : 0u,
          static_cast<int>(fpos));
    trace("lastpos %u before_vui %u before_nal %u before_vcl %u spslength %u overbuf %u\n", state.lastpos,
          state.before_vui, state.before_nal, state.before_vcl, state.spslength, state.overbuf);
  }
  return sps;
}

std::optional<HevcSps> probe_hevc(std::span<const uint8_t> window) {
  const std::span<const uint8_t> packet = window.first(std::min<size_t>(window.size(), kTsPacketSize));
  if (packet.size() < 4) return std::nullopt;
  // Searches behind the four-byte packet header, so `at` counts from there: 20 means packet offset
  // 24.
  const size_t at = FindHevcNal(packet.subspan(4), kHevcNalSps);
  if (at == 0) return std::nullopt;
  HevcSps sps;
  const HevcSpsStatus status = ParseHevcSps(packet.subspan(4 + at), sps);
  if (trace_enabled()) trace("HEVC SPS at %zu: status %d\n", 4 + at, static_cast<int>(status));
  if (status != HevcSpsStatus::ok) return std::nullopt;
  return sps;
}

}  // namespace korvane
