#include "writer/write_clip.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <span>
#include <system_error>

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

std::string reason(int error) { return std::error_code(error, std::generic_category()).message(); }

// The text shown when the copy stops early; the clip is then not kept.
std::string copy_fault_message(const ChunkCopy& copy, const BigFile& in) {
  switch (copy.fault) {
    case CopyFault::input_ended: {
      char text[160];
      std::snprintf(text, sizeof text, "入力ファイルが途中で終わっています (%" PRIu64 " / %" PRIu64 " バイト)",
                    in.position, in.size);
      return text;
    }
    case CopyFault::read_failed: return "入力ファイルの読み込みエラー: " + reason(copy.error);
    case CopyFault::write_failed: return "出力ファイルの書き込みエラー: " + reason(copy.error);
    case CopyFault::none: break;
  }
  return {};
}

// The recording's first packet unit (the PAT) and the one at pmtpos.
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
std::string read_header_units(BigFile& in, const TsInfo& info, const ClipPlan& plan, HeaderUnits& units) {
  units.size = info.packetsize;
  if (!read_unit(in, info.headerdummy, units.pat, units.size)) return "PAT read err";
  units.has_pmt = plan.pmtpos.has_value();
  if (units.has_pmt && !read_unit(in, *plan.pmtpos, units.pmt, units.size)) return "PMT read err";
  return {};
}

std::string write_header_units(BigFile& out, const HeaderUnits& units, Listener& listener) {
  if (!write_unit(out, units.pat, units.size)) return "PAT NG";
  listener.stage("PAT OK");
  if (!units.has_pmt) return {};
  if (!write_unit(out, units.pmt, units.size)) return "PMT NG";
  listener.stage("PMT OK");
  return {};
}

struct CopyRun {
  WriteOutcome outcome = WriteOutcome::done;
  std::string message;
  uint64_t bytes = 0;
  int error = 0;
};

// Whole chunks from startpos to the size taken at open, one progress update
// each; the gauge measures the input position against the whole file, so it
// starts at startpos's share. The stop is asked before each chunk only: once
// the last byte has moved the clip is complete and is kept.
CopyRun copy_to_end(BigFile& in, BigFile& out, uint64_t startpos, std::span<uint8_t> buffer, CopyMethod method,
                    const ClipFileOps& ops, const std::function<uint32_t()>& tick, Listener& listener,
                    const std::stop_token& stop) {
  WriteProgress progress{};
  progress.starttick = tick();
  seek(in, static_cast<int64_t>(startpos), SeekOrigin::begin);
  ChunkCopier copier(in, out, buffer, method);
  copier.reserve(in.size - std::min(startpos, in.size));
  CopyRun run;
  while (in.position < in.size) {
    if (stop.stop_requested()) return {WriteOutcome::stopped, "中止しました", run.bytes, 0};
    // A recording still growing would otherwise lend the last chunk part of
    // what arrived meanwhile and push the gauge past 100.
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), in.size - in.position));
    for (uint32_t left = count; left > 0;) {
      const ChunkCopy copied = copier.copy(left);
      if (copied.fault != CopyFault::none) {
        return {WriteOutcome::failed, copy_fault_message(copied, in), run.bytes, copied.error};
      }
      left -= std::min(left, copied.bytes);
      run.bytes += copied.bytes;
    }
    // The clip is flushed before it is named; writing it back chunk by chunk
    // keeps that flush from adding the whole clip's disk time at the end.
    if (ops.start_writeback) ops.start_writeback(out.handle);
    const int32_t done = percent(in);
    listener.gauge(done);
    progress.nowtick = tick();
    progress.percent = static_cast<uint32_t>(done);
    progress.text[0] = '\0';
    format_progress(progress);
    listener.status(progress.text);
  }
  return run;
}

}  // namespace

WriteResult write_clip(const ClipPlan& plan, const WriteOptions& options, Listener& listener, std::stop_token stop) {
  const std::function<uint32_t()> tick = options.tick ? options.tick : monotonic_tick;
  WriteResult result;
  auto fail = [&result](std::string message, int error = 0) {
    result.outcome = WriteOutcome::failed;
    result.message = std::move(message);
    result.error = error;
    return result;
  };

  if (plan.startpos == 0) return fail("書き出す位置が解析されていません");
  const std::string label = clip_label(options.segment_caption, plan.start_horizontal, plan.start_vertical);
  result.output =
      options.output_path.empty() ? clip_output_path(plan.path, options.out_folder, label) : options.output_path;

  Listener quiet;  // the writer's log shows its own stages, not the check's
  OpenedRecording recording = open_recording(plan.path, quiet, FirstChunk::until_tables);
  if (recording.fault != RecordingFault::none) {
    trace("%s", recording_fault_text(recording).c_str());
    return fail(recording_fault_text(recording));
  }
  BigFile& in = recording.file;
  FileCloser close_input(in);
  // The clip would replace the recording while it is still being read.
  if (is_same_file(in, result.output)) return fail("出力ファイルが入力ファイルと同じです");
  trace("\nデータの検索\n\n");
  listener.stage("開始");

  HeaderUnits units;
  if (std::string error = read_header_units(in, recording.info, plan, units); !error.empty()) return fail(error);

  PendingClip clip(result.output, options.file_ops);
  if (const int error = clip.create(); error != 0) {
    trace("create %s: %s\n", result.output.c_str(), reason(error).c_str());
    return fail("FILE OUT X", error);
  }
  uint64_t header_bytes = 0;
  if (!options.no_head) {
    errno = 0;
    if (std::string error = write_header_units(clip.file(), units, listener); !error.empty()) return fail(error, errno);
    header_bytes = units.size * (units.has_pmt ? 2u : 1u);
  }

  listener.stage("Start");
  // The copy reuses the check's chunk buffer.
  const CopyRun run = copy_to_end(in, clip.file(), plan.startpos, recording.chunk_span(), options.copy_method,
                                  options.file_ops, tick, listener, stop);
  auto abandon = [&](WriteOutcome outcome, std::string message, int error) {
    // A run that stops once the gauge has moved clears it, as the end does.
    listener.gauge(0);
    listener.status("");
    result.outcome = outcome;
    result.message = std::move(message);
    result.error = error;
    return result;
  };
  if (run.outcome != WriteOutcome::done) return abandon(run.outcome, run.message, run.error);

  recording.chunk.reset();
  if (const int error = clip.finish(); error != 0) {
    return abandon(WriteOutcome::failed, "出力ファイルの書き込みエラー: " + reason(error), error);
  }
  if (const int error = clip.commit(); error != 0) {
    if (clip.committed()) {
      // The clip is whole under its name, but the name may not outlast a
      // power cut: not done, so that a caller that records it tries again.
      return abandon(WriteOutcome::failed, "出力フォルダの書き込みエラー: " + reason(error), error);
    }
    trace("rename to %s: %s\n", result.output.c_str(), reason(error).c_str());
    return abandon(WriteOutcome::failed, "FILE OUT X", error);
  }
  result.bytes = header_bytes + run.bytes;
  close(in);
  listener.stage("終了");
  result.outcome = WriteOutcome::done;
  result.notice = "出力が終わりました";
  listener.gauge(0);
  listener.status("");
  return result;
}

}  // namespace korvane
