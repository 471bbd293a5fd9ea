#include "breaks/audio_levels.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "preview/av_handles.h"
#include "schedule/packet_facts.h"
#include "ts/big_file.h"
#include "ts/timestamps.h"

namespace korvane::breaks {
namespace {

constexpr uint32_t kReadSize = 4 << 20;
// Decoding a piece starts this far ahead of it, so that the decoder has
// the frames before the piece's first (an AAC frame overlaps the one before).
constexpr uint64_t kWarmUpBytes = 512 << 10;
constexpr uint64_t kMinPiece = 16 << 20;
// A packet holds less than one AAC frame, which lasts at most 1024 samples
// at 7350 Hz (14 steps): the most steps a stretch of packets can fill.
constexpr size_t kStepsPerPacket = 14;
constexpr size_t kStepsSlack = 6000;  // a minute, for a stretch of few packets

// A PES whose PTS lies this far behind the end of the frames before it, or
// this far ahead, starts a new run of timestamps (two recordings joined):
// its frames go on where the ones before ended. A step ahead up to the
// longest spot is sound lost on the way (a reception dropout) and stays a
// gap, so that the spots either side keep their lengths.
constexpr int64_t kJumpBackTicks = kLevelStepTicks;
constexpr int64_t kJumpAheadTicks = int64_t{kSpotSeconds[std::size(kSpotSeconds) - 1]} * kTicksPerSecond;

constexpr int kAdtsRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

int64_t signed_ticks(uint64_t from, uint64_t to) {
  int64_t ticks = static_cast<int64_t>((to - from) & (kTimestampWrap - 1));
  if (ticks >= static_cast<int64_t>(kTimestampWrap / 2)) ticks -= static_cast<int64_t>(kTimestampWrap);
  return ticks;
}

uint64_t moved(uint64_t pts, int64_t shift) { return (pts + static_cast<uint64_t>(shift)) & (kTimestampWrap - 1); }

// A PES of the main audio on the piece's own clock: its timestamps moved by
// the runs' shifts so that they go on across a jump.
struct PesMark {
  uint64_t pos;
  uint64_t placed;  // its PTS moved by `shift`
  int64_t shift;
};

// What one piece measured: sums of squares and sample counts per step,
// counted from the piece's own first frame, on the piece's clock.
struct PieceLevels {
  std::optional<uint64_t> first_pts;  // step 0, on the piece's clock
  std::optional<uint64_t> first_placed;  // its first kept PES on the piece's clock
  uint64_t end_placed = 0;            // where the frames after its last would lie
  std::vector<double> sums;
  std::vector<uint32_t> counts;
  std::vector<ChannelSpan> channels;
  std::vector<PesMark> marks;       // every kept PES, in file order
  std::vector<LevelEntry> entries;  // `placed` on the piece's clock
  std::string error;
  bool stopped = false;
};

// The marks where each run of timestamps begins: indices into the marks.
std::vector<size_t> run_starts(const std::vector<PesMark>& marks) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (i == 0 || marks[i].shift != marks[i - 1].shift) starts.push_back(i);
  }
  return starts;
}

// The shift that puts an entry point's PTS nearest the sound beside it in
// the file: that of the run its position lies in or of a run either side
// (the video may jump a little before or after the audio does).
int64_t entry_shift(const std::vector<PesMark>& marks, const std::vector<size_t>& runs, const LevelEntry& e) {
  if (marks.empty()) return 0;
  const auto after = std::upper_bound(marks.begin(), marks.end(), e.pos,
                                      [](uint64_t pos, const PesMark& m) { return pos < m.pos; });
  const size_t beside = after == marks.begin() ? 0 : static_cast<size_t>(after - marks.begin()) - 1;
  const size_t run = static_cast<size_t>(std::upper_bound(runs.begin(), runs.end(), beside) - runs.begin()) - 1;
  int64_t best = marks[beside].shift;
  for (size_t k = run == 0 ? 0 : run - 1; k <= run + 1 && k < runs.size(); ++k) {
    const int64_t shift = marks[runs[k]].shift;
    if (std::llabs(signed_ticks(marks[beside].placed, moved(e.pts, shift))) <
        std::llabs(signed_ticks(marks[beside].placed, moved(e.pts, best)))) {
      best = shift;
    }
  }
  return best;
}

double mean_square_at(const AVFrame& frame, int channel, int sample) {
  const int channels = frame.ch_layout.nb_channels;
  switch (static_cast<AVSampleFormat>(frame.format)) {
    case AV_SAMPLE_FMT_FLTP: return std::pow(reinterpret_cast<const float*>(frame.extended_data[channel])[sample], 2);
    case AV_SAMPLE_FMT_FLT:
      return std::pow(reinterpret_cast<const float*>(frame.extended_data[0])[sample * channels + channel], 2);
    case AV_SAMPLE_FMT_S16P:
      return std::pow(reinterpret_cast<const int16_t*>(frame.extended_data[channel])[sample] / 32768.0, 2);
    case AV_SAMPLE_FMT_S16:
      return std::pow(reinterpret_cast<const int16_t*>(frame.extended_data[0])[sample * channels + channel] / 32768.0,
                      2);
    default: return 0;
  }
}

class PieceDecoder {
 public:
  // `max_steps` bounds the steps a piece may fill: a frame placed further
  // on (a timestamp far ahead in a damaged or hostile stream) is left out,
  // so that memory follows the bytes read.
  PieceDecoder(PieceLevels& out, uint64_t keep_from, size_t max_steps)
      : out_(out), keep_from_(keep_from), max_steps_(max_steps) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) {
      out_.error = "this FFmpeg has no AAC decoder";
      return;
    }
    codec_.reset(avcodec_alloc_context3(codec));
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!codec_ || !packet_ || !frame_ || avcodec_open2(codec_.get(), codec, nullptr) < 0) {
      out_.error = "cannot open the AAC decoder";
      codec_.reset();
    }
  }
  bool ready() const { return codec_ != nullptr; }

  // One whole PES packet of the main audio: its PTS and its ADTS frames.
  void pes(uint64_t pos, uint64_t pts, const std::vector<uint8_t>& payload) {
    const bool keep = pos >= keep_from_;
    uint64_t frame_pts = moved(pts, shift_);
    if (expected_) {
      const int64_t ahead = signed_ticks(*expected_, frame_pts);
      if (ahead < -kJumpBackTicks || ahead > kJumpAheadTicks) {
        shift_ -= ahead;
        frame_pts = *expected_;
      }
    }
    if (keep) {
      out_.marks.push_back(PesMark{pos, frame_pts, shift_});
      if (!out_.first_placed) out_.first_placed = frame_pts;
    }
    for (size_t at = 0; at + 7 <= payload.size();) {
      const uint8_t* h = payload.data() + at;
      if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) {  // syncword, layer 0
        ++at;
        continue;
      }
      const size_t frame_length = ((h[3] & 0x03u) << 11) | (h[4] << 3) | (h[5] >> 5);
      const unsigned rate_index = (h[2] >> 2) & 0x0F;
      if (frame_length < 7 || at + frame_length > payload.size() || rate_index >= std::size(kAdtsRates)) break;
      const int rate = kAdtsRates[rate_index];
      const int blocks = (h[6] & 0x03) + 1;  // number_of_raw_data_blocks_in_frame + 1
      decode(h, frame_length, frame_pts, rate, keep);
      frame_pts = (frame_pts + static_cast<uint64_t>(blocks) * 1024 * kTicksPerSecond / rate) & (kTimestampWrap - 1);
      at += frame_length;
    }
    expected_ = frame_pts;
    if (keep) out_.end_placed = frame_pts;
  }

 private:
  void decode(const uint8_t* data, size_t size, uint64_t pts, int rate, bool keep) {
    if (av_new_packet(packet_.get(), static_cast<int>(size)) < 0) return;
    std::memcpy(packet_->data, data, size);
    const int sent = avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0) return;  // a damaged frame: its 10 ms steps stay unmeasured
    while (avcodec_receive_frame(codec_.get(), frame_.get()) == 0) {
      if (keep) measure(*frame_, pts, rate);
      av_frame_unref(frame_.get());
    }
  }

  void measure(const AVFrame& frame, uint64_t pts, int rate) {
    // Every piece's steps lie on one grid of the clock, so that they add up.
    if (!out_.first_pts) out_.first_pts = pts - pts % kLevelStepTicks;
    const int channels = frame.ch_layout.nb_channels;
    if (channels <= 0) return;
    const int64_t start_ticks = signed_ticks(*out_.first_pts, pts);
    if (start_ticks < 0 || static_cast<uint64_t>(start_ticks) / kLevelStepTicks >= max_steps_) return;
    const size_t first_step = static_cast<size_t>(start_ticks / kLevelStepTicks);
    if (out_.channels.empty() || out_.channels.back().channels != channels) {
      out_.channels.push_back(ChannelSpan{first_step, channels});
    }
    for (int s = 0; s < frame.nb_samples; ++s) {
      const size_t step =
          static_cast<size_t>((start_ticks + int64_t{s} * int64_t{kTicksPerSecond} / rate) / int64_t{kLevelStepTicks});
      if (step >= out_.sums.size()) {
        out_.sums.resize(step + 1, 0.0);
        out_.counts.resize(step + 1, 0);
      }
      double square = 0;
      for (int c = 0; c < channels; ++c) square += mean_square_at(frame, c, s);
      out_.sums[step] += square / channels;
      ++out_.counts[step];
    }
  }

  PieceLevels& out_;
  uint64_t keep_from_;
  size_t max_steps_;
  int64_t shift_ = 0;                // added to every PTS since the last jump
  std::optional<uint64_t> expected_;  // where the next frame would lie
  preview::CodecPtr codec_;
  preview::PacketPtr packet_;
  preview::FramePtr frame_;
};

void place_entries(PieceLevels& piece) {
  const std::vector<size_t> runs = run_starts(piece.marks);
  for (LevelEntry& e : piece.entries) {
    e.placed = moved(e.pts, entry_shift(piece.marks, runs, e));
  }
}

size_t payload_start(std::span<const uint8_t> p) {
  const uint8_t control = (p[3] >> 4) & 0x03;  // adaptation_field_control
  if (!(control & 0x01)) return 0;
  size_t at = 4;
  if (control & 0x02) at += 1 + p[4];  // adaptation_field_length
  return at < 188 ? at : 0;
}

// The PES packets of the main audio that begin in [keep_from - warm-up,
// piece_end), and the entry points in [keep_from, piece_end).
void measure_piece(const LevelRequest& r, const BigFile& file, uint64_t keep_from, uint64_t piece_end,
                   PieceLevels& out, std::stop_token stop) {
  const size_t packets = static_cast<size_t>((piece_end - keep_from) / r.packetsize);
  PieceDecoder decoder(out, keep_from, packets * kStepsPerPacket + kStepsSlack);
  if (!decoder.ready()) return;
  const uint64_t unit = r.packetsize;
  const uint64_t warm = std::min(kWarmUpBytes / unit * unit, keep_from - r.begin);
  std::vector<uint8_t> buffer(kReadSize / unit * unit);
  std::vector<uint8_t> payload;
  bool in_pes = false;  // a PES packet of the main audio is being gathered
  uint64_t pes_pos = 0;
  uint64_t pes_pts = 0;
  auto gather = [&payload](std::span<const uint8_t> bytes) {
    const size_t room = kPesPayloadLimit - std::min(payload.size(), kPesPayloadLimit);
    payload.insert(payload.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
  };
  struct Placed {
    PieceLevels& out;
    ~Placed() { place_entries(out); }
  } placed{out};
  for (uint64_t at = keep_from - warm; at < r.end;) {
    if (stop.stop_requested()) {
      out.stopped = true;
      return;
    }
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), r.end - at));
    const uint32_t got = read_at(file, at, buffer.data(), want);
    if (got == 0) {
      out.error = std::string("read failed: ") + std::strerror(errno != 0 ? errno : EIO);
      return;
    }
    for (uint64_t u = 0; u + unit <= got; u += unit) {
      const uint64_t pos = at + u;
      // Past its end a piece only finishes the PES it is in; one that has
      // reached the limit takes no more.
      if (pos >= piece_end && (!in_pes || payload.size() >= kPesPayloadLimit)) {
        if (in_pes) decoder.pes(pes_pos, pes_pts, payload);
        return;
      }
      std::span<const uint8_t> p(buffer.data() + u + r.dummylength, 188);
      if (p[0] != 0x47) continue;
      const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
      const bool unit_start = p[1] & 0x40;  // payload_unit_start_indicator
      if (pid == r.video_pid && unit_start && pos >= keep_from && pos < piece_end) {
        if (std::optional<uint64_t> pts = entry_point_time(p, r.video_stream_type)) {
          out.entries.push_back(LevelEntry{pos, *pts, *pts});
        }
        continue;
      }
      if (pid != r.audio_pid) continue;
      const size_t start = payload_start(p);
      if (start == 0) continue;
      if (unit_start) {
        if (in_pes) decoder.pes(pes_pos, pes_pts, payload);
        payload.clear();
        in_pes = false;
        // The next piece takes the packets that begin past this one.
        if (pos >= piece_end) return;
        // packet_start_code_prefix, stream_id, PES_packet_length, flags,
        // PES_header_data_length, then the PTS when PTS_DTS_flags say so.
        if (start + 14 > 188 || p[start] != 0 || p[start + 1] != 0 || p[start + 2] != 1) continue;
        const size_t header_length = p[start + 8];
        if (start + 9 + header_length > 188) continue;
        // A PES without a PTS cannot be placed: its frames stay unmeasured.
        if (!(p[start + 7] & 0x80) || header_length < 5) continue;
        {
          const uint8_t* t = p.data() + start + 9;
          pes_pts = (uint64_t{t[0] & 0x0Eu} << 29) | (uint64_t{t[1]} << 22) | (uint64_t{t[2] & 0xFEu} << 14) |
                    (uint64_t{t[3]} << 7) | (t[4] >> 1);
        }
        pes_pos = pos;
        in_pes = true;
        gather(p.subspan(start + 9 + header_length));
      } else if (in_pes) {
        gather(p.subspan(start));
      }
    }
    at += got / unit * unit;
    if (got < unit) break;
  }
  if (in_pes) decoder.pes(pes_pos, pes_pts, payload);
}

}  // namespace

LevelResult measure_levels(const LevelRequest& request, std::stop_token stop) {
  LevelResult result;
  BigFile file;
  if (int error = open(file, request.path); error != 0) {
    result.error = open_error_text(error);
    return result;
  }
  FileCloser closer(file);
  const uint64_t unit = request.packetsize;
  const uint64_t end = std::min(request.end, file.size);
  LevelRequest r = request;
  r.end = end;
  if (unit < 188 || request.dummylength + 188 > unit || request.begin >= end) {
    result.ok = true;
    return result;
  }

  unsigned threads = request.threads != 0 ? request.threads : std::max(1u, std::thread::hardware_concurrency());
  threads = std::min(threads, 8u);
  const uint64_t span = end - request.begin;
  // Whole packet units, so that every piece starts on one.
  const uint64_t piece_size = (std::max(kMinPiece, span / (threads * 4)) + unit - 1) / unit * unit;
  std::vector<uint64_t> bounds;
  for (uint64_t at = request.begin; at < end; at += piece_size) bounds.push_back(at);
  bounds.push_back(end);
  const size_t pieces = bounds.size() - 1;
  std::vector<PieceLevels> levels(pieces);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < pieces; i = next++) measure_piece(r, file, bounds[i], bounds[i + 1], levels[i], stop);
  };
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < std::min<size_t>(threads, pieces); ++t) pool.emplace_back(work);
    work();
  }

  AudioLevels& out = result.levels;
  out.span_begin = request.begin;
  out.span_end = end;
  std::vector<double> sums;
  std::vector<uint32_t> counts;
  bool have_first = false;
  const size_t max_steps = static_cast<size_t>(span / unit) * kStepsPerPacket + kStepsSlack;
  // Each piece's clock moved onto the first piece's: by the shift of the
  // piece before when its sound goes on from there, else so that it does.
  int64_t shift = 0;
  std::optional<uint64_t> end_placed;  // the piece before's end, on the first piece's clock
  for (PieceLevels& piece : levels) {
    if (piece.stopped) result.stopped = true;
    if (!piece.error.empty() && result.error.empty()) result.error = piece.error;
    if (!piece.first_pts || !piece.first_placed) {
      // No sound measured in it: its pictures moved as the piece before's.
      for (LevelEntry& e : piece.entries) {
        if (!have_first) break;
        e.placed = moved(e.placed, shift);
        out.entries.push_back(e);
      }
      continue;
    }
    if (!have_first) {
      out.first_pts = *piece.first_pts;
      have_first = true;
    }
    if (end_placed) {
      const int64_t ahead = signed_ticks(*end_placed, moved(*piece.first_placed, shift));
      if (ahead < -kJumpBackTicks || ahead > kJumpAheadTicks) shift -= ahead;
    }
    end_placed = moved(piece.end_placed, shift);
    const int64_t offset_ticks = signed_ticks(out.first_pts, moved(*piece.first_pts, shift));
    // A piece placed before the first, or further on than the bytes can
    // last: left out.
    if (offset_ticks < 0 || static_cast<uint64_t>(offset_ticks) / kLevelStepTicks > max_steps) continue;
    const size_t offset = static_cast<size_t>(offset_ticks / kLevelStepTicks);
    for (LevelEntry& e : piece.entries) {
      e.placed = moved(e.placed, shift);
      out.entries.push_back(e);
    }
    for (size_t s = 0; s < piece.sums.size(); ++s) {
      const size_t step = offset + s;
      if (step >= sums.size()) {
        sums.resize(step + 1, 0.0);
        counts.resize(step + 1, 0);
      }
      sums[step] += piece.sums[s];
      counts[step] += piece.counts[s];
    }
    for (const ChannelSpan& c : piece.channels) {
      if (out.channels.empty() || out.channels.back().channels != c.channels) {
        out.channels.push_back(ChannelSpan{offset + c.step, c.channels});
      }
    }
  }
  out.db.resize(sums.size());
  for (size_t s = 0; s < sums.size(); ++s) {
    out.db[s] = counts[s] == 0 ? std::nanf("")
                               : static_cast<float>(sums[s] > 0 ? 10.0 * std::log10(sums[s] / counts[s]) : -200.0);
  }
  result.ok = result.error.empty() && !result.stopped;
  return result;
}

}  // namespace korvane::breaks
