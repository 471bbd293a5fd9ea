/*
 * Builds the expected side of the tests by working out by hand what an analysis of a joined
 * recording should report. join_parts concatenates the parts' bytes and moves each probed position
 * to its place in the joined file. clock_ticks turns the video timestamps into one running clock,
 * which lead_in_end uses to place a scan bound. expect_analysis pairs each picture with an audio
 * layout, then takes the start and the segments from those pairs. Entries stay in file order
 * throughout, and the searches depend on that.
 */
#include "timed_recordings.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>

namespace korvane::e2e {
namespace {

constexpr int64_t kWrap = int64_t{1} << 33;
constexpr uint64_t kSecond = 90000;

// The first stream of that type wins. The pointer points into `part`, so it lasts no longer than
// the part's stream list.
const ProbedStream* stream_of(const ProbedPart& part, const char* type) {
  for (const ProbedStream& s : part.streams) {
    if (s.codec_type == type) return &s;
  }
  return nullptr;
}

std::string short_channels(int channels) {
  // Any other channel count makes at() throw std::out_of_range.
  const std::map<int, std::string> labels = {{1, "1"}, {2, "2"}, {6, "5.1"}};
  return labels.at(channels);
}

}  // namespace

const ProbedStream* TimedPart::video_stream() const { return stream_of(probed, "video"); }
const ProbedStream* TimedPart::audio_stream() const { return stream_of(probed, "audio"); }

JoinedRecording join_parts(const std::vector<const TimedPart*>& parts, const std::string& path) {
  JoinedRecording j;
  j.path = path;
  for (const TimedPart* part : parts) {
    // Taken before the append, so it is the length of the parts already joined: after a 1000-byte
    // part, position 188 becomes 1188. Timestamps are not shifted.
    const uint64_t offset = j.bytes.size();
    j.part_offsets.push_back(offset);
    fixtures::append(j.bytes, part->probed.bytes);
    for (const TimedPacket& p : part->video) j.pes.push_back({offset + p.pos, p.timestamp, p.pts});
    const ProbedStream* video = part->video_stream();
    const ProbedStream* audio = part->audio_stream();
    if (video == nullptr || audio == nullptr || audio->starts.empty()) {
      throw std::runtime_error("a part without video or audio");
    }
    for (size_t i = 0; i < video->starts.size(); ++i) {
      j.records.push_back({offset + video->starts[i], video->width, video->height, video->start_pts[i]});
    }
    for (size_t i = 0; i < audio->starts.size(); ++i) {
      j.audio.push_back({offset + audio->starts[i], audio->channels, audio->start_pts[i]});
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // The result of fclose counts too, since buffered bytes may only be written out then.
  if (f == nullptr || std::fwrite(j.bytes.data(), 1, j.bytes.size(), f) != j.bytes.size() || std::fclose(f) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
  return j;
}

std::vector<uint64_t> clock_ticks(const std::vector<TimedPacket>& pes) {
  std::vector<uint64_t> ticks;
  uint64_t elapsed = 0, good = 0;
  for (size_t i = 0; i < pes.size(); ++i) {
    if (i > 0) {
      // ffprobe may have unwrapped the timestamps; the step is taken modulo 2^33 all the same.
      const uint64_t step = static_cast<uint64_t>(((pes[i].timestamp - pes[i - 1].timestamp) % kWrap + kWrap) % kWrap);
      // Until a first good step is seen this adds 0. Steps of 3003, 3003, -180000 and 3003 give 0,
      // 3003, 6006, 9009 and 12012.
      if (step != 0 && step <= kSecond) good = step;
      elapsed += good;
    }
    ticks.push_back(elapsed);
  }
  return ticks;
}

std::optional<uint64_t> lead_in_end(const JoinedRecording& joined, uint64_t ticks) {
  const std::vector<uint64_t> placed = clock_ticks(joined.pes);
  for (size_t i = 0; i < placed.size(); ++i) {
    if (placed[i] > ticks) return joined.pes[i].pos;
  }
  return std::nullopt;
}

ExpectedAnalysis expect_analysis(const JoinedRecording& joined, std::optional<uint64_t> scan_end) {
  ExpectedAnalysis e;
  e.scan_end = scan_end.value_or(joined.bytes.size());
  const std::vector<uint64_t> ticks = clock_ticks(joined.pes);
  int64_t endtime = 0;
  for (size_t i = 0; i < joined.pes.size() && joined.pes[i].pos < e.scan_end; ++i) {
    e.time_ms[joined.pes[i].pos] = ms_of(ticks[i]);
    endtime = ms_of(ticks[i]);
  }
  // The time of the last scanned PES start at or before `pos`, or 0 when none precedes it.
  auto time_at = [&e](uint64_t pos) {
    auto after = e.time_ms.upper_bound(pos);
    return after == e.time_ms.begin() ? int64_t{0} : std::prev(after)->second;
  };
  for (const auto& r : joined.records) {
    if (r.pos < e.scan_end) e.videos.push_back(r);
  }
  // Audio records: a change of layout (one PID throughout).
  std::vector<JoinedRecording::AudioStart> audio;
  for (const auto& a : joined.audio) {
    if (a.pos < e.scan_end && (audio.empty() || audio.back().channels != a.channels)) audio.push_back(a);
  }

  // Where either stream's timestamps step back or on by more than a second.
  auto step = [](int64_t from, int64_t to) { return ((to - from) % kWrap + kWrap) % kWrap; };
  std::vector<uint64_t> jumps;
  for (size_t i = 1; i < joined.pes.size(); ++i) {
    if (step(joined.pes[i - 1].timestamp, joined.pes[i].timestamp) > int64_t{kSecond}) jumps.push_back(joined.pes[i].pos);
  }
  for (size_t i = 1; i < joined.audio.size(); ++i) {
    if (step(joined.audio[i - 1].pts, joined.audio[i].pts) > int64_t{kSecond}) jumps.push_back(joined.audio[i].pos);
  }
  // Counts the jumps up to `pos`. Video and audio jumps count separately, so between the two at a
  // splice lies a stretch of its own.
  auto stretch = [&jumps](uint64_t pos) { return std::count_if(jumps.begin(), jumps.end(), [pos](uint64_t j) { return j <= pos; }); };

  // Each picture takes the layout of the last audio record of its stretch
  // shown by its time plus 50 ms, else the last one before its stretch.
  struct Paired {
    JoinedRecording::VideoRecord video;
    size_t audio;
  };
  std::vector<Paired> paired;
  for (const auto& v : e.videos) {
    std::optional<size_t> in_force;
    for (size_t i = 0; i < audio.size(); ++i) {
      const bool same_stretch = stretch(audio[i].pos) == stretch(v.pos);
      // True when the audio is due no later than 4500 ticks after the picture, even across a wrap.
      // For a picture at 10000, audio at 14000 gives 2^33 - 500 and passes; audio at 15000 gives
      // 500 and does not.
      const bool shown = step(v.pts + 4500, audio[i].pts) == 0 || step(v.pts + 4500, audio[i].pts) > kWrap / 2;
      if ((same_stretch && shown) || stretch(audio[i].pos) < stretch(v.pos)) in_force = i;
    }
    // A picture with no layout in force is left out of the start search by layout and of the
    // segments.
    if (in_force) paired.push_back({v, *in_force});
  }

  std::optional<size_t> switched;
  // Finds the last layout change: channels 2, 6, 2, 6 give index 3.
  for (size_t i = audio.size(); i-- > 1 && !switched;) {
    if (audio[i].channels != audio[i - 1].channels) switched = i;
  }
  if (switched) {
    for (const Paired& p : paired) {
      if (p.audio >= *switched) {
        e.startpos = p.video.pos;
        break;
      }
    }
  } else {
    // Only without a layout change does picture height decide, at its first change; width alone
    // does not count.
    for (size_t i = 0; i + 1 < e.videos.size(); ++i) {
      if (e.videos[i].height != e.videos[i + 1].height) {
        e.startpos = e.videos[i + 1].pos;
        break;
      }
    }
  }
  e.starttime_ms = e.startpos == 0 ? 0 : time_at(e.startpos);

  // Segments: runs of paired pictures with the same size and layout.
  for (const Paired& p : paired) {
    const auto& v = p.video;
    const std::string caption =
        std::to_string(v.width) + "x" + std::to_string(v.height) + " " + short_channels(audio[p.audio].channels) + "ch";
    if (!e.captions.empty() && e.captions.back() == caption) continue;
    e.captions.push_back(caption);
    e.segment_positions.push_back(v.pos);
    e.segment_sizes.emplace_back(v.width, v.height);
  }
  for (size_t i = 0; i < e.segment_positions.size(); ++i) {
    // A segment ends where the next begins, and the last ends at the last scanned PES start.
    const int64_t end = i + 1 < e.segment_positions.size() ? time_at(e.segment_positions[i + 1]) : endtime;
    e.segment_times.emplace_back(time_at(e.segment_positions[i]), end);
  }
  return e;
}

}  // namespace korvane::e2e
