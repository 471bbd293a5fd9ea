#include "ts/psi.h"

#include <algorithm>

namespace korvane {

void decode_header(TsPacketHeader& h, const uint8_t* p) {
  h.sync = p[0];
  h.transport_error_indicator = (p[1] & 0x80) ? 1 : 0;
  h.payload_unit_start_indicator = (p[1] & 0x40) ? 1 : 0;
  h.transport_priority = (p[1] & 0x20) ? 1 : 0;
  h.pid = static_cast<uint16_t>(((p[1] << 8) | p[2]) & 0x1FFF);
  h.transport_scrambling_control = static_cast<uint8_t>(p[3] >> 6);
  h.adaptation_field_control = static_cast<uint8_t>((p[3] >> 4) & 0x03);
  h.continuity_counter = static_cast<uint8_t>(p[3] & 0x0F);
}

int find_pid(uint16_t pid, const uint16_t* pids, uint32_t count) {
  if (count == 0) return -1;
  for (uint16_t i = 0; i < count; ++i) {
    if (pids[i] == pid) return i;
    if (i == 0xFFFF) break;
  }
  return -1;
}

bool is_kept_stream_type(uint8_t t) {
  return t == 0x02 || t == 0x04 || t == 0x0F || t == 0x1B || t == 0x24 || (t >= 0x80 && t <= 0x86) || t == 0xA1 ||
         t == 0xA2;
}

namespace {

// One packet of the walk: its bytes from the sync byte, cut at the packet's end
// or the end of the valid bytes, whichever comes first.
struct PsiPacket {
  const uint8_t* p;
  uint32_t size;
  bool has(uint32_t count) const { return count <= size; }
  uint32_t u16(uint32_t at) const { return (uint32_t{p[at]} << 8) | p[at + 1]; }
};

// Section header test shared by the PAT and the PMT: pointer_field 0, the
// table_id, section_syntax_indicator 1 / '0' / reserved 11, and reserved 11
// ahead of version_number.
bool section_header_ok(const PsiPacket& pk, uint8_t table_id) {
  return pk.has(11) && pk.p[4] == 0 && pk.p[5] == table_id && (pk.p[6] & 0xF0) == 0xB0 &&
         (pk.p[10] & 0xC0) == 0xC0;
}

// Walks the packets as the readers do: from the first sync byte, resyncing
// byte by byte on a lost sync, `packetsize` on after each packet. `visit`
// returns false to end the walk.
template <typename Visit>
void walk_packets(std::span<const uint8_t> buffer, const TsInfo& info, Visit visit) {
  const uint32_t valid = static_cast<uint32_t>(std::min<size_t>(info.dreadsize, buffer.size()));
  if (valid <= 16 || info.packetsize == 0) return;
  const uint32_t last = valid - 16;
  const uint8_t* base = buffer.data();
  // The chunk has just been copied in and is mostly out of the caches: the
  // header a few packets ahead is asked for now, so that the walk does not
  // wait on memory at every packet.
  const uint32_t ahead = 32 * info.packetsize;
  for (uint32_t off = info.dummylength; off < last; off += info.packetsize) {
    if (valid - off > ahead) __builtin_prefetch(base + off + ahead);
    while (base[off] != kSyncByte) {
      ++off;
      if (off > last) break;
    }
    if (off >= valid || base[off] != kSyncByte) continue;
    PsiPacket pk{base + off, std::min(kTsPacketSize, valid - off)};
    TsPacketHeader h;
    decode_header(h, pk.p);
    if (!visit(h, pk)) return;
  }
}

}  // namespace

int read_pat(std::span<const uint8_t> buffer, TsInfo& info) {
  info.pmtpidcount = 0;
  walk_packets(buffer, info, [&](const TsPacketHeader& h, const PsiPacket& pk) {
    if (h.pid != 0 || !section_header_ok(pk, 0x00)) return true;
    const uint32_t section_length = pk.u16(6) & 0x0FFF;
    if (section_length < 9) return true;  // shorter than its fixed fields
    const uint32_t loop_length = section_length - 9;
    info.patpos = uint64_t{info.headerdummy} + static_cast<uint64_t>(pk.p - buffer.data()) - info.dummylength;
    for (uint32_t j = 0; j < loop_length; j += 4) {
      const uint32_t at = 13 + j;
      if (!pk.has(at + 4) || info.pmtpidcount >= kTableEntries) break;
      info.pmtpid[info.pmtpidcount++] = pk.u16(at + 2) & 0x1FFF;
    }
    return false;  // only the first PAT counts
  });
  return info.pmtpidcount == 0 ? 1 : 0;
}

int read_pmt(std::span<const uint8_t> buffer, TsInfo& info) {
  walk_packets(buffer, info, [&](const TsPacketHeader& h, const PsiPacket& pk) {
    if (!h.payload_unit_start_indicator || !section_header_ok(pk, 0x02) || !pk.has(17)) return true;
    const uint32_t section_length = pk.u16(6) & 0x0FFF;
    const uint32_t program_info_length = pk.u16(15) & 0x0FFF;
    if (section_length < 13 + program_info_length) return true;
    const uint32_t loop_start = 17 + program_info_length;
    const uint32_t loop_length = section_length - 13 - program_info_length;
    const uint32_t kept_before = info.streamcount;
    for (uint32_t j = 0; j < loop_length;) {
      const uint32_t at = loop_start + j;
      if (!pk.has(at + 5)) break;  // the section runs past the packet
      const uint8_t stream_type = pk.p[at];
      const uint16_t elementary_pid = static_cast<uint16_t>(pk.u16(at + 1) & 0x1FFF);
      const uint32_t es_info_length = pk.u16(at + 3) & 0x0FFF;
      if (is_kept_stream_type(stream_type) && info.streamcount < kTableEntries &&
          find_pid(elementary_pid, info.elementarypid, info.streamcount) < 0) {
        info.streamtype[info.streamcount] = stream_type;
        info.elementarypid[info.streamcount] = elementary_pid;
        ++info.streamcount;
      }
      j += 5 + es_info_length;
    }
    if (kept_before == 0 && info.streamcount > 0) {
      info.program_number = static_cast<uint16_t>(pk.u16(8));  // program_number
      info.pcr_pid = static_cast<uint16_t>(pk.u16(13) & 0x1FFF);  // PCR_PID
    }
    return true;
  });
  return info.streamcount == 0 ? 1 : 0;
}

}  // namespace korvane
