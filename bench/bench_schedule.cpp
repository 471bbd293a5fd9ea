// The schedule search on its own, for bench/schedule.sh.
//
//   bench_schedule make CLIP OUT BYTES   OUT: copies of CLIP (a 10.00 s
//       ffmpeg recording at 25 fps) one after another with their PCR, PTS and
//       DTS moved on by 10 s a copy, until OUT holds BYTES; a TOT every 5 s
//       and EIT p/f every second put in, announcing a programme from
//       00:10:03 to 00:30:03 of the recording's clock.
//   bench_schedule flood CLIP OUT BYTES tdt|eit PER_100   as make, with
//       the programme from 00:00:15 to 00:00:35 and PER_100 SI packets after
//       every 100 of the clip: a TDT on the clock's whole second, or an EIT
//       p/f section of another service.
//   bench_schedule find FILE             find_schedule on FILE (service 1,
//       PCR and MPEG-2 video on PID 0x100, ffmpeg's defaults); prints the
//       positions and the bytes read, and the seconds taken.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ts/crc32.h"
#include "schedule/find_schedule.h"
#include "ts/big_file.h"
#include "ts/layout.h"

namespace {

using Bytes = std::vector<uint8_t>;
// PCR bases, PTS and DTS are 33-bit counters, so every moved value is taken modulo this.
constexpr uint64_t kWrap = uint64_t{1} << 33;
constexpr uint64_t kClipTicks = 10 * 90000;
constexpr uint32_t kClockStart = 20 * 3600;
// The day put_time writes for every time. It does not advance, so times handed to put_time have to
// stay below 86400 s.
constexpr uint16_t kMjd = 60379;

// Two decimal digits in one byte, tens in the high nibble: 59 gives 0x59. Values above 99 do not
// fit.
uint8_t bcd(unsigned v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// Appends five bytes: the day, high byte first, then hours, minutes and seconds in BCD. 72603 s
// ends in 0x20 0x10 0x03, that is 20:10:03.
void put_time(Bytes& s, uint32_t seconds) {
  s.push_back(kMjd >> 8);
  s.push_back(kMjd & 0xFF);
  s.push_back(bcd(seconds / 3600));
  s.push_back(bcd(seconds / 60 % 60));
  s.push_back(bcd(seconds % 60));
}

// Completes a section whose bytes 1 and 2 are still placeholders. The length counts what follows
// those three header bytes plus the 4 CRC bytes not yet appended: a 10-byte TOT gets 11. It has to
// be written before the CRC is computed, because the CRC covers it.
void close_section(Bytes& s, uint8_t flags) {
  const size_t length = s.size() - 3 + 4;
  s[1] = static_cast<uint8_t>(flags | (length >> 8));
  s[2] = static_cast<uint8_t>(length);
  const uint32_t crc = korvane::section_crc32(s);
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<uint8_t>(crc >> (8 * i)));
}

// Wraps one whole section in a single packet, so the section may hold at most 183 bytes; the rest
// stays 0xFF stuffing. `cc` is the PID's continuity counter, owned by the caller and stepped here
// from 15 back to 0.
Bytes packet(uint16_t pid, const Bytes& section, uint8_t& cc) {
  Bytes p(188, 0xFF);
  p[0] = 0x47;
  p[1] = static_cast<uint8_t>(0x40 | (pid >> 8));
  p[2] = static_cast<uint8_t>(pid);
  p[3] = static_cast<uint8_t>(0x10 | cc);
  cc = (cc + 1) & 15;
  // Pointer field: the section starts at the very next byte.
  p[4] = 0;
  std::memcpy(p.data() + 5, section.data(), section.size());
  return p;
}

Bytes tot(uint32_t seconds) {
  Bytes s{0x73, 0, 0};
  put_time(s, seconds);
  // An empty descriptor loop: the low 12 bits of these two bytes are its length, 0.
  s.push_back(0xF0);
  s.push_back(0x00);
  close_section(s, 0x70);
  return s;
}

Bytes tdt(uint32_t seconds) {
  Bytes s{0x70, 0x70, 5};
  put_time(s, seconds);
  return s;
}

Bytes eit_of(uint16_t service, uint8_t section_number, uint16_t event_id, uint32_t start, uint32_t duration,
             const char* name) {
  Bytes s{0x4E, 0, 0, static_cast<uint8_t>(service >> 8), static_cast<uint8_t>(service), 0xC1, section_number, 1,
          0x00, 0x04, 0x20, 0xFA, 1, 0x4E};
  s.push_back(static_cast<uint8_t>(event_id >> 8));
  s.push_back(static_cast<uint8_t>(event_id));
  put_time(s, start);
  s.push_back(bcd(duration / 3600));
  s.push_back(bcd(duration / 60 % 60));
  s.push_back(bcd(duration % 60));
  Bytes d{0x4D, 0, 'f', 'r', 'e', static_cast<uint8_t>(std::strlen(name))};
  d.insert(d.end(), name, name + std::strlen(name));
  d.push_back(0);
  d[1] = static_cast<uint8_t>(d.size() - 2);
  s.push_back(static_cast<uint8_t>(0x80 | (d.size() >> 8)));
  s.push_back(static_cast<uint8_t>(d.size()));
  s.insert(s.end(), d.begin(), d.end());
  close_section(s, 0xF0);
  return s;
}

Bytes eit(uint8_t section_number, uint16_t event_id, uint32_t start, uint32_t duration, const char* name) {
  return eit_of(1, section_number, event_id, start, duration, name);
}

// The 33 bits lie in five bytes as groups of 3, 15 and 15, each followed by a marker bit that must
// stay 1. The prefix in the top of p[0] is kept. Moving 0 on by 900000 turns 21 00 01 00 01 into
// 21 00 37 77 41.
void shift_timestamp(uint8_t* p, uint64_t by) {
  uint64_t v = (uint64_t{p[0] & 0x0Eu} << 29) | (uint64_t{p[1]} << 22) | (uint64_t{p[2] & 0xFEu} << 14) |
               (uint64_t{p[3]} << 7) | (p[4] >> 1);
  v = (v + by) % kWrap;
  p[0] = static_cast<uint8_t>((p[0] & 0xF1) | ((v >> 29) & 0x0E));
  p[1] = static_cast<uint8_t>(v >> 22);
  p[2] = static_cast<uint8_t>(((v >> 14) & 0xFE) | 1);
  p[3] = static_cast<uint8_t>(v >> 7);
  p[4] = static_cast<uint8_t>(((v << 1) & 0xFE) | 1);
}

// Moves the packet's PCR and its PES header's PTS/DTS on by `by` ticks; the
// PCR base after the move, when it has one.
std::optional<uint64_t> shift_packet(uint8_t* p, uint64_t by) {
  std::optional<uint64_t> pcr;
  size_t at = 4;
  if (p[3] & 0x20) {
    // A PCR needs the flags byte and six more, hence a field length of at least 7.
    if (p[4] >= 7 && (p[5] & 0x10)) {
      uint8_t* b = p + 6;
      uint64_t base = (uint64_t{b[0]} << 25) | (uint64_t{b[1]} << 17) | (uint64_t{b[2]} << 9) | (uint64_t{b[3]} << 1) |
                      (b[4] >> 7);
      base = (base + by) % kWrap;
      b[0] = static_cast<uint8_t>(base >> 25);
      b[1] = static_cast<uint8_t>(base >> 17);
      b[2] = static_cast<uint8_t>(base >> 9);
      b[3] = static_cast<uint8_t>(base >> 1);
      // The base's last bit shares this byte with reserved and extension bits, which stay as they
      // are: the move is a whole number of base ticks.
      b[4] = static_cast<uint8_t>((b[4] & 0x7F) | ((base & 1) << 7));
      pcr = base;
    }
    // p[4] can push `at` past the packet's end; the bound below catches that before the PES header
    // is read.
    at += 1 + p[4];
  }
  // 19 bytes are the 9 fixed PES header bytes plus room for a PTS and a DTS of 5 each.
  if ((p[1] & 0x40) && (p[3] & 0x10) && at + 19 <= 188) {
    uint8_t* pes = p + at;
    if (pes[0] == 0 && pes[1] == 0 && pes[2] == 1 && (pes[6] & 0xC0) == 0x80) {
      // 2 means a PTS alone, 3 a PTS with a DTS straight after it.
      const uint8_t flags = pes[7] >> 6;
      if (flags & 2) shift_timestamp(pes + 9, by);
      if (flags == 3) shift_timestamp(pes + 14, by);
    }
  }
  return pcr;
}

// What make puts in: the programme's start after the clock's start and its
// length, in seconds, and a flood of SI packets (`per_100` after every 100
// packets of the clip): a TDT on the clock's whole second, or an EIT p/f
// section of another service spanning two packets.
struct Content {
  uint32_t start = 603;
  uint32_t length = 1200;
  enum class Flood { none, tdt, eit } flood = Flood::none;
  uint32_t per_100 = 0;
};

int make(const char* clip_path, const char* out_path, uint64_t target, const Content& content = {}) {
  std::ifstream in(clip_path, std::ios::binary);
  const Bytes clip((std::istreambuf_iterator<char>(in)), {});
  if (clip.size() < 188 * 100) return 1;
  std::ofstream out(out_path, std::ios::binary);
  uint64_t written = 0, first_pcr = 0;
  bool have_first = false;
  uint8_t cc12 = 0, cc14 = 0;
  uint64_t next_tot = 0, next_eit = 0;
  const uint32_t start = kClockStart + content.start, length = content.length;
  const Bytes other = eit_of(2, 0, 9, kClockStart, 60, std::string(120, 'x').c_str());
  uint64_t flood_due = 0, last_t = 0;
  Bytes chunk;
  for (uint64_t copy = 0; written < target; ++copy) {
    chunk.assign(clip.begin(), clip.end() - static_cast<long>(clip.size() % 188));
    Bytes with_si;
    with_si.reserve(chunk.size() + (1 << 16));
    for (size_t at = 0; at + 188 <= chunk.size(); at += 188) {
      uint8_t* p = chunk.data() + at;
      const std::optional<uint64_t> pcr = shift_packet(p, copy * kClipTicks);
      with_si.insert(with_si.end(), p, p + 188);
      for (flood_due += content.per_100; flood_due >= 100 && have_first; flood_due -= 100) {
        const Bytes q = content.flood == Content::Flood::tdt
                            ? packet(0x14, tdt(kClockStart + static_cast<uint32_t>(last_t / 90000)), cc14)
                            : packet(0x12, other, cc12);
        with_si.insert(with_si.end(), q.begin(), q.end());
      }
      if (!pcr || ((p[1] & 0x1F) << 8 | p[2]) != 0x100) continue;
      if (!have_first) first_pcr = *pcr, have_first = true;
      const uint64_t t = (*pcr - first_pcr + kWrap) % kWrap;
      last_t = t;
      if (t >= next_tot) {
        next_tot += 5 * 90000;
        const Bytes q = packet(0x14, tot(kClockStart + static_cast<uint32_t>(t / 90000)), cc14);
        with_si.insert(with_si.end(), q.begin(), q.end());
      }
      if (t >= next_eit) {
        next_eit += 90000;
        const bool during = t / 90000 >= content.start + 7;
        const Bytes s0 =
            during ? eit(0, 2, start, length, "Le Programme") : eit(0, 1, kClockStart, content.start, "Avant");
        const Bytes s1 = during ? eit(1, 3, start + length, 600, "Apres") : eit(1, 2, start, length, "Le Programme");
        for (const Bytes* s : {&s0, &s1}) {
          const Bytes q = packet(0x12, *s, cc12);
          with_si.insert(with_si.end(), q.begin(), q.end());
        }
      }
    }
    out.write(reinterpret_cast<const char*>(with_si.data()), static_cast<std::streamsize>(with_si.size()));
    written += with_si.size();
  }
  return out.good() ? 0 : 1;
}

// Returns 1 when the file cannot be opened or its layout is not recognised, 2 when no schedule is
// found. Layout detection runs before the clock starts, so the seconds cover find_schedule alone.
int find(const char* path) {
  using namespace korvane;
  BigFile file;
  if (open(file, path) != 0) return 1;
  TsInfo info{};
  info.filesize = file.size;
  const int layout = detect_layout(file, info);
  close(file);
  if (layout != kLayoutOk) return 1;
  ScheduleRequest request;
  request.packetsize = info.packetsize;
  request.headerdummy = info.headerdummy;
  request.dummylength = info.dummylength;
  request.filesize = info.filesize;
  request.service_id = 1;
  request.pcr_pid = 0x100;
  request.video_pid = 0x100;
  request.video_stream_type = 0x02;
  const auto begin = std::chrono::steady_clock::now();
  const ScheduleResult r = find_schedule(path, request);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (r.outcome != ScheduleOutcome::found) {
    std::printf("outcome %d error %d bytes_read %llu\n", static_cast<int>(r.outcome), r.error,
                static_cast<unsigned long long>(r.bytes_read));
    return 2;
  }
  // An endpos of -1 stands for a schedule without an end position.
  std::printf("startpos %llu endpos %lld bytes_read %llu seconds %.4f name %s\n",
              static_cast<unsigned long long>(r.schedule->startpos),
              r.schedule->endpos ? static_cast<long long>(*r.schedule->endpos) : -1LL,
              static_cast<unsigned long long>(r.bytes_read), seconds, r.schedule->name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "make") return make(argv[2], argv[3], std::stoull(argv[4]));
  if (argc == 3 && std::string(argv[1]) == "find") return find(argv[2]);
  if (argc == 7 && std::string(argv[1]) == "flood") {
    Content content;
    content.start = 15;
    content.length = 20;
    content.flood = std::string(argv[5]) == "tdt" ? Content::Flood::tdt : Content::Flood::eit;
    content.per_100 = static_cast<uint32_t>(std::stoul(argv[6]));
    return make(argv[2], argv[3], std::stoull(argv[4]), content);
  }
  std::fprintf(stderr, "usage: bench_schedule make CLIP OUT BYTES | flood CLIP OUT BYTES tdt|eit PER_100 | find FILE\n");
  return 2;
}
