#include "analysis/evaluation.h"

#include <cstdio>

#include "es/adts.h"

namespace korvane {

int gauge_percent(uint64_t done, uint64_t total) {
  if (total == 0) return 0;
  return static_cast<int>(done * 100u / total);
}

RecordList<MergeRecord> merge_records(std::span<const VideoRecord> videos, std::span<const AudioRecord> audios) {
  RecordList<MergeRecord> merged;
  merged.reserve(videos.size());
  size_t audio = 0;
  bool any_audio = false;
  int32_t channel = -1;
  for (const VideoRecord& video : videos) {
    // Audio records at or before the video's packet are in force for it; no
    // packet holds both, so "at" never happens in a real scan.
    while (audio < audios.size() && audios[audio].pos <= video.pos) {
      channel = audios[audio].channel;
      any_audio = true;
      ++audio;
    }
    if (any_audio) merged.push_back(MergeRecord{video.pos, 1, video.horizontal, video.vertical, channel});
  }
  return merged;
}

uint64_t find_switchpos(std::span<const AudioRecord> audios) {
  for (size_t i = audios.size(); i-- > 1;) {
    if (audios[i].channel != audios[i - 1].channel) return audios[i].pos;
  }
  return 0;
}

StartChoice find_startpos(std::span<const VideoRecord> videos, uint64_t switchpos) {
  StartChoice choice;
  auto take = [&choice](const VideoRecord& video) {
    choice.startpos = video.pos;
    choice.horizontal = video.horizontal;
    choice.vertical = video.vertical;
  };
  if (switchpos > 0) {
    for (const VideoRecord& video : videos) {
      if (video.pos > switchpos) {
        take(video);
        break;
      }
    }
    return choice;
  }
  choice.by_height = true;
  for (size_t j = 0; j + 1 < videos.size(); ++j) {
    if (videos[j].vertical != videos[j + 1].vertical) {
      take(videos[j + 1]);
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
