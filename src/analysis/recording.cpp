#include "analysis/recording.h"

#include <algorithm>

#include "ts/layout.h"
#include "ts/psi.h"
#include "ts/trace.h"

namespace korvane {
namespace {

// The leading part read first by FirstChunk::until_tables.
constexpr uint32_t kTableProbeBytes = 1u << 20;

}  // namespace

OpenedRecording open_recording(const std::string& path, Listener& stages, FirstChunk first) {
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
  // read_pat keeps the first PAT and read_pmt only adds streams, so a PAT and
  // a kept stream found in a leading part are what the whole chunk gives:
  // the writer's check then reads about 1 MB where PSI recurs every few
  // hundred kilobytes, instead of 19 MB.
  const uint32_t leading = first == FirstChunk::until_tables
                               ? std::min(chunkbytes, kTableProbeBytes / r.info.packetsize * r.info.packetsize)
                               : chunkbytes;
  r.info.dreadsize = read(r.file, r.chunk.data(), leading);
  if (r.info.dreadsize == 0) return fail(RecordingFault::read_failed);
  const auto tables_found = [&r] {
    const std::span<const uint8_t> read_so_far(r.chunk.data(), r.info.dreadsize);
    TsInfo probe = r.info;
    return read_pat(read_so_far, probe) == 0 && read_pmt(read_so_far, probe) == 0;
  };
  if (r.info.dreadsize == leading && leading < chunkbytes && !tables_found()) {
    r.info.dreadsize += read(r.file, r.chunk.data() + leading, chunkbytes - leading);
  }
  trace("確認 dummylength %d\n", static_cast<int>(r.info.dummylength));
  trace("確認 dreadsize %d\n", static_cast<int>(r.info.dreadsize));

  const std::span<const uint8_t> read_bytes(r.chunk.data(), r.info.dreadsize);
  stages.stage("PAT解析");
  if (read_pat(read_bytes, r.info) != 0) return fail(RecordingFault::no_pat);
  stages.stage("PMT解析");
  if (read_pmt(read_bytes, r.info) != 0) return fail(RecordingFault::no_pmt);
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
