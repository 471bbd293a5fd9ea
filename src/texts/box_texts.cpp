/*
 * Turns a Fault or an Analysis into the text of message boxes. Fixed pieces pass through BoxWords,
 * which looks each one up under a single context, while paths, numbers and the system's reason are
 * joined on as they are. fault_text chooses by the fault's kind and hands read and write failures
 * to read_text and write_text, which choose by the step that failed. The functions after the
 * namespace build on the same pieces, and nothing is kept between calls.
 */
#include "texts/box_texts.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace korvane {
namespace {

// Copied into a string at once, since strerror may reuse its buffer on a later call. Error 0
// stands for no system reason and gives an empty string.
std::string reason(int error) { return error != 0 ? std::strerror(error) : std::string(); }

// The texts of one box, each fixed piece in the language shown.
struct BoxWords {
  TextLookup lookup;
  // The context must equal the one in every QT_TRANSLATE_NOOP below: the macro only marks a piece
  // for extraction and returns it unchanged, and the lookup gets context and piece together.
  std::string operator()(const char* text) const { return look_up(lookup, "korvane::BoxTexts", text); }

  // A box text the window had before, followed by the system's reason when
  // there is one.
  std::string with_reason(const char* text, int error) const {
    return error != 0 ? (*this)(text) + "\n" + reason(error) : (*this)(text);
  }

  std::string read_text(const Fault& f) const {
    switch (f.step) {
      case FaultStep::layout:
        return with_reason(QT_TRANSLATE_NOOP("korvane::BoxTexts", "[MPEG2-TS]ファイルリードエラー"), f.error);
      case FaultStep::first_chunk:
        // The newline belongs to the piece and so to its catalogue key; dropping it here would
        // lose the translation. With an error, a blank line then stands before the reason.
        return with_reason(QT_TRANSLATE_NOOP("korvane::BoxTexts", "begin read error\n"), f.error);
      case FaultStep::pat_unit:
        return with_reason(QT_TRANSLATE_NOOP("korvane::BoxTexts", "PAT read err"), f.error);
      case FaultStep::pmt_unit:
        return with_reason(QT_TRANSLATE_NOOP("korvane::BoxTexts", "PMT read err"), f.error);
      default:
        // Steps without a text of their own end here. The piece ends in a colon and a space, so
        // the reason continues the line instead of starting a new one as in with_reason.
        return (*this)(QT_TRANSLATE_NOOP("korvane::BoxTexts", "入力ファイルの読み込みエラー: ")) + reason(f.error);
    }
  }

  std::string write_text(const Fault& f) const {
    switch (f.step) {
      case FaultStep::pat_unit:
        return with_reason(QT_TRANSLATE_NOOP("korvane::BoxTexts", "PAT NG"), f.error);
      case FaultStep::pmt_unit:
        return with_reason(QT_TRANSLATE_NOOP("korvane::BoxTexts", "PMT NG"), f.error);
      case FaultStep::folder:
        return (*this)(QT_TRANSLATE_NOOP("korvane::BoxTexts", "出力フォルダの書き込みエラー: ")) + reason(f.error);
      case FaultStep::in_place:
        return (*this)(QT_TRANSLATE_NOOP("korvane::BoxTexts", "元ファイルの切り詰めエラー: ")) + reason(f.error);
      default:
        return (*this)(QT_TRANSLATE_NOOP("korvane::BoxTexts", "出力ファイルの書き込みエラー: ")) + reason(f.error);
    }
  }

  std::string fault_text(const Fault& f, const std::string& path) const {
    const BoxWords& t = *this;
    // With no default label, a compiler that checks enum switches can report a FaultKind added
    // without a text. The return after the switch covers values that match no case.
    switch (f.kind) {
      case FaultKind::none:
        return {};
      case FaultKind::open:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "ファイルを開けません: ")) + path + "\n" + reason(f.error);
      case FaultKind::not_regular:
        // No system error stands behind this kind, so a translated piece takes the place of the
        // reason.
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "ファイルを開けません: ")) + path + "\n" +
               t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "not a regular file"));
      case FaultKind::no_memory:
        // The same kind has two texts: running out of memory at the layout step names the buffer
        // in Japanese, at any other step it gives the short English piece.
        return f.step == FaultStep::layout ? t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "[MPEG2-TS]バッファ確保エラー"))
                                           : t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "buf error\n"));
      case FaultKind::read:
        return read_text(f);
      case FaultKind::too_small:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "[MPEG2-TS]ファイルサイズが小さいので処理できません。"));
      case FaultKind::not_ts:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "[MPEG2-TS]Packetサイズリードエラー"));
      case FaultKind::no_pat:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "[MPEG2-TS]PATが見つかりません。\n"));
      case FaultKind::no_service:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "[MPEG2-TS]指定のサービスがPATにありません。\n"));
      case FaultKind::no_pmt:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "[MPEG2-TS]PMT Stream Countが0です。\n"));
      case FaultKind::stream_outside_pmt:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "AAC out"));
      case FaultKind::no_video:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "MPEG2 VIDEOがありません"));
      case FaultKind::nothing_to_cut:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "書き出す位置が解析されていません"));
      case FaultKind::same_as_input:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "出力ファイルが入力ファイルと同じです"));
      case FaultKind::create:
      case FaultKind::rename:
        return with_reason(QT_TRANSLATE_NOOP("korvane::BoxTexts", "FILE OUT X"), f.error);
      case FaultKind::output_not_regular:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "FILE OUT X")) + "\n" +
               t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "not a regular file"));
      case FaultKind::write:
      // no_room is worded by step just like a write failure, so only the system's reason can tell
      // the two apart.
      case FaultKind::no_room:
        return write_text(f);
      case FaultKind::input_ended: {
        // Two 64-bit numbers take at most 20 digits each; with the 6 fixed characters and the
        // terminator that is 47 bytes, within the 64.
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, " (%" PRIu64 " / %" PRIu64 " ", f.position, f.expected);
        // Position 1880 of an expected 3760 reads "(1880 / 3760 バイト)" after the message. The unit
        // is a piece of its own so that it can be translated, which is why the closing bracket is
        // added last.
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "入力ファイルが途中で終わっています")) + numbers +
               t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "バイト")) + ")";
      }
      case FaultKind::cannot_collapse:
        return with_reason(QT_TRANSLATE_NOOP("korvane::BoxTexts",
                                             "このファイルシステムでは元ファイルを直接切り詰められません "
                                             "(ファイルは変更していません)"),
                           f.error);
      case FaultKind::no_break_audio:
        return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "AAC音声がないのでCMを探せません"));
      case FaultKind::stopped:
        // A stop during the scan step keeps the short "Stop", the same piece analysis_box_texts
        // shows for a stopped analysis; a stop at any other step says that the work was broken
        // off.
        return f.step == FaultStep::scan ? t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "Stop"))
                                         : t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "中止しました"));
    }
    return {};
  }
};

}  // namespace

std::string fault_box_text(const Fault& f, const std::string& path, TextLookup lookup) {
  return BoxWords{lookup}.fault_text(f, path);
}

std::string in_place_question(const std::string& path, TextLookup lookup) {
  const BoxWords t{lookup};
  return t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "録画ファイルそのものを切り詰めます。")) + "\n" + path + "\n\n" +
         t(QT_TRANSLATE_NOOP("korvane::BoxTexts",
                             "開始位置より前と終了位置より後ろは削除され、元に戻せません。よろしいですか？"));
}

std::vector<std::string> analysis_box_texts(const Analysis& a, const std::string& path, TextLookup lookup) {
  std::vector<std::string> texts;
  // 47 is the hexadecimal sync byte that opens each transport stream packet. This text does not go
  // through the lookup, so it is the same in every language.
  for (uint64_t pos : a.lost_sync) texts.push_back("not 47 = " + std::to_string(pos));
  if (a.stopped) texts.push_back(BoxWords{lookup}(QT_TRANSLATE_NOOP("korvane::BoxTexts", "Stop")));
  if (a.fault) texts.push_back(fault_box_text(a.fault, path, lookup));
  return texts;
}

std::string analysis_notice(const Analysis& a, TextLookup lookup) {
  if (a.outcome != AnalysisOutcome::done) return {};
  const BoxWords t{lookup};
  std::string text = t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "解析が終わりました"));
  // Exactly one record brings the caution; an analysis without any audio record gets the plain
  // ending.
  if (a.audios.size() == 1)
    text += "\n" + t(QT_TRANSLATE_NOOP("korvane::BoxTexts", "注意! 音声の切り替わりを検出できませんでした"));
  return text;
}

}  // namespace korvane
