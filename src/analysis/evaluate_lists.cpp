#include <span>

#include "analysis/evaluation.h"
#include "analysis/stages.h"

namespace korvane {
namespace {

template <typename Record, typename Show>
void show_rows(std::span<const Record> records, Reporter& ui, Show show) {
  for (size_t i = 0; i < records.size(); ++i) {
    show(static_cast<uint32_t>(i), records[i]);
    ui.gauge(gauge_percent(i, records.size()));
  }
}

}  // namespace

AnalyseResult evaluate_lists(const ScanLists& lists, ClipPlan& plan, Reporter& ui) {
  if (lists.videos.empty()) {
    ui.message("MPEG2 VIDEOがありません");
    return AnalyseResult{1, true};
  }
  ui.log("Video情報整理");
  ui.log("Audio情報整理");
  ui.log("PMT情報整理");

  const std::span<const VideoRecord> videos(lists.videos);
  const std::span<const AudioRecord> audios(lists.audios);

  ui.log("Videoリスト出力");
  show_rows(videos, ui, [&ui](uint32_t i, const VideoRecord& r) { ui.video_row(i, r); });
  ui.log("Audioリスト出力");
  show_rows(audios, ui, [&ui](uint32_t i, const AudioRecord& r) { ui.audio_row(i, r); });

  ui.log("Merge start");
  const std::vector<MergeRecord> merges = merge_records(videos, audios);
  // The walk's progress as the user would see it, one step per change.
  for (int percent : merge_gauge_steps(videos)) {
    ui.gauge(percent);
    ui.pump();
  }
  show_rows(std::span<const MergeRecord>(merges), ui, [&ui](uint32_t i, const MergeRecord& r) { ui.merge_row(i, r); });

  ui.log("Audio切り替え解析");
  const uint32_t switchpos = find_switchpos(audios);

  ui.log("Video切り替え解析");
  if (switchpos == 0) ui.log("ch nochange");
  const StartChoice start = find_startpos(videos, switchpos);
  plan.startpos = start.startpos;
  plan.start_horizontal = start.horizontal;
  plan.start_vertical = start.vertical;

  for (const std::string& caption : segment_captions(merges)) ui.segment_row(caption);

  ui.log("PMT検索");
  plan.pmtpos = find_pmtpos(lists.pmts, plan.startpos);

  ui.status("");
  ui.log("終了");
  ui.gauge(100);
  std::string notice = "解析が終わりました";
  if (audios.size() == 1) notice += "\n注意! 音声の切り替わりを検出できませんでした";
  ui.notice(notice);
  ui.gauge(0);
  return AnalyseResult{0, false};
}

}  // namespace korvane
