#include "analysis/analyse.h"

#include <memory>
#include <new>
#include <span>
#include <string>

#include "analysis/pid_list.h"
#include "analysis/scan.h"
#include "analysis/stages.h"
#include "ts/big_file.h"
#include "ts/layout.h"
#include "ts/psi.h"
#include "ts/trace.h"

namespace korvane {
namespace {

constexpr uint32_t kChunkPackets = 100000;

AnalyseResult failed() { return AnalyseResult{1, false}; }

void show_properties(const TsInfo& info, Reporter& ui) {
  ui.layout(info);
  ui.ts_property("Packet Size", std::to_string(static_cast<int32_t>(info.packetsize)));
  ui.ts_property("headerdummy", std::to_string(static_cast<int32_t>(info.headerdummy)));
  ui.ts_property("taildummy", std::to_string(static_cast<int32_t>(info.taildummy)));
  ui.ts_property("dummylength", std::to_string(static_cast<int32_t>(info.dummylength)));
  ui.ts_property("filesize", std::to_string(static_cast<int64_t>(info.filesize)));
}

// RBufferUD's position × 1024 packet units, in 32 bits as the setting's range
// keeps it, never more than the file.
uint32_t scan_length(uint32_t scan_units, const TsInfo& info) {
  const uint32_t product = scan_units * 1024u * info.packetsize;
  return static_cast<uint64_t>(product) > info.filesize ? static_cast<uint32_t>(info.filesize) : product;
}

// One row per PMT stream, as read, each waiting for its description.
void list_streams(const TsInfo& info, PidList& pids, Reporter& ui) {
  for (uint32_t i = 0; i < info.streamcount; ++i) {
    trace("pmt stream id %.2x stream %.4x\n", info.streamtype[i], info.elementarypid[i]);
    pids.rows.push_back(PidRow{hex4(info.streamtype[i]), hex4(info.elementarypid[i]), "*", false});
  }
  ui.pid_rows(pids.rows);
}

}  // namespace

AnalyseResult analyse_clip(ClipPlan& plan, uint32_t scan_units, Reporter& ui) {
  if (scan_units > kMaxScanUnits) scan_units = kMaxScanUnits;

  BigFile file;
  if (open(file, plan.path) != 0) {
    trace("fopen error\n");
    AnalyseResult result = failed();
    result.open_failed = true;
    return result;
  }
  FileCloser closer(file);

  TsInfo info{};
  info.filesize = file.size;
  ui.log("TS基本情報収集");
  if (const int code = detect_layout(file, info); code != kLayoutOk) {
    ui.message(layout_error_message(code));
    return failed();
  }
  show_properties(info, ui);

  const uint32_t chunkpackets = info.packetcount < kChunkPackets ? info.packetcount : kChunkPackets;
  const uint32_t chunkbytes = chunkpackets * info.packetsize;
  const uint32_t scanlength = scan_length(scan_units, info);

  ui.log("パケット読み込み");
  // Uninitialised on purpose: every byte used is read from the file first.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[chunkbytes]);
  if (!buffer) {
    ui.message("buf error\n");
    return failed();
  }
  const std::span<uint8_t> chunk(buffer.get(), chunkbytes);

  seek(file, info.headerdummy, SeekOrigin::begin);
  info.dreadsize = read(file, chunk.data(), chunkbytes);
  if (info.dreadsize == 0) {
    ui.message("begin read error\n");
    return failed();
  }
  trace("確認 dummylength %d\n", static_cast<int>(info.dummylength));
  trace("確認 dreadsize %d\n", static_cast<int>(info.dreadsize));

  const std::span<const uint8_t> first_chunk(chunk.data(), info.dreadsize);
  ui.log("PAT解析");
  if (read_pat(first_chunk, info) != 0) {
    ui.message("[MPEG2-TS]PATが見つかりません。\n");
    return failed();
  }
  ui.log("PMT解析");
  if (read_pmt(first_chunk, info) != 0) {
    ui.message("[MPEG2-TS]PMT Stream Countが0です。\n");
    return failed();
  }
  PidList pids;
  list_streams(info, pids, ui);
  trace("pmt end\n");
  ui.log("ストリーム解析");

  // The scan reuses the first chunk's buffer: same size, read afresh.
  ScanState state = make_scan_state(info);
  if (scan_stream(file, info, chunk, scanlength, state, pids, ui) != ScanOutcome::finished) return failed();
  buffer.reset();

  return evaluate_lists(state.lists, plan, ui);
}

}  // namespace korvane
