#include "writer/write_ranges.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "analysis/recording.h"
#include "ts/big_file.h"
#include "ts/trace.h"
#include "ts/ts_info.h"
#include "writer/clip_name.h"
#include "writer/copy_chunk.h"
#include "writer/head_units.h"
#include "writer/in_place_trim.h"
#include "writer/pending_clip.h"
#include "writer/progress.h"
#include "writer/shared_copy.h"

namespace korvane {
namespace {

// The fault of a copy that ended early; the clip is then not kept.
Fault copy_fault(const ChunkCopy& copy, const BigFile& in) {
  switch (copy.fault) {
    case CopyFault::input_ended: return Fault{FaultKind::input_ended, FaultStep::copy, 0, in.position, in.size};
    case CopyFault::read_failed: return Fault{FaultKind::read, FaultStep::copy, copy.error};
    case CopyFault::write_failed: return Fault{write_fault_kind(copy.error), FaultStep::copy, copy.error};
    case CopyFault::none: break;
  }
  return {};
}

struct CopyRun {
  Fault fault;
  uint64_t bytes = 0;
};

// Whole chunks of each range in turn, one progress update each; the gauge
// measures the input position against the whole file, or against the last
// range's end where it ends before the file does, so it starts at the first
// range's share. The stop is asked before each chunk only: once the last
// byte has moved the clip is complete and is kept.
CopyRun copy_ranges(BigFile& in, BigFile& out, const std::vector<CopyRange>& ranges, std::span<uint8_t> buffer,
                    CopyMethod method, UnitEdit* edit, const ClipFileOps& ops, const std::function<uint32_t()>& tick,
                    Listener& listener, const std::stop_token& stop) {
  // The clip ends at the ranges' ends, or where the file ended when it was opened.
  auto end_of = [&in](const CopyRange& range) { return std::min(range.endpos, in.size); };
  const uint64_t last_end = ranges.empty() ? 0 : end_of(ranges.back());
  CopyProgress progress;
  progress.starttick = tick();
  if (!ranges.empty()) seek(in, static_cast<int64_t>(ranges.front().startpos), SeekOrigin::begin);
  ChunkCopier copier(in, out, buffer, edit ? CopyMethod::read_write : method);
  uint64_t total = 0;
  for (const CopyRange& range : ranges) total += end_of(range) - std::min(range.startpos, end_of(range));
  copier.reserve(total);
  const std::function<void(std::span<uint8_t>)> edit_units = [edit](std::span<uint8_t> units) { edit->edit(units); };
  CopyRun run;
  for (size_t index = 0; index < ranges.size(); ++index) {
    const uint64_t end = end_of(ranges[index]);
    const uint64_t start = ranges[index].startpos;
    if (start >= end) continue;
    if (in.position != start) seek(in, static_cast<int64_t>(start), SeekOrigin::begin);
    if (edit) edit->begin_range(index);
    while (in.position < end) {
      if (stop.stop_requested()) return {Fault{FaultKind::stopped, FaultStep::copy}, run.bytes};
      // A recording still growing would otherwise lend the last chunk part of
      // what arrived meanwhile and push the gauge past 100.
      const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), end - in.position));
      for (uint32_t left = count; left > 0;) {
        const ChunkCopy copied = edit ? copier.copy_edited(left, edit_units) : copier.copy(left);
        if (copied.fault != CopyFault::none) return {copy_fault(copied, in), run.bytes};
        left -= std::min(left, copied.bytes);
        run.bytes += copied.bytes;
      }
      // The clip is flushed before it is named; writing it back chunk by chunk
      // keeps that flush from adding the whole clip's disk time at the end.
      if (ops.start_writeback) ops.start_writeback(out.handle);
      const int32_t done = static_cast<int32_t>(in.position * 100 / std::max<uint64_t>(last_end, 1));
      listener.gauge(done);
      progress.nowtick = tick();
      progress.percent = static_cast<uint32_t>(done);
      listener.copied(&progress);
    }
  }
  return run;
}

// What stands at `path` when the clip may not take its place.
Fault not_regular_fault(const std::string& path) {
  struct stat st {};
  const uint32_t type = ::stat(path.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_mode & S_IFMT) : 0;
  Fault fault{FaultKind::output_not_regular, FaultStep::finish};
  fault.file_type = type;
  return fault;
}

}  // namespace

WriteResult write_ranges(const ClipSource& source, const WriteOptions& options, Listener& listener,
                         const std::stop_token& stop, const MakeUnitEdit& make_edit) {
  const std::function<uint32_t()> tick = options.tick ? options.tick : monotonic_tick;
  WriteResult result;
  auto fail = [&result](Fault fault) {
    result.outcome = fault.kind == FaultKind::stopped ? WriteOutcome::stopped : WriteOutcome::failed;
    result.fault = fault;
    return result;
  };

  const std::string label = clip_label(options.segment_caption, source.start_horizontal, source.start_vertical);
  result.output = outside_own_names(
      options.output_path.empty() ? clip_output_path(source.path, options.out_folder, label) : options.output_path);

  Listener quiet;  // the writer's log shows its own stages, not the check's
  OpenedRecording recording = open_recording(source.path, quiet, FirstChunk::until_tables, source.service);
  if (recording.fault) return fail(recording.fault);
  BigFile& in = recording.file;
  FileCloser close_input(in);
  HeaderUnits units;
  auto read_units = [&] { return read_header_units(in, recording.info, source.head_units, source.pmtpos, units); };
  // The recording itself becomes the clip: one range, its bytes as they are.
  if (options.way == ClipWay::in_place && source.ranges.size() == 1 && !make_edit) {
    if (const Fault fault = read_units()) return fail(fault);
    close(in);
    if (stop.stop_requested()) return fail(Fault{FaultKind::stopped, FaultStep::in_place});
    ClipPlan plan;
    plan.path = source.path;
    plan.startpos = source.ranges.front().startpos;
    if (source.ranges.front().endpos != UINT64_MAX) plan.endpos = source.ranges.front().endpos;
    return trim_in_place(plan, units, options.file_ops);
  }
  // The clip would replace the recording while it is still being read.
  const bool streamed = options.output_fd >= 0;
  if (streamed ? is_same_file(in, options.output_fd)
               : options.name_rule == NameRule::replace_file && is_same_file(in, result.output)) {
    return fail(Fault{FaultKind::same_as_input});
  }
  trace("\nデータの検索\n\n");
  listener.stage("開始");
  if (const Fault fault = read_units()) return fail(fault);

  std::unique_ptr<UnitEdit> edit;
  if (make_edit) {
    if (const Fault fault = make_edit(in, recording.info, recording.chunk_span(), edit)) return fail(fault);
  }

  PendingClip clip(result.output, options.file_ops, options.name_rule);
  BigFile stream{options.output_fd};
  if (const int error = streamed ? 0 : clip.create(); error != 0) {
    if (error == kNotRegularFile) return fail(not_regular_fault(result.output));
    trace("create %s: %s\n", result.output.c_str(), std::strerror(error));
    return fail(Fault{error == ENOSPC || error == EDQUOT ? FaultKind::no_room : FaultKind::create, FaultStep::finish, error});
  }
  auto abandon = [&](Fault fault) {
    // A run that stops once the gauge has moved clears it, as the end does.
    listener.gauge(0);
    listener.copied(nullptr);
    return fail(fault);
  };
  BigFile& out = streamed ? stream : clip.file();
  // One range of the recording's bytes as they are may share its blocks.
  SharedCopy shared;
  if (options.way == ClipWay::share && !streamed && source.ranges.size() == 1 && !edit) {
    const uint64_t end = std::min(source.ranges.front().endpos, in.size);
    shared = write_shared(in, out, units, options.no_head ? 0 : units.count(), source.ranges.front().startpos,
                          end, recording.chunk_span(), listener, stop);
    if (shared.fault) return abandon(shared.fault);
  }
  uint64_t header_bytes = 0;
  if (!options.no_head && !shared.made) {
    if (const Fault fault = write_header_units(out, units, listener)) return fail(fault);
    header_bytes = units.bytes.size();
  }

  listener.stage("Start");
  // The copy reuses the check's chunk buffer.
  const CopyRun run = shared.made ? CopyRun{{}, shared.bytes}
                                  : copy_ranges(in, out, source.ranges, recording.chunk_span(),
                                                options.copy_method, edit.get(), options.file_ops, tick, listener, stop);
  if (run.fault) return abandon(run.fault);

  recording.chunk.reset();
  // What went to a descriptor is the caller's once sent; only a file is
  // flushed and named.
  if (!streamed) {
    if (const int error = clip.finish(); error != 0) {
      return abandon(Fault{write_fault_kind(error), FaultStep::finish, error});
    }
    const int committed = clip.commit(options.before_naming);
    result.output = clip.final_path();
    if (const int error = committed; error != 0) {
      if (clip.committed()) {
        // The clip is whole under its name, but the name may not outlast a
        // power cut: not done, so that a caller that records it tries again.
        return abandon(Fault{write_fault_kind(error), FaultStep::folder, error});
      }
      if (error == kNotRegularFile) return abandon(not_regular_fault(result.output));
      trace("rename to %s: %s\n", result.output.c_str(), std::strerror(error));
      return abandon(Fault{FaultKind::rename, FaultStep::finish, error});
    }
  }
  result.bytes = header_bytes + run.bytes;
  result.shared_bytes = shared.shared_bytes;
  close(in);
  listener.stage("終了");
  result.outcome = WriteOutcome::done;
  listener.gauge(0);
  listener.copied(nullptr);
  return result;
}

}  // namespace korvane
