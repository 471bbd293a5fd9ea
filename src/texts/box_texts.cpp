#include "texts/box_texts.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace korvane {
namespace {

std::string reason(int error) { return error != 0 ? std::strerror(error) : std::string(); }

// A box text the window had before, followed by the system's reason when
// there is one.
std::string with_reason(const char* text, int error) {
  return error != 0 ? std::string(text) + "\n" + reason(error) : std::string(text);
}

std::string read_text(const Fault& f) {
  switch (f.step) {
    case FaultStep::layout: return with_reason("[MPEG2-TS]ファイルリードエラー", f.error);
    case FaultStep::first_chunk: return with_reason("begin read error\n", f.error);
    case FaultStep::pat_unit: return with_reason("PAT read err", f.error);
    case FaultStep::pmt_unit: return with_reason("PMT read err", f.error);
    default: return "入力ファイルの読み込みエラー: " + reason(f.error);
  }
}

std::string write_text(const Fault& f) {
  switch (f.step) {
    case FaultStep::pat_unit: return with_reason("PAT NG", f.error);
    case FaultStep::pmt_unit: return with_reason("PMT NG", f.error);
    case FaultStep::folder: return "出力フォルダの書き込みエラー: " + reason(f.error);
    case FaultStep::in_place: return "元ファイルの切り詰めエラー: " + reason(f.error);
    default: return "出力ファイルの書き込みエラー: " + reason(f.error);
  }
}

}  // namespace

std::string fault_box_text(const Fault& f, const std::string& path) {
  switch (f.kind) {
    case FaultKind::none: return {};
    case FaultKind::open: return "ファイルを開けません: " + path + "\n" + reason(f.error);
    case FaultKind::not_regular: return "ファイルを開けません: " + path + "\nnot a regular file";
    case FaultKind::no_memory: return f.step == FaultStep::layout ? "[MPEG2-TS]バッファ確保エラー" : "buf error\n";
    case FaultKind::read: return read_text(f);
    case FaultKind::too_small: return "[MPEG2-TS]ファイルサイズが小さいので処理できません。";
    case FaultKind::not_ts: return "[MPEG2-TS]Packetサイズリードエラー";
    case FaultKind::no_pat: return "[MPEG2-TS]PATが見つかりません。\n";
    case FaultKind::no_service: return "[MPEG2-TS]指定のサービスがPATにありません。\n";
    case FaultKind::no_pmt: return "[MPEG2-TS]PMT Stream Countが0です。\n";
    case FaultKind::stream_outside_pmt: return "AAC out";
    case FaultKind::no_video: return "MPEG2 VIDEOがありません";
    case FaultKind::nothing_to_cut: return "書き出す位置が解析されていません";
    case FaultKind::same_as_input: return "出力ファイルが入力ファイルと同じです";
    case FaultKind::create:
    case FaultKind::rename: return with_reason("FILE OUT X", f.error);
    case FaultKind::output_not_regular: return "FILE OUT X\nnot a regular file";
    case FaultKind::write:
    case FaultKind::no_room: return write_text(f);
    case FaultKind::input_ended: {
      char text[160];
      std::snprintf(text, sizeof text, "入力ファイルが途中で終わっています (%" PRIu64 " / %" PRIu64 " バイト)",
                    f.position, f.expected);
      return text;
    }
    case FaultKind::cannot_collapse: return with_reason("このファイルシステムでは元ファイルを直接切り詰められません (ファイルは変更していません)", f.error);
    case FaultKind::stopped: return f.step == FaultStep::scan ? "Stop" : "中止しました";
  }
  return {};
}

std::string in_place_question(const std::string& path) {
  return "録画ファイルそのものを切り詰めます。\n" + path +
         "\n\n開始位置より前と終了位置より後ろは削除され、元に戻せません。よろしいですか？";
}

std::vector<std::string> analysis_box_texts(const Analysis& a, const std::string& path) {
  std::vector<std::string> texts;
  for (uint64_t pos : a.lost_sync) texts.push_back("not 47 = " + std::to_string(pos));
  if (a.stopped) texts.emplace_back("Stop");
  if (a.fault) texts.push_back(fault_box_text(a.fault, path));
  return texts;
}

std::string analysis_notice(const Analysis& a) {
  if (a.outcome != AnalysisOutcome::done) return {};
  std::string text = "解析が終わりました";
  if (a.audios.size() == 1) text += "\n注意! 音声の切り替わりを検出できませんでした";
  return text;
}

}  // namespace korvane
