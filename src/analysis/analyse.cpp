#include "analysis/analyse.h"

#include <algorithm>
#include <string>

#include "analysis/pid_list.h"
#include "analysis/recording.h"
#include "analysis/scan.h"
#include "analysis/stages.h"
#include "ts/trace.h"

namespace korvane {
namespace {

// scan_units × 1024 packet units, never more than the file.
uint64_t scan_length(uint32_t scan_units, const TsInfo& info) {
  const uint64_t product = uint64_t{scan_units} * 1024u * info.packetsize;
  return product > info.filesize ? info.filesize : product;
}

// One row per PMT stream, as read, each waiting for its description.
PidList list_streams(const TsInfo& info) {
  PidList pids;
  for (uint32_t i = 0; i < info.streamcount; ++i) {
    trace("pmt stream id %.2x stream %.4x\n", info.streamtype[i], info.elementarypid[i]);
    pids.rows.push_back(StreamRow{info.streamtype[i], info.elementarypid[i], {}, false});
  }
  return pids;
}

// A time exceeds the bound when its ticks exceed the bound's whole ticks, so
// a bound under one tick is still a bound. One of 2^64 ticks or more lies
// beyond any clock the scan reaches (and would not convert): no bound.
std::optional<uint64_t> lead_in_ticks(double seconds) {
  if (!(seconds > 0)) return std::nullopt;
  const double ticks = seconds * double(kTicksPerSecond);
  if (ticks >= 0x1p64) return std::nullopt;
  return static_cast<uint64_t>(ticks);
}

}  // namespace

Analysis analyse_clip(const std::string& path, const AnalyseOptions& options, Listener& listener,
                      std::stop_token stop) {
  const uint32_t scan_units = std::min(options.scan_units, kMaxScanUnits);
  Analysis analysis;

  OpenedRecording recording = open_recording(path, listener);
  // The layout is shown once measured, also when the tables are missing.
  if (recording.fault.step != FaultStep::layout && recording.fault.kind != FaultKind::open &&
      recording.fault.kind != FaultKind::not_regular) {
    analysis.layout = recording.info;
  }
  if (recording.fault) {
    analysis.fault = recording.fault;
    return analysis;
  }
  const TsInfo& info = recording.info;

  PidList pids = list_streams(info);
  listener.streams(pids.rows);
  trace("pmt end\n");
  listener.stage("ストリーム解析");

  // The scan reuses the first chunk's buffer, and its bytes where its first
  // chunk starts at the same place (no bytes ahead of each packet's sync byte).
  ScanState state = make_scan_state(info);
  state.lead_in_ticks = lead_in_ticks(options.lead_in_seconds);
  ScanContext context{listener, stop, {}, {}};
  const ScanOutcome scanned =
      scan_stream(recording.file, info, recording.chunk_span(), info.dummylength == 0 ? info.dreadsize : 0,
                  scan_length(scan_units, info), state, pids, context);
  recording.chunk.reset();
  analysis.streams = std::move(pids.rows);
  analysis.scanned = state.scanned;
  analysis.lost_sync = std::move(context.lost_sync);
  if (scanned == ScanOutcome::failed) {
    analysis.fault = context.fault;
    return analysis;
  }
  analysis.stopped = scanned == ScanOutcome::stopped;

  const RecordList<TimedStart> starts = std::move(state.lists.starts);
  evaluate_lists(std::move(state.lists), analysis, listener);
  place_in_time(analysis, starts, state.first_labelled_pid);
  return analysis;
}

std::optional<size_t> cut_segment(const Analysis& analysis) {
  if (analysis.startpos == 0) return std::nullopt;
  std::optional<size_t> found;
  for (size_t i = 0; i < analysis.segments.size() && analysis.segments[i].pos <= analysis.startpos; ++i) found = i;
  return found;
}

ClipPlan plan_of(const Analysis& analysis, const std::string& path) {
  ClipPlan plan;
  plan.path = path;
  plan.startpos = analysis.startpos;
  plan.pmtpos = analysis.pmtpos;
  plan.start_horizontal = analysis.start_horizontal;
  plan.start_vertical = analysis.start_vertical;
  return plan;
}

ClipPlan plan_of_segment(const Analysis& analysis, const std::string& path, size_t segment) {
  ClipPlan plan;
  plan.path = path;
  if (segment >= analysis.segments.size()) return plan;
  const MergeRecord& first = analysis.merges[analysis.segments[segment].first];
  plan.startpos = first.pos;
  plan.pmtpos = find_pmtpos(analysis.pmts, plan.startpos);
  plan.start_horizontal = first.horizontal;
  plan.start_vertical = first.vertical;
  return plan;
}

}  // namespace korvane
