#include "analysis/analyse.h"

#include <algorithm>
#include <string>
#include <thread>

#include "analysis/evaluation.h"
#include "analysis/pid_list.h"
#include "analysis/recording.h"
#include "analysis/scan.h"
#include "analysis/stages.h"
#include "schedule/find_schedule.h"
#include "ts/pes.h"
#include "ts/psi.h"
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

// What the schedule's search is asked: the layout, the service and PCR of the
// PMT the analysis reads, and the video stream `video_pid`.
ScheduleRequest schedule_request(const TsInfo& info, uint16_t video_pid, const AnalyseOptions& options) {
  ScheduleRequest request;
  request.packetsize = info.packetsize;
  request.headerdummy = info.headerdummy;
  request.dummylength = info.dummylength;
  request.filesize = info.filesize;
  request.service_id = info.program_number;
  request.pcr_pid = info.pcr_pid;
  request.video_pid = video_pid;
  if (const uint8_t type = stream_type_of(info, video_pid)) request.video_stream_type = type;
  request.event_id = options.event_id;
  return request;
}

// The timestamp the video clock places the PES start in the packet unit at
// `pos` by (its DTS, else its PTS), read again from the file: an entry point
// of the schedule is known by its PTS, and where a picture is shown after
// it is decoded the two differ by the pictures reordered.
std::optional<uint64_t> clock_timestamp_at(const std::string& path, const TsInfo& info, uint64_t pos,
                                           std::optional<uint64_t> pts) {
  BigFile file;
  if (open(file, path) != 0) return pts;
  FileCloser closer(file);
  uint8_t packet[kTsPacketSize];
  if (read_at(file, pos + info.dummylength, packet, kTsPacketSize) != kTsPacketSize) return pts;
  const std::optional<uint64_t> decoded = decoding_time(read_pes_timestamps(packet));
  return decoded ? decoded : pts;
}

// Takes the schedule's cut where it was asked for and found.
void apply_schedule(Analysis& analysis, const ScheduleResult& found, const AnalyseOptions& options,
                    const std::string& path, const TsInfo& info) {
  analysis.schedule_outcome = found.outcome;
  analysis.schedule_bytes = found.bytes_read;
  analysis.schedule_events = found.announced;
  if (!found.schedule) return;
  Schedule schedule = *found.schedule;
  analysis.schedule_starttime_ms =
      time_of(analysis, schedule.startpos, clock_timestamp_at(path, info, schedule.startpos, schedule.start_pts));
  if (schedule.endpos) {
    analysis.schedule_endtime_ms =
        time_of(analysis, *schedule.endpos, clock_timestamp_at(path, info, *schedule.endpos, schedule.end_pts));
  }
  analysis.schedule_lasttime_ms = time_of(
      analysis, schedule.last_entry.pos, clock_timestamp_at(path, info, schedule.last_entry.pos, schedule.last_entry.pts));
  analysis.schedule = std::move(schedule);
  if (options.cut == CutChoice::rule) return;

  const Schedule& s = *analysis.schedule;
  analysis.cut = CutUsed::schedule;
  analysis.startpos = s.startpos;
  analysis.endpos = options.keep_tail ? std::nullopt : s.endpos;
  analysis.pmtpos = find_pmtpos(analysis.pmts, analysis.startpos);
  analysis.starttime_ms = analysis.schedule_starttime_ms.value_or(0);
  analysis.start_horizontal = 0;
  analysis.start_vertical = 0;
  for (const VideoRecord& video : analysis.videos) {
    if (video.pos > analysis.startpos) break;
    analysis.start_horizontal = video.horizontal;
    analysis.start_vertical = video.vertical;
  }
  // The schedule cuts a recording whose pictures gave no record, too.
  if (analysis.outcome == AnalysisOutcome::no_video) {
    analysis.outcome = AnalysisOutcome::done;
    analysis.fault = {};
  }
}

}  // namespace

Analysis analyse_clip(const std::string& path, const AnalyseOptions& options, Listener& listener,
                      std::stop_token stop) {
  const uint32_t scan_units = std::min(options.scan_units, kMaxScanUnits);
  Analysis analysis;

  OpenedRecording recording = open_recording(path, listener, FirstChunk::whole, options.service);
  analysis.services = recording.services;
  for (const Service& s : recording.services) {
    if (s.chosen) analysis.service = s.program_number;
  }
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

  // The schedule's search reads the middle and the far end of the file: it
  // runs beside the scan, which reads the start.
  const bool wants_schedule = options.cut != CutChoice::rule;
  // The first video stream the PMT lists is the one the scan will most
  // likely follow, so the search need not wait for the scan to choose.
  const uint16_t schedule_video = first_video_pid(info);
  ScheduleResult found;
  std::jthread schedule_search;
  if (wants_schedule) {
    schedule_search = std::jthread([&found, &path, request = schedule_request(info, schedule_video, options), stop] {
      found = find_schedule(path, request, stop);
    });
  }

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
  if (schedule_search.joinable()) schedule_search.join();
  if (scanned == ScanOutcome::failed) {
    analysis.fault = context.fault;
    return analysis;
  }
  analysis.stopped = scanned == ScanOutcome::stopped;

  const RecordList<TimedStart> starts = std::move(state.lists.starts);
  evaluate_lists(std::move(state.lists), analysis, listener);
  place_in_time(analysis, starts, state.first_labelled_pid);
  if (const int index = find_pid(static_cast<uint16_t>(analysis.time_pid), info.elementarypid, info.streamcount);
      index >= 0) {
    analysis.time_origin = state.clocks[static_cast<size_t>(index)].first();
  }
  if (!wants_schedule || analysis.stopped) return analysis;

  // The scan may follow another video stream than the PMT's first: the
  // entry points are then that stream's.
  if (analysis.time_pid != 0 && analysis.time_pid != schedule_video) {
    found = find_schedule(path, schedule_request(info, static_cast<uint16_t>(analysis.time_pid), options), stop);
  }
  if (found.outcome == ScheduleOutcome::read_failed) {
    // Never a cut from a part of the recording.
    analysis.outcome = AnalysisOutcome::failed;
    analysis.fault = Fault{FaultKind::read, FaultStep::scan, found.error};
    return analysis;
  }
  apply_schedule(analysis, found, options, path, info);
  return analysis;
}

std::optional<size_t> cut_segment(const Analysis& analysis) {
  if (analysis.startpos == 0) return std::nullopt;
  std::optional<size_t> found;
  for (size_t i = 0; i < analysis.segments.size() && analysis.segments[i].pos <= analysis.startpos; ++i) found = i;
  return found;
}

std::vector<uint64_t> head_units(const Analysis& analysis, uint64_t startpos) {
  std::vector<uint64_t> units;
  const auto add = [&units](const SectionMark& mark) {
    if (mark.units.empty()) units.push_back(mark.pos);
    units.insert(units.end(), mark.units.begin(), mark.units.end());
  };
  if (const std::optional<size_t> pat = find_section_before(analysis.pats, startpos)) {
    add(analysis.pats[*pat]);
  } else if (!analysis.pats.empty()) {
    add(analysis.pats.front());
  }
  if (const std::optional<size_t> pmt = find_section_before(analysis.pmts, startpos)) add(analysis.pmts[*pmt]);
  return units;
}

std::optional<size_t> naming_segment(const Analysis& analysis) {
  if (analysis.segments.empty()) return std::nullopt;
  if (analysis.cut != CutUsed::schedule) return analysis.segments.size() - 1;
  // A start ahead of the first segment (the recording began after the
  // programme's start) lies in the pictures the first one begins with.
  size_t found = 0;
  for (size_t i = 1; i < analysis.segments.size() && analysis.segments[i].pos <= analysis.startpos; ++i) found = i;
  return found;
}

ClipPlan plan_of(const Analysis& analysis, const std::string& path) {
  ClipPlan plan;
  plan.path = path;
  plan.startpos = analysis.startpos;
  plan.endpos = analysis.endpos;
  plan.pmtpos = analysis.pmtpos;
  plan.head_units = head_units(analysis, plan.startpos);
  plan.service = analysis.service;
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
  plan.head_units = head_units(analysis, plan.startpos);
  plan.service = analysis.service;
  plan.start_horizontal = first.horizontal;
  plan.start_vertical = first.vertical;
  return plan;
}

ClipPlan plan_of_part(const Analysis& analysis, const ClipPlan& plan, uint64_t startpos,
                      std::optional<uint64_t> endpos) {
  ClipPlan part = plan;
  part.startpos = startpos;
  part.endpos = endpos;
  part.pmtpos = find_pmtpos(analysis.pmts, startpos);
  part.head_units = head_units(analysis, startpos);
  return part;
}

}  // namespace korvane
