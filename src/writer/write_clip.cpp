#include "writer/write_clip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "analysis/recording.h"
#include "ts/big_file.h"
#include "ts/trace.h"
#include "ts/ts_info.h"
#include "writer/clip_name.h"
#include "writer/copy_chunk.h"
#include "writer/pending_clip.h"
#include "writer/progress.h"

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

// The PAT unit the tables were read from and the PMT unit at pmtpos.
struct HeaderUnits {
  uint8_t pat[kM2tsUnitSize];
  uint8_t pmt[kM2tsUnitSize];
  uint32_t size = 0;
  bool has_pmt = false;
};

// Reads the packet unit at `offset`; false when it is not there whole.
bool read_unit(BigFile& in, uint64_t offset, uint8_t* unit, uint32_t size) {
  seek(in, static_cast<int64_t>(offset), SeekOrigin::begin);
  return read(in, unit, size) == size;
}

bool write_unit(BigFile& out, const uint8_t* unit, uint32_t size) { return write(out, unit, size) == size; }

// Both units are read even when they are not written, so a bad pmtpos shows.
// Without a PMT mark before the start there is no PMT unit to copy: the PAT
// goes ahead alone rather than a unit that is not a PMT.
Fault read_header_units(BigFile& in, const TsInfo& info, const ClipPlan& plan, HeaderUnits& units) {
  units.size = info.packetsize;
  if (!read_unit(in, info.patpos, units.pat, units.size)) return Fault{FaultKind::read, FaultStep::pat_unit, errno};
  units.has_pmt = plan.pmtpos.has_value();
  if (units.has_pmt && !read_unit(in, *plan.pmtpos, units.pmt, units.size)) {
    return Fault{FaultKind::read, FaultStep::pmt_unit, errno};
  }
  return {};
}

Fault write_header_units(BigFile& out, const HeaderUnits& units, Listener& listener) {
  if (!write_unit(out, units.pat, units.size)) return Fault{write_fault_kind(errno), FaultStep::pat_unit, errno};
  listener.stage("PAT OK");
  if (!units.has_pmt) return {};
  if (!write_unit(out, units.pmt, units.size)) return Fault{write_fault_kind(errno), FaultStep::pmt_unit, errno};
  listener.stage("PMT OK");
  return {};
}

struct CopyRun {
  Fault fault;
  uint64_t bytes = 0;
};

// Whole chunks from startpos to endpos or the size taken at open, one progress update
// each; the gauge measures the input position against the whole file, so it
// starts at startpos's share. The stop is asked before each chunk only: once
// the last byte has moved the clip is complete and is kept.
CopyRun copy_to_end(BigFile& in, BigFile& out, uint64_t startpos, std::optional<uint64_t> endpos,
                    std::span<uint8_t> buffer, CopyMethod method, const ClipFileOps& ops,
                    const std::function<uint32_t()>& tick, Listener& listener, const std::stop_token& stop) {
  // The clip ends at endpos, or where the file ended when it was opened.
  const uint64_t end = std::min(endpos.value_or(in.size), in.size);
  CopyProgress progress;
  progress.starttick = tick();
  seek(in, static_cast<int64_t>(startpos), SeekOrigin::begin);
  ChunkCopier copier(in, out, buffer, method);
  copier.reserve(end - std::min(startpos, end));
  CopyRun run;
  while (in.position < end) {
    if (stop.stop_requested()) return {Fault{FaultKind::stopped, FaultStep::copy}, run.bytes};
    // A recording still growing would otherwise lend the last chunk part of
    // what arrived meanwhile and push the gauge past 100.
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), end - in.position));
    for (uint32_t left = count; left > 0;) {
      const ChunkCopy copied = copier.copy(left);
      if (copied.fault != CopyFault::none) return {copy_fault(copied, in), run.bytes};
      left -= std::min(left, copied.bytes);
      run.bytes += copied.bytes;
    }
    // The clip is flushed before it is named; writing it back chunk by chunk
    // keeps that flush from adding the whole clip's disk time at the end.
    if (ops.start_writeback) ops.start_writeback(out.handle);
    // Against the whole file, as the window always showed it; against the
    // clip's end where it ends before the file does.
    const int32_t done = endpos ? static_cast<int32_t>(in.position * 100 / std::max<uint64_t>(end, 1)) : percent(in);
    listener.gauge(done);
    progress.nowtick = tick();
    progress.percent = static_cast<uint32_t>(done);
    listener.copied(&progress);
  }
  return run;
}

}  // namespace

WriteResult write_clip(const ClipPlan& plan, const WriteOptions& options, Listener& listener, std::stop_token stop) {
  const std::function<uint32_t()> tick = options.tick ? options.tick : monotonic_tick;
  WriteResult result;
  auto fail = [&result](Fault fault) {
    result.outcome = fault.kind == FaultKind::stopped ? WriteOutcome::stopped : WriteOutcome::failed;
    result.fault = fault;
    return result;
  };

  if (!plan.cuts()) return fail(Fault{FaultKind::nothing_to_cut});
  const std::string label = clip_label(options.segment_caption, plan.start_horizontal, plan.start_vertical);
  result.output =
      options.output_path.empty() ? clip_output_path(plan.path, options.out_folder, label) : options.output_path;

  Listener quiet;  // the writer's log shows its own stages, not the check's
  OpenedRecording recording = open_recording(plan.path, quiet, FirstChunk::until_tables);
  if (recording.fault) return fail(recording.fault);
  BigFile& in = recording.file;
  FileCloser close_input(in);
  // The clip would replace the recording while it is still being read.
  const bool streamed = options.output_fd >= 0;
  if (streamed ? is_same_file(in, options.output_fd) : is_same_file(in, result.output)) {
    return fail(Fault{FaultKind::same_as_input});
  }
  trace("\nデータの検索\n\n");
  listener.stage("開始");

  HeaderUnits units;
  if (const Fault fault = read_header_units(in, recording.info, plan, units)) return fail(fault);

  PendingClip clip(result.output, options.file_ops);
  BigFile stream{options.output_fd};
  if (const int error = streamed ? 0 : clip.create(); error != 0) {
    trace("create %s: %s\n", result.output.c_str(), std::strerror(error));
    return fail(Fault{error == ENOSPC || error == EDQUOT ? FaultKind::no_room : FaultKind::create, FaultStep::finish, error});
  }
  BigFile& out = streamed ? stream : clip.file();
  uint64_t header_bytes = 0;
  if (!options.no_head) {
    if (const Fault fault = write_header_units(out, units, listener)) return fail(fault);
    header_bytes = units.size * (units.has_pmt ? 2u : 1u);
  }

  listener.stage("Start");
  // The copy reuses the check's chunk buffer.
  const CopyRun run = copy_to_end(in, out, plan.startpos, plan.endpos, recording.chunk_span(),
                                  options.copy_method, options.file_ops, tick, listener, stop);
  auto abandon = [&](Fault fault) {
    // A run that stops once the gauge has moved clears it, as the end does.
    listener.gauge(0);
    listener.copied(nullptr);
    return fail(fault);
  };
  if (run.fault) return abandon(run.fault);

  recording.chunk.reset();
  // What went to a descriptor is the caller's once sent; only a file is
  // flushed and named.
  if (!streamed) {
    if (const int error = clip.finish(); error != 0) {
      return abandon(Fault{write_fault_kind(error), FaultStep::finish, error});
    }
    if (const int error = clip.commit(); error != 0) {
      if (clip.committed()) {
        // The clip is whole under its name, but the name may not outlast a
        // power cut: not done, so that a caller that records it tries again.
        return abandon(Fault{write_fault_kind(error), FaultStep::folder, error});
      }
      trace("rename to %s: %s\n", result.output.c_str(), std::strerror(error));
      return abandon(Fault{FaultKind::rename, FaultStep::finish, error});
    }
  }
  result.bytes = header_bytes + run.bytes;
  close(in);
  listener.stage("終了");
  result.outcome = WriteOutcome::done;
  listener.gauge(0);
  listener.copied(nullptr);
  return result;
}

}  // namespace korvane
