// The analyse command's engine: from a recording's path to everything the
// scan found and the two positions, returned as one record.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "analysis/clip_plan.h"
#include "analysis/evaluation.h"
#include "analysis/fault.h"
#include "analysis/listener.h"
#include "analysis/record_list.h"
#include "analysis/records.h"
#include "analysis/stream_clock.h"
#include "schedule/schedule.h"
#include "ts/psi.h"
#include "ts/ts_info.h"

namespace korvane {

inline constexpr uint32_t kDefaultScanUnits = 1024;  // the scan-length setting's starting value
inline constexpr uint32_t kMaxScanUnits = 10240;

// Where the clip is cut: by the layout rule, by the broadcast's schedule
// (the recorded programme's start and end), or by the schedule when the
// recording carries one and else by the rule.
enum class CutChoice { rule, schedule, automatic };
enum class CutUsed { rule, schedule };

enum class AnalysisOutcome {
  done,      // the lists were evaluated; startpos 0 means nothing to cut
  no_video,  // the scan found no video record
  failed,    // `fault` says why
};

struct Analysis {
  AnalysisOutcome outcome = AnalysisOutcome::failed;
  Fault fault;                      // why it did not end done (no_video included)
  bool stopped = false;             // a stop request ended the scan early
  std::vector<uint64_t> lost_sync;  // positions where the scan lost the sync byte, in file order

  std::optional<TsInfo> layout;  // once measured
  // The PAT's services as the first chunk showed them, and the program_number
  // of the one followed (none when none was).
  std::vector<Service> services;
  std::optional<uint16_t> service;
  std::vector<StreamRow> streams;  // the PID list as the scan left it

  RecordList<VideoRecord> videos;
  RecordList<AudioRecord> audios;
  RecordList<PmtMark> pmts;      // the service's whole PMT sections
  RecordList<SectionMark> pats;  // whole PAT sections
  RecordList<MergeRecord> merges;
  std::vector<Segment> segments;
  bool by_height = false;  // no audio switch: the picture height decided

  uint64_t startpos = 0;
  std::optional<uint64_t> pmtpos;  // absent when no PMT mark lies before startpos
  int32_t start_horizontal = 0;    // picture size of the video record at startpos
  int32_t start_vertical = 0;
  uint64_t scanned = 0;  // file offset where the scan ended

  // Time: the PES starts of one video stream (the one whose record sits at
  // startpos, else the first a probe described), placed by its clock; every
  // video record and segment has its time on it.
  uint32_t time_pid = 0;
  RecordList<TimedStart> timeline;  // that stream's PES starts in file order
  int64_t starttime_ms = 0;          // time of the PES start at startpos; 0 when startpos is 0
  int64_t endtime_ms = 0;            // time of the last PES start scanned
  std::optional<uint64_t> time_origin;  // the timestamp at time 0

  // The broadcast's schedule, when it was asked for (CutChoice other than
  // rule) and found; its positions are those the schedule rule gives.
  std::optional<Schedule> schedule;
  ScheduleOutcome schedule_outcome = ScheduleOutcome::no_eit;  // why there is none
  uint64_t schedule_bytes = 0;                 // bytes the schedule's search read
  std::optional<int64_t> schedule_starttime_ms;  // times of its two positions
  std::optional<int64_t> schedule_endtime_ms;    // none at the end of the file
  int64_t schedule_lasttime_ms = 0;              // time of the recording's last entry point
  std::vector<EitEvent> schedule_events;         // the programmes the recording announces (ScheduleResult::announced)

  // The cut taken: startpos above, and where the clip ends (none: the end of
  // the file). With the schedule, startpos may be 0 and the clip still cut.
  CutUsed cut = CutUsed::rule;
  std::optional<uint64_t> endpos;

  bool ok() const { return outcome == AnalysisOutcome::done; }
};

struct AnalyseOptions {
  uint32_t scan_units = kDefaultScanUnits;  // the scan covers scan_units × 1024 packet units
  // When above 0, the scan also ends at the first PES start of the first
  // described video stream whose time exceeds this many seconds.
  double lead_in_seconds = 0;
  CutChoice cut = CutChoice::rule;
  std::optional<uint16_t> event_id;  // the schedule's event; none: the one on air mid-recording
  bool keep_tail = false;            // the schedule's start, and the clip runs to the end of the file
  std::optional<uint16_t> service;   // the program_number to follow; none: the default choice (ts/psi.h)
};

// Runs the whole analysis on `path`. `stop` ends the scan early, as the stop
// box did; the lists found so far are still evaluated.
Analysis analyse_clip(const std::string& path, const AnalyseOptions& options, Listener& listener,
                      std::stop_token stop = {});
inline Analysis analyse_clip(const std::string& path, uint32_t scan_units, Listener& listener,
                             std::stop_token stop = {}) {
  AnalyseOptions options;
  options.scan_units = scan_units;
  return analyse_clip(path, options, listener, std::move(stop));
}

// The time at file offset `pos`: that of the last PES start of the timeline
// at or before it; 0 before the first.
int64_t time_at(const Analysis& analysis, uint64_t pos);
// The time of a picture at `pos` whose PES start the clock places by
// `timestamp` (its DTS, else its PTS): on the timeline while `pos` lies
// within it, past it the timestamp's distance from time 0.
int64_t time_of(const Analysis& analysis, uint64_t pos, std::optional<uint64_t> timestamp);

// The segment the cut lies in: the last whose first record is at or before
// startpos; none when nothing is cut or no segment was found.
std::optional<size_t> cut_segment(const Analysis& analysis);

// The packet units a clip opens with when it copies the tables: those of the
// last whole PAT section before `startpos` (else the first scanned), then
// those of the service's last whole PMT section before it, if any.
std::vector<uint64_t> head_units(const Analysis& analysis, uint64_t startpos);

// The segment whose caption names the clip: with the schedule's cut the one
// its start lies in (the first for a start ahead of it), with the rule's the
// last; none when there is no segment.
std::optional<size_t> naming_segment(const Analysis& analysis);

// What the write command takes from an analysis: the start the rule chose.
ClipPlan plan_of(const Analysis& analysis, const std::string& path);
// The same for a segment the user chose (an index into `segments`): the
// clip starts at the segment's first video record, and the PMT unit is the
// last mark before that.
ClipPlan plan_of_segment(const Analysis& analysis, const std::string& path, size_t segment);
// `plan` narrowed to [startpos, endpos) (a part of its programme): it opens
// with the tables last whole before the part's own start, since a later part
// may follow a new PMT and a start at the recording's first byte has none
// before it.
ClipPlan plan_of_part(const Analysis& analysis, const ClipPlan& plan, uint64_t startpos,
                      std::optional<uint64_t> endpos);

}  // namespace korvane
