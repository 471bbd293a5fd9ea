#include "writer/write_clip.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>
#include <span>
#include <system_error>

#include "ts/big_file.h"
#include "ts/layout.h"
#include "ts/psi.h"
#include "ts/trace.h"
#include "ts/ts_info.h"
#include "writer/clip_name.h"
#include "writer/copy_chunk.h"
#include "writer/pending_clip.h"
#include "writer/progress.h"

namespace korvane {
namespace {

std::unique_ptr<uint8_t[]> allocate(uint32_t bytes) { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]); }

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

// Steps 3 to 7: opens the input, measures its layout and makes sure that its
// first chunk carries a PAT and a PMT. Returns the chunk size, 0 on failure
// (already reported).
uint32_t check_input(BigFile& in, TsInfo& info, const std::string& path, Reporter& ui) {
  if (open(in, path) != 0) {
    trace("fopen error\n");
    return 0;
  }
  info = TsInfo{};
  info.filesize = in.size;
  if (int code = detect_layout(in, info); code != kLayoutOk) {
    ui.message(layout_error_message(code));
    return 0;
  }

  // A chunk is 100000 packet units, or every whole unit of a smaller file.
  const uint32_t chunk = std::min(info.packetcount, kChunkUnits) * info.packetsize;
  std::unique_ptr<uint8_t[]> check = allocate(chunk);
  if (!check) {
    trace("buf error\n");
    return 0;
  }
  seek(in, info.headerdummy, SeekOrigin::begin);
  const uint32_t got = chunk == 0 ? 0 : read(in, check.get(), chunk);
  if (got == 0) {
    trace("begin read error\n");
    return 0;
  }
  info.dreadsize = got;
  trace("確認 dummylength %d\n", static_cast<int>(info.dummylength));
  trace("確認 dreadsize %d\n", static_cast<int>(info.dreadsize));

  // Only the presence of the two tables matters here; their streams are not used.
  const std::span<const uint8_t> first(check.get(), got);
  if (read_pat(first, info) != 0) {
    trace("[MPEG2-TS]PATが見つかりません。\n");
    return 0;
  }
  if (read_pmt(first, info) != 0) {
    trace("[MPEG2-TS]PMT Stream Countが0です。\n");
    return 0;
  }
  return chunk;
}

// Reads the packet unit at `offset`; false when it is not there whole.
bool read_unit(BigFile& in, uint64_t offset, std::span<uint8_t> unit) {
  seek(in, static_cast<int64_t>(offset), SeekOrigin::begin);
  return read(in, unit.data(), static_cast<uint32_t>(unit.size())) == unit.size();
}

bool write_unit(BigFile& out, std::span<const uint8_t> unit) {
  return write(out, unit.data(), static_cast<uint32_t>(unit.size())) == unit.size();
}

// Bytes moved between two runs of the window's queue within a chunk.
constexpr uint32_t kPumpBytes = 4u << 20;

}  // namespace

int write_clip(const ClipPlan& plan, const WriteOptions& options, Reporter& ui, std::string* out_path) {
  // Everything taken from the window is copied now: the window stays live
  // during the copy and may change its own state meanwhile.
  const ClipPlan input = plan;
  const bool no_head = options.no_head;
  const CopyMethod method = options.copy_method;
  const std::function<uint32_t()> tick = options.tick ? options.tick : monotonic_tick;

  if (input.startpos == 0) {
    ui.message("書き出す位置が解析されていません");
    return 1;
  }

  const std::string label = clip_label(options.segment_caption, input.start_horizontal, input.start_vertical);
  const std::string output = clip_output_path(input.path, options.out_folder, label);
  if (out_path != nullptr) *out_path = output;

  BigFile in;
  FileCloser close_input(in);
  TsInfo info{};
  const uint32_t chunk = check_input(in, info, input.path, ui);
  if (chunk == 0) return 1;
  trace("\nデータの検索\n\n");
  ui.log("開始");

  // The header units: the first packet unit (the PAT) and the one at pmtpos.
  // Both are read even when they are not written, so a bad pmtpos shows.
  uint8_t pat_unit[kM2tsUnitSize];
  uint8_t pmt_unit[kM2tsUnitSize];
  const std::span<uint8_t> pat(pat_unit, info.packetsize);
  const std::span<uint8_t> pmt(pmt_unit, info.packetsize);
  if (!read_unit(in, info.headerdummy, pat)) {
    ui.message("PAT read err");
    return 1;
  }
  if (!read_unit(in, input.pmtpos, pmt)) {
    ui.message("PMT read err");
    return 1;
  }

  PendingClip clip(output);
  if (int error = clip.create(); error != 0) {
    trace("create %s: %s\n", output.c_str(), reason(error).c_str());
    ui.message("FILE OUT X");
    return 1;
  }
  BigFile& out = clip.file();
  if (!no_head) {
    if (!write_unit(out, pat)) {
      ui.message("PAT NG");
      return 1;
    }
    ui.log("PAT OK");
    if (!write_unit(out, pmt)) {
      ui.message("PMT NG");
      return 1;
    }
    ui.log("PMT OK");
  }

  std::unique_ptr<uint8_t[]> copy_buffer = allocate(chunk);
  if (!copy_buffer) {
    ui.message("コピー用のバッファを確保できません");
    return 1;
  }
  WriteProgress progress{};
  progress.starttick = tick();
  ui.log("Start");
  // A run that stops once the gauge has moved clears it, as the end does.
  auto stop_copy = [&ui](const std::string& text) {
    ui.message(text);
    ui.gauge(0);
    ui.status("");
    return 1;
  };

  // Whole chunks, one progress update each; the gauge measures the input
  // position against the whole file, so it starts at startpos's share.
  seek(in, input.startpos, SeekOrigin::begin);
  ChunkCopier copier(in, out, std::span<uint8_t>(copy_buffer.get(), chunk), method);
  while (in.position < in.size) {
    // The clip ends at the size taken at open: a recording still growing
    // would otherwise lend the last chunk part of what arrived meanwhile and
    // push the gauge past 100.
    uint32_t left = static_cast<uint32_t>(std::min<uint64_t>(chunk, in.size - in.position));
    // A chunk moves in pieces with the queue let run between them: a chunk
    // whose writes the kernel throttles would otherwise freeze the window.
    while (left > 0) {
      const ChunkCopy copied = copier.copy(std::min(left, kPumpBytes));
      if (copied.fault != CopyFault::none) return stop_copy(copy_fault_message(copied, in));
      left -= std::min(left, copied.bytes);
      if (left > 0) ui.pump();
    }
    const int32_t done = percent(in);
    ui.gauge(done);
    progress.nowtick = tick();
    progress.percent = static_cast<uint32_t>(done);
    progress.text[0] = '\0';
    format_progress(progress);
    ui.status(progress.text);
    ui.pump();
    if (ui.stop_requested()) return stop_copy("中止しました");
  }

  copy_buffer.reset();
  if (int error = clip.finish(); error != 0) return stop_copy("出力ファイルの書き込みエラー: " + reason(error));
  if (int error = clip.commit(); error != 0) {
    trace("rename to %s: %s\n", output.c_str(), reason(error).c_str());
    return stop_copy("FILE OUT X");
  }
  close(in);
  ui.log("終了");

  ui.notice("出力が終わりました");
  ui.gauge(0);
  ui.status("");
  return 0;
}

}  // namespace korvane
