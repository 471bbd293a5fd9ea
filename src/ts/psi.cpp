#include "ts/psi.h"

#include <algorithm>
#include <map>

#include "ts/section_assembler.h"
#include "ts/section_cursor.h"

namespace korvane {

void decode_header(TsPacketHeader& h, const uint8_t* p) {
  h.sync = p[0];
  h.transport_error_indicator = (p[1] & 0x80) ? 1 : 0;
  h.payload_unit_start_indicator = (p[1] & 0x40) ? 1 : 0;
  h.transport_priority = (p[1] & 0x20) ? 1 : 0;
  h.pid = packet_pid(p);
  h.transport_scrambling_control = static_cast<uint8_t>(p[3] >> 6);
  h.adaptation_field_control = static_cast<uint8_t>((p[3] >> 4) & 0x03);
  h.continuity_counter = static_cast<uint8_t>(p[3] & 0x0F);
}

std::optional<size_t> payload_offset(std::span<const uint8_t> packet) {
  const size_t size = std::min<size_t>(packet.size(), kTsPacketSize);
  if (size < 4) return std::nullopt;
  const uint8_t adaptation_field_control = (packet[3] >> 4) & 0x3;
  if ((adaptation_field_control & 0x1) == 0) return std::nullopt;
  size_t at = 4;
  if (adaptation_field_control & 0x2) {
    if (size < 5) return std::nullopt;
    at += 1 + size_t{packet[4]};  // adaptation_field_length
  }
  if (at >= size) return std::nullopt;
  return at;
}

std::optional<uint64_t> read_pcr_base(std::span<const uint8_t> packet) {
  if (packet.size() < kTsPacketSize) return std::nullopt;
  const uint8_t adaptation_field_control = (packet[3] >> 4) & 0x3;
  if ((adaptation_field_control & 0x2) == 0) return std::nullopt;
  const uint8_t adaptation_field_length = packet[4];
  if (adaptation_field_length < 7 || adaptation_field_length > 183) return std::nullopt;
  const bool pcr_flag = packet[5] & 0x10;
  if (!pcr_flag) return std::nullopt;
  const uint8_t* p = packet.data() + 6;  // program_clock_reference_base, reserved, extension
  return (uint64_t{p[0]} << 25) | (uint64_t{p[1]} << 17) | (uint64_t{p[2]} << 9) | (uint64_t{p[3]} << 1) |
         (p[4] >> 7);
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

bool is_read_video_type(uint8_t t) { return t == 0x02 || t == 0x1B || t == 0x24; }

namespace {

// The fields from table_id to last_section_number that a PAT and a PMT
// section share.
struct TableHeader {
  uint8_t table_id = 0;
  bool section_syntax_indicator = false;
  uint16_t section_length = 0;
  uint16_t id = 0;  // transport_stream_id or program_number
  uint8_t version_number = 0;
  bool current_next_indicator = false;
  uint8_t section_number = 0;
  uint8_t last_section_number = 0;
};

TableHeader read_table_header(SectionCursor& c) {
  TableHeader h;
  h.table_id = c.u8();                                   // table_id
  const uint16_t length_word = c.u16();                  // section_syntax_indicator, '0', reserved, section_length
  h.section_syntax_indicator = (length_word & 0x8000) != 0;
  h.section_length = static_cast<uint16_t>(length_word & 0x0FFF);
  h.id = c.u16();                                        // transport_stream_id / program_number
  const uint8_t version_word = c.u8();                   // reserved, version_number, current_next_indicator
  h.version_number = static_cast<uint8_t>((version_word >> 1) & 0x1F);
  h.current_next_indicator = (version_word & 0x01) != 0;
  h.section_number = c.u8();                             // section_number
  h.last_section_number = c.u8();                        // last_section_number
  return h;
}

// A section of `table_id` in force now, whose section_length spans it.
bool is_current_table(const TableHeader& h, uint8_t table_id, std::span<const uint8_t> section) {
  return h.table_id == table_id && h.section_syntax_indicator && h.current_next_indicator &&
         section.size() == 3u + h.section_length;
}

}  // namespace

bool parse_pat(std::span<const uint8_t> section, ProgramAssociation& pat) {
  SectionCursor c(section);
  const TableHeader h = read_table_header(c);
  if (c.failed() || !is_current_table(h, 0x00, section)) return false;
  pat.transport_stream_id = h.id;
  pat.version_number = h.version_number;
  pat.section_number = h.section_number;
  pat.last_section_number = h.last_section_number;
  pat.programs.clear();
  while (c.remaining() >= 4 + 4) {
    const uint16_t program_number = c.u16();                         // program_number
    const uint16_t pid = static_cast<uint16_t>(c.u16() & 0x1FFF);  // reserved, network_PID or program_map_PID
    pat.programs.push_back(PatProgram{program_number, pid});
  }
  c.skip(4);  // CRC_32
  return !c.failed();
}

bool parse_pmt(std::span<const uint8_t> section, ProgramMap& pmt) {
  SectionCursor c(section);
  const TableHeader h = read_table_header(c);
  pmt.PCR_PID = static_cast<uint16_t>(c.u16() & 0x1FFF);  // reserved, PCR_PID
  const size_t program_info_length = c.u16() & 0x0FFFu;   // reserved, program_info_length
  c.skip(program_info_length);                            // descriptors
  if (c.failed() || !is_current_table(h, 0x02, section)) return false;
  pmt.program_number = h.id;
  pmt.version_number = h.version_number;
  pmt.streams.clear();
  while (c.remaining() > 4) {
    const uint8_t stream_type = c.u8();                                       // stream_type
    const uint16_t elementary_PID = static_cast<uint16_t>(c.u16() & 0x1FFF);  // reserved, elementary_PID
    const size_t es_info_length = c.u16() & 0x0FFFu;                          // reserved, ES_info_length
    c.skip(es_info_length);                                                   // descriptors
    if (c.failed() || c.remaining() < 4) return false;
    pmt.streams.push_back(PmtEntry{stream_type, elementary_PID});
  }
  c.skip(4);  // CRC_32
  return !c.failed();
}

uint16_t first_video_pid(const TsInfo& info) {
  for (uint32_t i = 0; i < info.streamcount; ++i) {
    if (is_read_video_type(info.streamtype[i])) return info.elementarypid[i];
  }
  return 0x1FFF;
}

uint8_t stream_type_of(const TsInfo& info, uint16_t pid) {
  const int i = find_pid(pid, info.elementarypid, info.streamcount);
  return i < 0 ? 0 : info.streamtype[i];
}

namespace {

// One packet of the walk: its bytes from the sync byte, cut at the packet's end
// or the end of the valid bytes, whichever comes first.
struct PsiPacket {
  const uint8_t* p;
  uint32_t size;
  uint64_t pos;  // file offset of its packet unit
  std::span<const uint8_t> bytes() const { return {p, size}; }
};

// Walks the packets from the first sync byte, resyncing byte by byte on a
// lost sync, `packetsize` on after each packet. `visit` returns false to end
// the walk.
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
    const uint64_t pos = uint64_t{info.headerdummy} + off - std::min(off, info.dummylength);
    PsiPacket pk{base + off, std::min(kTsPacketSize, valid - off), pos};
    TsPacketHeader h;
    decode_header(h, pk.p);
    if (!visit(h, pk)) return;
  }
}

// The first whole, current PAT of the buffer: the sections of one version,
// gathered until each section_number up to last_section_number has come (a
// section of another version or table starts the gathering again), and
// patpos the first of them to come. A PAT whose other sections the buffer
// lacks gives the services of those it holds.
std::optional<ProgramAssociation> first_pat(std::span<const uint8_t> buffer, TsInfo& info) {
  std::map<uint8_t, ProgramAssociation> parts;  // by section_number
  SectionAssembler assembler({0x0000});
  std::vector<Section> sections;
  const auto same_table = [](const ProgramAssociation& a, const ProgramAssociation& b) {
    return a.transport_stream_id == b.transport_stream_id && a.version_number == b.version_number &&
           a.last_section_number == b.last_section_number;
  };
  walk_packets(buffer, info, [&](const TsPacketHeader& h, const PsiPacket& pk) {
    if (h.pid != 0x0000) return true;
    assembler.push(pk.bytes(), pk.pos, sections);
    for (const Section& s : sections) {
      ProgramAssociation pat;
      if (!parse_pat(s.bytes, pat) || pat.section_number > pat.last_section_number) continue;
      if (!parts.empty() && !same_table(parts.begin()->second, pat)) parts.clear();
      if (parts.empty()) info.patpos = s.pos;
      parts.emplace(pat.section_number, std::move(pat));
      if (parts.size() == size_t{parts.begin()->second.last_section_number} + 1) return false;
    }
    sections.clear();
    return true;
  });
  if (parts.empty()) return std::nullopt;
  ProgramAssociation whole = parts.begin()->second;
  whole.programs.clear();
  for (const auto& [number, part] : parts) {
    whole.programs.insert(whole.programs.end(), part.programs.begin(), part.programs.end());
  }
  return whole;
}

bool lists_kept_stream(const ProgramMap& pmt) {
  return std::any_of(pmt.streams.begin(), pmt.streams.end(),
                     [](const PmtEntry& e) { return is_kept_stream_type(e.stream_type); });
}

// The service the analysis follows, by the default rule: an index into `services`.
std::optional<size_t> default_service(const std::vector<Service>& services,
                                      const std::vector<std::optional<ProgramMap>>& maps) {
  const auto first = [&](auto qualifies) -> std::optional<size_t> {
    for (const bool one_segment : {false, true}) {
      for (size_t i = 0; i < services.size(); ++i) {
        if (is_one_segment_pmt_pid(services[i].pmt_pid) == one_segment && qualifies(i)) return i;
      }
    }
    return std::nullopt;
  };
  if (auto i = first([&](size_t i) { return services[i].has_video; })) return i;
  return first([&](size_t i) { return maps[i] && lists_kept_stream(*maps[i]); });
}

}  // namespace

ServiceTables read_tables(std::span<const uint8_t> buffer, TsInfo& info, std::optional<uint16_t> wanted) {
  ServiceTables out;
  info.pmtpidcount = 0;
  info.streamcount = 0;
  const std::optional<ProgramAssociation> pat = first_pat(buffer, info);
  if (!pat) return out;
  std::vector<uint16_t> pmt_pids;
  for (const PatProgram& program : pat->programs) {
    if (info.pmtpidcount < kTableEntries) info.pmtpid[info.pmtpidcount++] = program.pid;
    if (program.program_number == 0) continue;
    out.services.push_back(Service{program.program_number, program.pid, false, false});
    if (std::find(pmt_pids.begin(), pmt_pids.end(), program.pid) == pmt_pids.end()) pmt_pids.push_back(program.pid);
  }
  if (out.services.empty()) return out;

  // Each service's first whole PMT section, and which PIDs have packets.
  std::vector<std::optional<ProgramMap>> maps(out.services.size());
  std::vector<bool> seen(0x2000, false);
  SectionAssembler assembler(pmt_pids);
  std::vector<Section> sections;
  walk_packets(buffer, info, [&](const TsPacketHeader& h, const PsiPacket& pk) {
    seen[h.pid] = true;
    if (std::find(pmt_pids.begin(), pmt_pids.end(), h.pid) == pmt_pids.end()) return true;
    assembler.push(pk.bytes(), pk.pos, sections);
    for (const Section& s : sections) {
      ProgramMap pmt;
      if (!parse_pmt(s.bytes, pmt)) continue;
      for (size_t i = 0; i < out.services.size(); ++i) {
        const Service& service = out.services[i];
        if (service.pmt_pid != s.pid || service.program_number != pmt.program_number) continue;
        // A PMT that lists no kept stream gives way to a later one that does.
        if (!maps[i] || (!lists_kept_stream(*maps[i]) && lists_kept_stream(pmt))) maps[i] = pmt;
      }
    }
    sections.clear();
    return true;
  });
  for (size_t i = 0; i < out.services.size(); ++i) {
    if (!maps[i]) continue;
    out.services[i].has_video = std::any_of(maps[i]->streams.begin(), maps[i]->streams.end(), [&](const PmtEntry& e) {
      return is_read_video_type(e.stream_type) && seen[e.elementary_PID];
    });
  }

  std::optional<size_t> chosen;
  if (wanted) {
    for (size_t i = 0; i < out.services.size() && !chosen; ++i) {
      if (out.services[i].program_number == *wanted) chosen = i;
    }
    if (!chosen) {
      out.status = TablesStatus::no_service;
      return out;
    }
  } else {
    chosen = default_service(out.services, maps);
  }
  out.status = TablesStatus::no_pmt;
  if (!chosen || !maps[*chosen]) return out;
  const ProgramMap& pmt = *maps[*chosen];
  for (const PmtEntry& e : pmt.streams) {
    if (is_kept_stream_type(e.stream_type) && info.streamcount < kTableEntries &&
        find_pid(e.elementary_PID, info.elementarypid, info.streamcount) < 0) {
      info.streamtype[info.streamcount] = e.stream_type;
      info.elementarypid[info.streamcount] = e.elementary_PID;
      ++info.streamcount;
    }
  }
  if (info.streamcount == 0) return out;
  out.services[*chosen].chosen = true;
  info.program_number = pmt.program_number;
  info.pmt_pid = out.services[*chosen].pmt_pid;
  info.pcr_pid = pmt.PCR_PID;
  out.status = TablesStatus::ok;
  return out;
}

}  // namespace korvane
