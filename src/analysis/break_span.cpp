/*
 * Turns an analysis and a clip plan into the request the loudness decoder works from, and converts
 * timestamps on its clock into clip seconds.
 */
#include "analysis/break_span.h"

#include "ts/timestamps.h"

namespace korvane {

std::optional<LevelRequest> level_request(const Analysis& analysis, const ClipPlan& plan) {
  if (!analysis.ok() || !analysis.layout) return std::nullopt;
  const TsInfo& info = *analysis.layout;
  LevelRequest request;
  request.path = plan.path;
  request.begin = plan.startpos != 0 ? plan.startpos : info.headerdummy;
  request.end = plan.endpos.value_or(info.filesize);
  request.packetsize = info.packetsize;
  request.dummylength = info.dummylength;
  bool audio = false;
  bool video = false;
  // The second bound keeps the index within the tables if streamcount exceeds them. Audio keeps
  // its first match; a repeated time_pid would keep its last.
  for (uint32_t i = 0; i < info.streamcount && i < kTableEntries; ++i) {
    if (!audio && info.streamtype[i] == 0x0F) {
      request.audio_pid = info.elementarypid[i];
      audio = true;
    }
    if (info.elementarypid[i] == analysis.time_pid) {
      request.video_pid = info.elementarypid[i];
      request.video_stream_type = info.streamtype[i];
      video = true;
    }
  }
  if (!audio || !video) return std::nullopt;
  return request;
}

double seconds_into_clip(const AudioLevels& levels, uint64_t placed) {
  if (levels.entries.empty()) return 0;
  int64_t ticks = static_cast<int64_t>((placed - levels.entries.front().placed) & (kTimestampWrap - 1));
  // Half the wrap or more counts as negative: a `placed` 900 ticks before the first entry masks to
  // 2^33 - 900, then becomes -900, or -0.01 s.
  if (ticks >= static_cast<int64_t>(kTimestampWrap / 2)) ticks -= static_cast<int64_t>(kTimestampWrap);
  return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}

}  // namespace korvane
