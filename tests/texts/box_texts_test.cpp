// The window's texts for what the engine returns: every box keeps the text
// the window has always shown, and a failure of the system adds its reason.
#include "texts/box_texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "texts/stream_texts.h"

namespace korvane {
namespace {

// One expected text per fault. `name` becomes part of the test's name, `fault` goes in as the
// engine would return it, and `text` is the whole box, line breaks included.
struct BoxCase {
  const char* name;
  Fault fault;
  std::string text;
};

// Takes the system's own wording at run time, so the expected texts hold whatever the C library
// calls an error.
std::string reason(int error) { return std::strerror(error); }

// The same kind gives a different text at each step: a `read` fault is "begin read error" at
// first_chunk, "PAT read err" at pat_unit and a Japanese line at copy. A row without an error
// number expects no reason, as first_read_empty shows beside first_read_failed. The input_ended
// row passes 0 as the error, then 1000 and 2000, which come back as the two byte counts. An empty
// Fault must give an empty text.
const BoxCase kBoxCases[] = {
    {"layout_no_buffer", {FaultKind::no_memory, FaultStep::layout}, "[MPEG2-TS]バッファ確保エラー"},
    {"layout_nothing_read", {FaultKind::read, FaultStep::layout}, "[MPEG2-TS]ファイルリードエラー"},
    {"layout_too_small", {FaultKind::too_small, FaultStep::layout}, "[MPEG2-TS]ファイルサイズが小さいので処理できません。"},
    {"layout_no_packet_size", {FaultKind::not_ts, FaultStep::layout}, "[MPEG2-TS]Packetサイズリードエラー"},
    {"chunk_buffer", {FaultKind::no_memory, FaultStep::first_chunk}, "buf error\n"},
    {"first_read_empty", {FaultKind::read, FaultStep::first_chunk}, "begin read error\n"},
    {"first_read_failed", {FaultKind::read, FaultStep::first_chunk, EIO}, "begin read error\n\n" + reason(EIO)},
    {"no_pat", {FaultKind::no_pat, FaultStep::first_chunk}, "[MPEG2-TS]PATが見つかりません。\n"},
    {"no_pmt", {FaultKind::no_pmt, FaultStep::first_chunk}, "[MPEG2-TS]PMT Stream Countが0です。\n"},
    {"aac_out", {FaultKind::stream_outside_pmt, FaultStep::scan}, "AAC out"},
    {"scan_read", {FaultKind::read, FaultStep::scan, EIO}, "入力ファイルの読み込みエラー: " + reason(EIO)},
    {"no_video", {FaultKind::no_video, FaultStep::scan}, "MPEG2 VIDEOがありません"},
    {"nothing_to_cut", {FaultKind::nothing_to_cut}, "書き出す位置が解析されていません"},
    {"same_as_input", {FaultKind::same_as_input}, "出力ファイルが入力ファイルと同じです"},
    {"pat_unit_read", {FaultKind::read, FaultStep::pat_unit}, "PAT read err"},
    {"pmt_unit_read", {FaultKind::read, FaultStep::pmt_unit}, "PMT read err"},
    {"pat_unit_write", {FaultKind::no_room, FaultStep::pat_unit, ENOSPC}, "PAT NG\n" + reason(ENOSPC)},
    {"pmt_unit_write", {FaultKind::write, FaultStep::pmt_unit, EIO}, "PMT NG\n" + reason(EIO)},
    {"create", {FaultKind::create, FaultStep::finish, ENOENT}, "FILE OUT X\n" + reason(ENOENT)},
    {"rename", {FaultKind::rename, FaultStep::finish, EXDEV}, "FILE OUT X\n" + reason(EXDEV)},
    {"copy_write", {FaultKind::no_room, FaultStep::copy, ENOSPC}, "出力ファイルの書き込みエラー: " + reason(ENOSPC)},
    {"copy_read", {FaultKind::read, FaultStep::copy, EIO}, "入力ファイルの読み込みエラー: " + reason(EIO)},
    {"input_ended", {FaultKind::input_ended, FaultStep::copy, 0, 1000, 2000},
     "入力ファイルが途中で終わっています (1000 / 2000 バイト)"},
    {"no_break_audio", {FaultKind::no_break_audio, FaultStep::copy}, "AAC音声がないのでCMを探せません"},
    {"write_stopped", {FaultKind::stopped, FaultStep::copy}, "中止しました"},
    {"open", {FaultKind::open, FaultStep::none, ENOENT}, "ファイルを開けません: rec.ts\n" + reason(ENOENT)},
    {"not_regular", {FaultKind::not_regular}, "ファイルを開けません: rec.ts\nnot a regular file"},
    {"none", {}, ""},
};

class FaultBoxText : public testing::TestWithParam<BoxCase> {};

// The file name is the same for each row, but only the open and not_regular rows expect it in the
// text, so the others also prove that it stays out.
TEST_P(FaultBoxText, IsTheWindowsText) {
  const BoxCase& c = GetParam();
  EXPECT_EQ(fault_box_text(c.fault, "rec.ts"), c.text);
}

// The row's name replaces the default index in the test's name. GoogleTest accepts only letters,
// digits and underscores there, and each name must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, FaultBoxText, testing::ValuesIn(kBoxCases),
                         [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// The order of the boxes matters here: one per lost sync position in decimal, then "Stop", then
// the text of the fault.
TEST(AnalysisBoxTexts, LostSyncsThenTheStopThenTheFailure) {
  Analysis a;
  a.lost_sync = {7520, 188000};
  a.stopped = true;
  a.outcome = AnalysisOutcome::no_video;
  a.fault = Fault{FaultKind::no_video, FaultStep::scan};
  EXPECT_EQ(analysis_box_texts(a),
            (std::vector<std::string>{"not 47 = 7520", "not 47 = 188000", "Stop", "MPEG2 VIDEOがありません"}));
  // An analysis that failed gets no closing notice, since its fault already has a box.
  EXPECT_EQ(analysis_notice(a), "");
}

// The same Analysis grows from no audio record to two, and the caution must come at one and go
// again at two. A single record means that no change of audio was found.
TEST(AnalysisNotice, CautionWithExactlyOneAudioRecord) {
  Analysis a;
  a.outcome = AnalysisOutcome::done;
  EXPECT_EQ(analysis_notice(a), "解析が終わりました");
  a.audios.push_back(AudioRecord{188, 0x111, 2});
  EXPECT_EQ(analysis_notice(a), "解析が終わりました\n注意! 音声の切り替わりを検出できませんでした");
  a.audios.push_back(AudioRecord{376, 0x111, 6});
  EXPECT_EQ(analysis_notice(a), "解析が終わりました");
}

// Type and PID are padded to four lower-case hex digits, so 0x1B gives "001b". The third column is
// "*" while the row's last field is false.
TEST(StreamColumns, HexOfTheValuesAndAStarUntilDescribed) {
  EXPECT_EQ(stream_columns(StreamRow{0x1B, 0x0111, {}, false}), (std::array<std::string, 3>{"001b", "0111", "*"}));
  EXPECT_EQ(stream_columns(StreamRow{0x02, 0x1FFF, "MPEG2 720x480", true}),
            (std::array<std::string, 3>{"0002", "1fff", "MPEG2 720x480"}));
}

// Positions are padded to twelve hex digits: 1880 is 0x758 and gives "000000000758". The PMT
// position is not set at first and must show as zeros.
TEST(MmresultLines, TwelveUpperCaseDigitsAndZerosForNoPmt) {
  ClipPlan plan;
  plan.startpos = 1880;
  EXPECT_EQ(mmresult_lines(plan),
            (std::array<std::string, 4>{"PMT書き出し位置", "000000000000", "ビデオ書き出し位置", "000000000758"}));
  // A position above 32 bits, so a narrower type on the way to the text would lose the leading
  // digits 12. Its ten digits gain two zeros in front.
  plan.pmtpos = 0x1234ABCDEFull;
  EXPECT_EQ(mmresult_lines(plan)[1], "001234ABCDEF");
}

}  // namespace
}  // namespace korvane
