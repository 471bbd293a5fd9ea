#include "analysis/analyse.h"

#include <string>

#include "analysis/pid_list.h"
#include "analysis/recording.h"
#include "analysis/scan.h"
#include "analysis/stages.h"
#include "ts/trace.h"

namespace korvane {
namespace {

std::vector<std::pair<std::string, std::string>> properties_of(const TsInfo& info) {
  return {{"Packet Size", std::to_string(static_cast<int32_t>(info.packetsize))},
          {"headerdummy", std::to_string(static_cast<int32_t>(info.headerdummy))},
          {"taildummy", std::to_string(static_cast<int32_t>(info.taildummy))},
          {"dummylength", std::to_string(static_cast<int32_t>(info.dummylength))},
          {"filesize", std::to_string(static_cast<int64_t>(info.filesize))}};
}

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
    pids.rows.push_back(PidRow{hex4(info.streamtype[i]), hex4(info.elementarypid[i]), "*", false});
  }
  return pids;
}

void fail(Analysis& analysis, AnalysisOutcome outcome, std::string message) {
  analysis.outcome = outcome;
  analysis.message = std::move(message);
  analysis.messages.push_back(analysis.message);
}

}  // namespace

Analysis analyse_clip(const std::string& path, uint32_t scan_units, Listener& listener, std::stop_token stop) {
  if (scan_units > kMaxScanUnits) scan_units = kMaxScanUnits;
  Analysis analysis;

  OpenedRecording recording = open_recording(path, listener);
  if (recording.fault == RecordingFault::cannot_open) {
    // No box of its own in the window's first version; the front ends say why.
    analysis.outcome = AnalysisOutcome::cannot_open;
    analysis.message = recording_fault_text(recording);
    return analysis;
  }
  if (recording.fault != RecordingFault::layout && recording.fault != RecordingFault::none) {
    analysis.layout = recording.info;
    analysis.properties = properties_of(recording.info);
  }
  if (recording.fault != RecordingFault::none) {
    fail(analysis, AnalysisOutcome::failed, recording_fault_text(recording));
    return analysis;
  }
  const TsInfo& info = recording.info;
  analysis.layout = info;
  analysis.properties = properties_of(info);

  PidList pids = list_streams(info);
  listener.streams(pids.rows);
  trace("pmt end\n");
  listener.stage("ストリーム解析");

  // The scan reuses the first chunk's buffer: same size, read afresh.
  ScanState state = make_scan_state(info);
  ScanContext context{listener, stop, analysis.messages};
  const ScanOutcome scanned =
      scan_stream(recording.file, info, recording.chunk_span(), scan_length(scan_units, info), state, pids, context);
  recording.chunk.reset();
  analysis.streams = std::move(pids.rows);
  analysis.scanned = state.scanned;
  if (scanned == ScanOutcome::failed) {
    analysis.outcome = AnalysisOutcome::failed;
    analysis.message = analysis.messages.empty() ? std::string() : analysis.messages.back();
    return analysis;
  }
  analysis.stopped = scanned == ScanOutcome::stopped;

  evaluate_lists(std::move(state.lists), analysis, listener);
  return analysis;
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

}  // namespace korvane
