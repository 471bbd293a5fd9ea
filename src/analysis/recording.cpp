#include "analysis/recording.h"

#include <algorithm>

#include "ts/layout.h"
#include "ts/psi.h"
#include "ts/trace.h"

namespace korvane {

OpenedRecording open_recording(const std::string& path, Listener& stages) {
  OpenedRecording r;
  auto fail = [&r](RecordingFault fault, int detail = 0) {
    if (r.file.handle >= 0) close(r.file);
    r.fault = fault;
    r.detail = detail;
    return std::move(r);
  };

  if (const int error = open(r.file, path); error != 0) {
    trace("fopen error\n");
    return fail(RecordingFault::cannot_open, error);
  }
  r.info.filesize = r.file.size;
  stages.stage("TS基本情報収集");
  if (const int code = detect_layout(r.file, r.info); code != kLayoutOk) return fail(RecordingFault::layout, code);

  stages.stage("パケット読み込み");
  const uint32_t chunkbytes = std::min(r.info.packetcount, kChunkUnits) * r.info.packetsize;
  if (chunkbytes == 0) return fail(RecordingFault::read_failed);
  r.chunk = ChunkBuffer(chunkbytes);
  if (r.chunk.empty()) return fail(RecordingFault::no_memory);
  seek(r.file, r.info.headerdummy, SeekOrigin::begin);
  r.info.dreadsize = read(r.file, r.chunk.data(), chunkbytes);
  if (r.info.dreadsize == 0) return fail(RecordingFault::read_failed);
  trace("確認 dummylength %d\n", static_cast<int>(r.info.dummylength));
  trace("確認 dreadsize %d\n", static_cast<int>(r.info.dreadsize));

  const std::span<const uint8_t> first(r.chunk.data(), r.info.dreadsize);
  stages.stage("PAT解析");
  if (read_pat(first, r.info) != 0) return fail(RecordingFault::no_pat);
  stages.stage("PMT解析");
  if (read_pmt(first, r.info) != 0) return fail(RecordingFault::no_pmt);
  return r;
}

std::string recording_fault_text(const OpenedRecording& recording) {
  switch (recording.fault) {
    case RecordingFault::none: return {};
    case RecordingFault::cannot_open: return open_error_text(recording.detail);
    case RecordingFault::layout: return layout_error_message(recording.detail);
    case RecordingFault::no_memory: return "buf error\n";
    case RecordingFault::read_failed: return "begin read error\n";
    case RecordingFault::no_pat: return "[MPEG2-TS]PATが見つかりません。\n";
    case RecordingFault::no_pmt: return "[MPEG2-TS]PMT Stream Countが0です。\n";
  }
  return {};
}

}  // namespace korvane
