#include "analysis/evaluation.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "es/adts.h"
#include "ts/timestamps.h"

namespace korvane {

int gauge_percent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  return static_cast<int>(done * 100u / total);
}

namespace {

// a <= b + slack for 33-bit timestamps, across their wrap: the two lie
// within half the wrap of each other between two jumps.
bool at_or_before(uint64_t a, uint64_t b, uint64_t slack) {
  const uint64_t ahead = (a - b - slack - 1) & (kTimestampWrap - 1);  // a - (b + slack) - 1, mod 2^33
  return ahead >= kTimestampWrap / 2;
}

// The number of jumps at or before `pos`: the stretch it lies in.
size_t stretch_of(std::span<const uint64_t> jumps, uint64_t pos) {
  return static_cast<size_t>(std::upper_bound(jumps.begin(), jumps.end(), pos) - jumps.begin());
}

}  // namespace

RecordList<MergeRecord> merge_records(std::span<const VideoRecord> videos, std::span<const AudioRecord> audios,
                                      std::span<const uint64_t> jumps) {
  RecordList<MergeRecord> merged;
  merged.reserve(videos.size());
  // The audio records of each stretch, as [first, end) indices.
  std::vector<size_t> stretch_first(jumps.size() + 2, audios.size());
  for (size_t i = audios.size(); i-- > 0;) stretch_first[stretch_of(jumps, audios[i].pos)] = i;
  for (size_t s = jumps.size() + 1; s-- > 0;) stretch_first[s] = std::min(stretch_first[s], stretch_first[s + 1]);

  size_t in_file_order = 0;  // audio records at or before the video record's packet
  for (const VideoRecord& video : videos) {
    while (in_file_order < audios.size() && audios[in_file_order].pos <= video.pos) ++in_file_order;
    std::optional<size_t> in_force;
    if (!video.pts) {
      if (in_file_order > 0) in_force = in_file_order - 1;
    } else {
      const size_t s = stretch_of(jumps, video.pos);
      const size_t first = stretch_first[s];
      const size_t end = stretch_first[s + 1];
      // Within a stretch the audio records' timestamps only grow, so those
      // in force by the picture's time come first.
      const auto shown_by = std::partition_point(
          audios.begin() + static_cast<std::ptrdiff_t>(first), audios.begin() + static_cast<std::ptrdiff_t>(end),
          [&video](const AudioRecord& a) {
            return a.pts ? at_or_before(*a.pts, *video.pts, kPairingSlackTicks) : a.pos <= video.pos;
          });
      const size_t last = static_cast<size_t>(shown_by - audios.begin());
      // None of the stretch's own: the layout it began in.
      if (last > 0) in_force = last - 1;
    }
    if (!in_force) continue;
    const AudioRecord& a = audios[*in_force];
    merged.push_back(MergeRecord{video.pos, 1, video.horizontal, video.vertical, a.channel, a.pos});
  }
  return merged;
}

uint64_t find_switchpos(std::span<const AudioRecord> audios) {
  // Runs from the last record down to index 1, so each has a predecessor; layouts 2, 2, 6, 2 give
  // the fourth record's position. Fewer than two records give 0.
  for (size_t i = audios.size(); i-- > 1;) {
    if (audios[i].channel != audios[i - 1].channel) return audios[i].pos;
  }
  return 0;
}

StartChoice find_startpos(std::span<const VideoRecord> videos, std::span<const MergeRecord> merges,
                          uint64_t switchpos) {
  StartChoice choice;
  auto take = [&choice](uint64_t pos, int32_t horizontal, int32_t vertical) {
    choice.startpos = pos;
    choice.horizontal = horizontal;
    choice.vertical = vertical;
  };
  if (switchpos > 0) {
    for (const MergeRecord& merge : merges) {
      if (merge.audio_pos >= switchpos) {
        take(merge.pos, merge.horizontal, merge.vertical);
        break;
      }
    }
    return choice;
  }
  choice.by_height = true;
  for (size_t j = 0; j + 1 < videos.size(); ++j) {
    if (videos[j].vertical != videos[j + 1].vertical) {
      take(videos[j + 1].pos, videos[j + 1].horizontal, videos[j + 1].vertical);
      break;
    }
  }
  return choice;
}

std::vector<Segment> find_segments(std::span<const MergeRecord> merges) {
  std::vector<Segment> segments;
  auto caption = [](const MergeRecord& m) {
    char text[64];
    std::snprintf(text, sizeof text, "%dx%d %sch", m.horizontal, m.vertical,
                  ChannelShortLabel(static_cast<int8_t>(m.ch)).c_str());
    return std::string(text);
  };
  for (size_t i = 0; i < merges.size(); ++i) {
    const MergeRecord& m = merges[i];
    if (!segments.empty()) {
      // Comparing with the run's first record is enough, since every record counted so far equals
      // it.
      const MergeRecord& head = merges[segments.back().first];
      if (m.horizontal == head.horizontal && m.vertical == head.vertical && m.ch == head.ch) {
        ++segments.back().count;
        continue;
      }
    }
    segments.push_back(Segment{caption(m), m.pos, static_cast<uint32_t>(i), 1});
  }
  return segments;
}

std::optional<size_t> find_section_before(std::span<const SectionMark> marks, uint64_t startpos) {
  for (size_t k = marks.size(); k-- > 0;) {
    if (marks[k].end() < startpos) return k;
  }
  return std::nullopt;
}

std::optional<uint64_t> find_pmtpos(std::span<const PmtMark> marks, uint64_t startpos) {
  const std::optional<size_t> k = find_section_before(marks, startpos);
  if (!k) return std::nullopt;
  return marks[*k].pos;
}

}  // namespace korvane
