/*
 * Turns the event lists of a scan into the cut decision, taking the lists over and telling the
 * listener each stage as it goes. The steps depend on one another: merging feeds the start choice
 * and the segments, the audio switch selects the start rule, and the start position bounds the PMT
 * search. Without a video record it stops early with a fault.
 */
#include <span>

#include "analysis/evaluation.h"
#include "analysis/stages.h"

namespace korvane {

void evaluate_lists(ScanLists lists, Analysis& analysis, Listener& listener) {
  analysis.videos = std::move(lists.videos);
  analysis.audios = std::move(lists.audios);
  analysis.pmts = std::move(lists.pmts);
  analysis.pats = std::move(lists.pats);
  if (analysis.videos.empty()) {
    analysis.outcome = AnalysisOutcome::no_video;
    analysis.fault = Fault{FaultKind::no_video, FaultStep::scan};
    return;
  }
  listener.stage("Video情報整理");
  listener.stage("Audio情報整理");
  listener.stage("PMT情報整理");
  listener.stage("Videoリスト出力");
  listener.stage("Audioリスト出力");

  listener.stage("Merge start");
  const std::span<const VideoRecord> videos(analysis.videos);
  const std::span<const AudioRecord> audios(analysis.audios);
  analysis.merges = merge_records(videos, audios, lists.jumps);

  listener.stage("Audio切り替え解析");
  const uint64_t switchpos = find_switchpos(audios);

  listener.stage("Video切り替え解析");
  if (switchpos == 0) listener.stage("ch nochange");
  const StartChoice start = find_startpos(videos, analysis.merges, switchpos);
  analysis.by_height = start.by_height;
  analysis.startpos = start.startpos;
  analysis.start_horizontal = start.horizontal;
  analysis.start_vertical = start.vertical;
  analysis.segments = find_segments(analysis.merges);

  listener.stage("PMT検索");
  // A start of 0 leaves this empty, since no mark can end before offset 0.
  analysis.pmtpos = find_pmtpos(analysis.pmts, analysis.startpos);

  listener.copied(nullptr);
  listener.stage("終了");
  listener.gauge(100);
  analysis.outcome = AnalysisOutcome::done;
  listener.gauge(0);
}

}  // namespace korvane
