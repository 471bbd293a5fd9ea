#include "analysis/scan.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "analysis/chunk_reader.h"
#include "es/byte_readers.h"
#include "ts/pes.h"
#include "ts/psi.h"
#include "ts/trace.h"

namespace korvane {
namespace {

constexpr uint8_t kStreamTypeMpeg2Video = 0x02;
constexpr uint8_t kStreamTypeAac = 0x0F;
constexpr uint8_t kStreamTypeH264 = 0x1B;
constexpr uint8_t kStreamTypeHevc = 0x24;
constexpr uint32_t kMinAudioRate = 48000;

// The chunk has just been copied in by the kernel and has left the caches by
// the time the walk reaches most of it; asking for the header a few packets
// ahead keeps the walk from waiting on memory at every packet.
constexpr uint32_t kPrefetchPackets = 32;

// The most a packet's probes read from its sync byte on is 195 bytes (the
// PES start code search of probe_aac); two units leave room.
constexpr uint32_t kProbeReach = 2 * kM2tsUnitSize;

// A packet's first two bytes as one load: the sync byte and the byte that
// holds payload_unit_start_indicator (0x40), in the machine's byte order.
uint16_t first_two(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
constexpr uint16_t kSyncAndStartMask = kLittleEndian ? 0x40FF : 0xFF40;
constexpr uint16_t kSyncAlone = kLittleEndian ? kSyncByte : kSyncByte << 8;

uint16_t pid_of(const uint8_t* p) { return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }

// A header read to its picture size; an SPS cut short by its packet leaves
// the size zero and gives no record.
bool has_picture_size(int32_t horizontal, int32_t vertical) { return horizontal > 0 && vertical > 0; }

// Channel layouts that count as a programme's layout: 3, 4, 5 and 7 are
// passed over as if the header had not been seen.
bool is_recorded_layout(uint32_t channel) { return channel < 3 || channel == 6; }

PacketOutcome on_aac(std::span<const uint8_t> window, uint64_t pos, uint16_t pid, AdtsPattern& pattern,
                     ScanState& state, PidList& pids, ScanContext& context) {
  std::optional<uint64_t> pts;
  if (pid == state.main_audio_pid) {
    const PesTimestamps times = read_pes_timestamps(window);
    pts = times.pts ? times.pts : times.dts;
    if (const std::optional<uint64_t> decoded = decoding_time(times)) {
      if (state.main_audio_last && is_timestamp_jump(*state.main_audio_last, *decoded)) state.lists.jumps.push_back(pos);
      state.main_audio_last = decoded;
    }
  }
  std::optional<AdtsHeader> header = probe_aac(window, pattern, pos);
  if (!header) return PacketOutcome::ok;
  // Every audio PES start gets here; the text is made only where it is seen.
  if (trace_enabled()) trace("aac_str=%s\n", FormatAdtsLabel(*header).c_str());
  if (header->sampling_frequency < kMinAudioRate) return PacketOutcome::ok;

  const uint32_t channel = header->channel_configuration;
  const int32_t key = static_cast<int32_t>(pid) * 16 + static_cast<int32_t>(channel);
  if (pid == state.main_audio_pid && key != state.lastaudiokey && is_recorded_layout(channel)) {
    state.lists.audios.push_back(AudioRecord{pos, pid, static_cast<int32_t>(channel), pts});
    state.lastaudiokey = key;
  }

  const int32_t row = find_pid_row(pids, pid);
  if (row < 0) {
    context.fault = Fault{FaultKind::stream_outside_pmt, FaultStep::scan};
    return PacketOutcome::aac_out;
  }
  StreamRow& target = pids.rows[static_cast<size_t>(row)];
  if (target.description.empty()) {
    target.description = FormatAdtsLabel(*header);
    context.listener.streams(pids.rows);
  }
  return PacketOutcome::ok;
}

void on_mpeg2(std::span<const uint8_t> window, uint64_t pos, uint16_t pid, std::optional<uint64_t> pts,
              ScanState& state, PidList& pids, Listener& listener) {
  const int32_t row = find_pid_row(pids, pid);
  std::optional<SequenceHeader> header = probe_mpeg2(window);
  if (!header) return;
  if (has_picture_size(header->horizontal, header->vertical)) {
    state.lists.videos.push_back(VideoRecord{pos, pid, header->horizontal, header->vertical, 0, pts});
  }
  if (row >= 0 && pids.rows[static_cast<size_t>(row)].description.empty()) {
    if (state.first_labelled_pid < 0) state.first_labelled_pid = pid;
    mark_video_row(pids, row, describe_sequence_header(*header), listener);
  }
}

void on_h264(std::span<const uint8_t> window, uint64_t pos, uint16_t pid, std::optional<uint64_t> pts,
             ScanState& state, PidList& pids, Listener& listener) {
  const int32_t row = find_pid_row(pids, pid);
  std::optional<AvcSps> sps = probe_h264(window);
  if (!sps || !has_picture_size(sps->width, sps->height)) return;
  state.lists.videos.push_back(VideoRecord{pos, pid, sps->width, sps->height, 0, pts});
  if (row >= 0 && pids.rows[static_cast<size_t>(row)].description.empty()) {
    if (state.first_labelled_pid < 0) state.first_labelled_pid = pid;
    mark_video_row(pids, row, describe_avc_sps(*sps), listener);
  }
}

void on_hevc(std::span<const uint8_t> window, uint64_t pos, uint16_t pid, std::optional<uint64_t> pts,
             ScanState& state, PidList& pids, Listener& listener) {
  const int32_t row = find_pid_row(pids, pid);
  std::optional<HevcSps> sps = probe_hevc(window);
  if (!sps) return;
  state.lists.videos.push_back(VideoRecord{pos, pid, sps->width, sps->height, 0, pts});
  if (row >= 0 && pids.rows[static_cast<size_t>(row)].description.empty()) {
    if (state.first_labelled_pid < 0) state.first_labelled_pid = pid;
    mark_video_row(pids, row, describe_hevc_sps(*sps), listener);
  }
}

// Places a video stream's PES start in time. Its presentation time (PTS,
// else DTS) is kept in `pts`; true when it lies past the lead-in bound.
bool place_video_start(std::span<const uint8_t> window, uint64_t pos, uint16_t pid, StreamClock& clock,
                       ScanState& state, std::optional<uint64_t>& pts) {
  const PesTimestamps times = read_pes_timestamps(window);
  pts = times.pts ? times.pts : times.dts;
  const std::optional<uint64_t> timestamp = decoding_time(times);
  if (!timestamp) return false;
  if (clock.last() && is_timestamp_jump(*clock.last(), *timestamp)) state.lists.jumps.push_back(pos);
  const uint64_t ticks = clock.place(*timestamp);
  if (state.lead_in_ticks && pid == state.first_labelled_pid && ticks > *state.lead_in_ticks) return true;
  state.lists.starts.push_back(TimedStart{pos, pid, ticks});
  return false;
}

bool carries_tables(uint16_t pid, const ScanState& state) { return pid == 0x0000 || pid == state.pmt_pid; }

// The PMT PID a whole current PAT section gives the followed service; none
// when it does not list the service (another section of the PAT may).
std::optional<uint16_t> service_pmt_pid(std::span<const uint8_t> section, uint16_t program_number) {
  ProgramAssociation pat;
  if (!parse_pat(section, pat)) return std::nullopt;
  for (const PatProgram& p : pat.programs) {
    if (p.program_number == program_number && program_number != 0) return p.pid;
  }
  return std::nullopt;
}

// Feeds a packet of the PAT's or the PMT's PID to the section reader and
// marks each whole section in force: every PAT, and the PMTs of the
// followed service, on the PID the latest PAT gives it. A section sent ahead of its version (current_next_indicator
// 0) is no table a decoder would use, so it is never copied ahead of a clip.
void on_tables(std::span<const uint8_t> window, uint64_t pos, const TsInfo& info, ScanState& state) {
  if (window.size() < kTsPacketSize) return;
  state.tables->push(window.first(kTsPacketSize), pos, state.sections);
  for (Section& s : state.sections) {
    const uint8_t table_id = s.bytes[0];
    const bool current_next_indicator = s.bytes.size() > 5 && (s.bytes[5] & 0x01) != 0;
    if (!current_next_indicator) continue;
    if (s.pid == 0x0000 && table_id == 0x00) {
      if (const std::optional<uint16_t> pid = service_pmt_pid(s.bytes, info.program_number);
          pid && *pid != state.pmt_pid) {
        state.pmt_pid = *pid;
        state.tables->follow(*pid);
      }
      state.lists.pats.push_back(SectionMark{s.pos, std::move(s.units)});
    } else if (s.pid == state.pmt_pid && table_id == 0x02 && s.bytes.size() >= 5 &&
               ReadBE16(s.bytes.data() + 3) == info.program_number) {  // program_number
      state.lists.pmts.push_back(PmtMark{s.pos, std::move(s.units)});
    }
  }
  state.sections.clear();
  state.tables_pending = state.tables->assembling();
}

}  // namespace

ScanState make_scan_state(const TsInfo& info) {
  ScanState state;
  state.pmt_pid = info.pmt_pid;
  state.tables.emplace(std::vector<uint16_t>{0x0000, info.pmt_pid});
  state.adts.resize(info.streamcount);
  state.clocks.resize(info.streamcount);
  for (uint32_t i = 0; i < info.streamcount; ++i) {
    if (info.streamtype[i] == kStreamTypeAac) {
      state.main_audio_pid = info.elementarypid[i];
      break;
    }
  }
  return state;
}

PacketOutcome scan_packet(std::span<const uint8_t> window, uint64_t pos, const TsInfo& info, ScanState& state,
                          PidList& pids, ScanContext& context) {
  // A cut packet at the end of the file may be too short for its header.
  if (window.size() < 4) return PacketOutcome::ok;
  TsPacketHeader header;
  decode_header(header, window.data());
  if (carries_tables(header.pid, state)) on_tables(window, pos, info, state);
  if (header.payload_unit_start_indicator != 1) return PacketOutcome::ok;

  PacketOutcome outcome = PacketOutcome::ok;
  if (header.adaptation_field_control == 1 || header.adaptation_field_control == 3) {
    const int index = find_pid(header.pid, info.elementarypid, info.streamcount);
    if (index >= 0 && static_cast<size_t>(index) < state.adts.size()) {
      switch (info.streamtype[index]) {
        case kStreamTypeAac:
          outcome = on_aac(window, pos, header.pid, state.adts[static_cast<size_t>(index)], state, pids, context);
          break;
        case kStreamTypeMpeg2Video:
        case kStreamTypeH264:
        case kStreamTypeHevc: {
          std::optional<uint64_t> pts;
          if (place_video_start(window, pos, header.pid, state.clocks[static_cast<size_t>(index)], state, pts)) {
            return PacketOutcome::lead_in_over;
          }
          if (info.streamtype[index] == kStreamTypeMpeg2Video) {
            on_mpeg2(window, pos, header.pid, pts, state, pids, context.listener);
          } else if (info.streamtype[index] == kStreamTypeH264) {
            on_h264(window, pos, header.pid, pts, state, pids, context.listener);
          } else {
            on_hevc(window, pos, header.pid, pts, state, pids, context.listener);
          }
          break;
        }
        default:
          break;
      }
    }
  }
  return outcome;
}

ScanOutcome scan_stream(BigFile& file, const TsInfo& info, std::span<uint8_t> chunk, uint32_t held,
                        uint64_t scanlength, ScanState& state, PidList& pids, ScanContext& context) {
  FileCloser closer(file);
  const uint32_t packetsize = info.packetsize;
  const uint64_t first_sync = static_cast<uint64_t>(info.headerdummy) + info.dummylength;
  if (chunk.empty() || packetsize == 0) return ScanOutcome::finished;

  auto stop = [] { return ScanOutcome::stopped; };
  auto read_failed = [&context](int error, uint64_t at) {
    context.fault = Fault{FaultKind::read, FaultStep::scan, error, at};
    return ScanOutcome::failed;
  };

  // The next chunk is read into this one's buffer behind the walk.
  ChunkReader reader(file, first_sync, scanlength, chunk, held);
  file.position = 0;
  const uint32_t prefetch_ahead = kPrefetchPackets * packetsize;
  while (reader.more()) {
    context.listener.gauge(percent(file));
    const uint64_t chunk_pos = reader.start();
    // Chunks lie whole packet units apart, so every position is the unit's
    // file offset, even after an earlier chunk was given up at a lost sync.
    const uint64_t base = chunk_pos - info.dummylength;
    uint32_t offset = 0;
    uint32_t n = 0;
    bool lost = false;
    for (;;) {
      // Until the chunk is whole the walk stays a probe's reach short of
      // the bytes in, so every packet sees what it would in the whole chunk;
      // the packet at `offset` is always within what is asked for.
      const std::optional<ChunkPart> part = reader.fill(offset + kProbeReach + 1, context.stop);
      if (!part) return stop();
      if (part->error != 0) return read_failed(part->error, chunk_pos + part->bytes.size());
      reader.release(offset);
      const uint8_t* bytes = part->bytes.data();
      n = static_cast<uint32_t>(part->bytes.size());
      const uint32_t walk_end = part->whole ? n : n - kProbeReach;
      // Offsets with two bytes behind them.
      const uint32_t skip_end = part->whole ? (n > 0 ? n - 1 : 0) : walk_end;
      const uint32_t prefetch_end = n > prefetch_ahead ? n - prefetch_ahead : 0;
      while (offset < walk_end) {
        // Most packets keep their sync byte and start no payload unit; they
        // are passed over here, two bytes read and the stop asked for each,
        // except the next packets of a table section begun earlier.
        while (offset < skip_end && !context.stop.stop_requested() &&
               (first_two(bytes + offset) & kSyncAndStartMask) == kSyncAlone &&
               !(state.tables_pending && offset + 2 < n && carries_tables(pid_of(bytes + offset), state))) {
          if (offset < prefetch_end) __builtin_prefetch(bytes + offset + prefetch_ahead);
          offset += packetsize;
        }
        if (offset >= walk_end) break;
        if (context.stop.stop_requested()) return stop();
        const uint64_t pos = base + offset;
        if (bytes[offset] != kSyncByte) {
          context.lost_sync.push_back(pos);
          lost = true;
          break;
        }
        // A payload unit starts here (or the chunk ends one byte in): only
        // such a packet can hold a probe's header or a PMT section start.
        const std::span<const uint8_t> window(bytes + offset, n - offset);
        switch (scan_packet(window, pos, info, state, pids, context)) {
          case PacketOutcome::ok: break;
          case PacketOutcome::aac_out: return ScanOutcome::failed;
          case PacketOutcome::lead_in_over:
            state.scanned = pos;
            return ScanOutcome::finished;
        }
        offset += packetsize;
      }
      if (part->whole) break;
      if (lost) {
        // The rest of the chunk is passed over; its length still counts.
        const std::optional<ChunkPart> rest = reader.fill(UINT32_MAX, context.stop);
        if (!rest) return stop();
        if (rest->error != 0) return read_failed(rest->error, chunk_pos + rest->bytes.size());
        n = static_cast<uint32_t>(rest->bytes.size());
        break;
      }
    }
    file.position = chunk_pos + n;
    state.scanned = chunk_pos - info.dummylength + n;
  }
  return ScanOutcome::finished;
}

}  // namespace korvane
