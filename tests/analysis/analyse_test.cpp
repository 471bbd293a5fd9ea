/*
 * Runs the clip analysis over transport streams made in memory and compares its records, messages
 * and cut with hand-placed answers. A PacketPlan puts chosen packets at numbered slots, build
 * turns them into bytes, and analyse_bytes carries these through the scan into an AnalysisRun,
 * which holds the analysis, the resulting plan, the recording listener and the stop source.
 * Expected positions come from at(n), the file offset of packet n, so slot numbers and assertions
 * must change together. Two fixtures share one large recording per suite, which their tests must
 * leave unchanged; the tests of unopenable and very long paths go through analyse_clip on the file
 * system instead.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/clip_plan.h"
#include "fixtures/section_writer.h"
#include "scan_fixtures.h"
#include "texts/box_texts.h"
#include "texts/stream_texts.h"
#include "ts/trace.h"

namespace korvane::testing {
namespace {

using fixtures::Bytes;
using fixtures::PacketPlan;

const char* const kMpeg2Sd = "MPEG2 720x480 4:3 29.97fps 6000.000kbps 229376Byte";
// The rate follows from the frame length: 768 bytes are 6144 bits for 1024 samples, and at 48000
// Hz there are 46.875 such frames a second, which gives 288000 bit/s. A change of the frame length
// in the audio packets therefore changes both numbers.
const char* const kAacStereo = "[MPEG4-AAC AAC_LC] 48000Hz stereo(L,R) 288.000kbps 768Byte";

// Lead-in at 720x480 with stereo, then the programme at 1440x1080 with 5.1,
// a second PMT between them.
PacketPlan lead_in_then_programme() {
  PacketPlan plan;
  // The slot number decides the file offset: slot 20 starts at byte 20 * 188 = 3760.
  plan.at(0, pat_packet()).at(1, standard_pmt());
  plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
  plan.at(30, aac_packet(kAudioPid, 2)).at(40, mpeg2_packet(kVideoPid, 720, 480));
  // This second PMT lies after the last lead-in video and before the first programme audio, so
  // that the tests can tell the nearest table before the cut from the first one in the file.
  plan.at(50, standard_pmt());
  plan.at(60, aac_packet(kAudioPid, 6)).at(70, mpeg2_packet(kVideoPid, 1440, 1080));
  plan.at(80, aac_packet(kAudioPid, 6)).at(90, mpeg2_packet(kVideoPid, 1440, 1080));
  return plan;
}

// Follows one recording through the whole analysis: messages, layout, records, merged list, cut,
// stream rows and gauge.
TEST(AnalyseClip, LeadInThenProgramme) {
  AnalysisRun run;
  analyse_bytes(run, lead_in_then_programme().build(120));
  const RecordingListener& ui = run.ui;

  EXPECT_EQ(run.a.outcome, AnalysisOutcome::done);
  EXPECT_FALSE((run.a.outcome == AnalysisOutcome::no_video));
  // The log is compared as a whole list, so a step that is added, dropped or moved fails here even
  // if the results stay the same.
  EXPECT_EQ(ui.logs, (std::vector<std::string>{
                         "TS基本情報収集", "パケット読み込み", "PAT解析", "PMT解析", "ストリーム解析", "Video情報整理",
                         "Audio情報整理", "PMT情報整理", "Videoリスト出力", "Audioリスト出力", "Merge start",
                         "Audio切り替え解析", "Video切り替え解析", "PMT検索", "終了"}));
  EXPECT_TRUE(analysis_box_texts(run.a).empty());
  EXPECT_EQ(analysis_notice(run.a), "解析が終わりました");
  EXPECT_EQ(ui.statuses, std::vector<std::string>{""});
  // The file size is 120 packets of 188 bytes, 22560, with no bytes before or after the packets.
  EXPECT_EQ(ts_property_rows(*run.a.layout), (std::vector<std::pair<std::string, std::string>>{{"Packet Size", "188"},
                                                                             {"headerdummy", "0"},
                                                                             {"taildummy", "0"},
                                                                             {"dummylength", "0"},
                                                                             {"filesize", "22560"}}));

  // Video headers are recorded even when they repeat the size in force: 40 repeats 20 and 90
  // repeats 70, yet all four are listed. Audio below behaves differently and lists changes.
  ASSERT_EQ(run.a.videos.size(), 4u);
  const uint32_t video_packets[] = {20, 40, 70, 90};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(run.a.videos[i].pos, at(video_packets[i]));
    EXPECT_EQ(run.a.videos[i].pid, kVideoPid);
    EXPECT_EQ(run.a.videos[i].vertical, i < 2 ? 480 : 1080);
  }
  ASSERT_EQ(run.a.audios.size(), 2u);  // the repeated layouts add nothing
  EXPECT_EQ(run.a.audios[0].pos, at(10));
  EXPECT_EQ(run.a.audios[0].channel, 2);
  EXPECT_EQ(run.a.audios[1].pos, at(60));
  EXPECT_EQ(run.a.audios[1].channel, 6);
  ASSERT_EQ(run.a.merges.size(), 4u);
  // Entries 1 and 2 stand on either side of the layout change, so the channel count goes from 2 to
  // 6 between them.
  EXPECT_EQ(run.a.merges[1].ch, 2);
  EXPECT_EQ(run.a.merges[2].ch, 6);
  // Six channels are captioned as 5.1ch, and the four merged entries come down to two captions
  // because neighbours with equal size and layout share one.
  EXPECT_EQ(captions(run.a), (std::vector<std::string>{"720x480 2ch", "1440x1080 5.1ch"}));

  // The cut falls on the first video header of the programme, packet 70, and not on the 5.1 audio
  // header at 60 that comes before it.
  EXPECT_EQ(run.plan.startpos, at(70));
  // The PMT position is that of the last table before the cut, packet 50, and not the first one at
  // packet 1.
  EXPECT_EQ(run.plan.pmtpos, at(50));
  EXPECT_EQ(run.plan.start_horizontal, 1440);
  EXPECT_EQ(run.plan.start_vertical, 1080);
  // Offsets are shown as twelve hexadecimal digits: packet 50 is at 50 * 188 = 9400 = 0x24B8, and
  // packet 70 at 13160 = 0x3368.
  EXPECT_EQ(mmresult_lines(run.plan),
            (std::array<std::string, 4>{"PMT書き出し位置", "0000000024B8", "ビデオ書き出し位置", "000000003368"}));

  ASSERT_EQ(run.a.streams.size(), 2u);
  EXPECT_EQ(run.a.streams[0].stream_type, 0x02);
  EXPECT_EQ(run.a.streams[0].pid, 0x0111);
  // The row keeps the text of the first header, 720x480, although the cut starts at 1440x1080.
  EXPECT_EQ(run.a.streams[0].description, kMpeg2Sd);
  EXPECT_TRUE(run.a.streams[0].checked);
  EXPECT_EQ(run.a.streams[1].stream_type, 0x0F);
  EXPECT_EQ(run.a.streams[1].pid, 0x0112);
  EXPECT_EQ(stream_columns(run.a.streams[1])[0], "000f");
  EXPECT_EQ(stream_columns(run.a.streams[1])[1], "0112");
  EXPECT_EQ(run.a.streams[1].description, kAacStereo);
  EXPECT_TRUE(run.a.streams[1].checked);

  // The closing gauge: full, then back to empty once the box is closed.
  ASSERT_GE(ui.gauges.size(), 2u);
  // Indexing from the end needs at least two entries, which the assertion above secures; without
  // it the subtraction would wrap on an empty list.
  EXPECT_EQ(ui.gauges[ui.gauges.size() - 2], 100);
  EXPECT_EQ(ui.gauges.back(), 0);
}

// The same recording in other layouts: positions are the file offsets of the
// packet units, whatever the unit size and however many bytes lead in.
struct LayoutCase {
  // Becomes the suffix of the test's name, so it may hold nothing but letters, digits and
  // underscores, and must differ from the other cases.
  const char* name;
  std::function<Bytes(const Bytes&)> transform;
  // The unit size in the file, 188 or 192 bytes, as the analysis has to detect it.
  uint32_t packetsize;
  // The number of bytes before the first unit, which shifts all expected offsets by that amount.
  uint32_t headerdummy;
};

class AnalyseLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AnalyseLayouts, PositionsAreFileOffsets) {
  const LayoutCase& c = GetParam();
  // The packets are the same in all cases and just the wrapping differs, so the slots 70 and 50
  // stay valid as expected answers.
  const Bytes bytes = c.transform(lead_in_then_programme().build(120));
  AnalysisRun run;
  analyse_bytes(run, bytes);
  ASSERT_EQ(run.a.outcome, AnalysisOutcome::done);
  // With 192-byte units after 50 stray bytes, packet 70 is expected at 70 * 192 + 50 = 13490.
  EXPECT_EQ(run.plan.startpos, at(70, c.packetsize, c.headerdummy));
  EXPECT_EQ(run.plan.pmtpos, at(50, c.packetsize, c.headerdummy));
  ASSERT_EQ(ts_property_rows(*run.a.layout).size(), 5u);
  EXPECT_EQ(ts_property_rows(*run.a.layout)[0].second, std::to_string(c.packetsize));
  EXPECT_EQ(ts_property_rows(*run.a.layout)[1].second, std::to_string(c.headerdummy));
  EXPECT_EQ(captions(run.a), (std::vector<std::string>{"720x480 2ch", "1440x1080 5.1ch"}));

  // In the file, startpos holds the 1080-line video packet's unit and pmtpos the PMT's.
  const uint32_t sync = c.packetsize == 192 ? 4 : 0;
  const uint8_t* start = bytes.data() + run.plan.startpos + sync;
  EXPECT_EQ(start[0], 0x47);
  // The PID has 13 bits: the low five of the second header byte and the whole third byte. The mask
  // removes the three flag bits above them.
  EXPECT_EQ(((start[1] & 0x1F) << 8) | start[2], kVideoPid);
  // Has to stop the test on failure, because the next line dereferences the optional.
  ASSERT_TRUE(run.plan.pmtpos);
  const uint8_t* pmt = bytes.data() + *run.plan.pmtpos + sync;
  EXPECT_EQ(pmt[0], 0x47);
  EXPECT_EQ(((pmt[1] & 0x1F) << 8) | pmt[2], kPmtPid);
  // Byte 4 after the packet header is the pointer_field, so byte 5 is the table_id of a section
  // that starts at once; 0x02 is the PMT's.
  EXPECT_EQ(pmt[5], 0x02);
}

// Puts count zero bytes in front of the body. Zero differs from the sync value 0x47, so the lead
// holds nothing that could pass for the start of a packet.
Bytes with_lead(const Bytes& body, size_t count) {
  Bytes out(count, 0x00);
  fixtures::append(out, body);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyseLayouts,
    ::testing::Values(LayoutCase{"Plain", [](const Bytes& b) { return b; }, 188, 0},
                      LayoutCase{"Units192", [](const Bytes& b) { return fixtures::to_m2ts(b); }, 192, 0},
                      LayoutCase{"StrayLeadingBytes", [](const Bytes& b) { return with_lead(b, 100); }, 188, 100},
                      LayoutCase{"Units192AfterStrayBytes",
                                 [](const Bytes& b) { return with_lead(fixtures::to_m2ts(b), 50); }, 192, 50},
                      LayoutCase{"TrailingPartialPacket",
                                 [](const Bytes& b) {
                                   // The tail is a copy with 100 more bytes, less than a packet.
                                   // Filled with 0x47 it begins like one, so what gives it away is
                                   // its length and not a wrong sync byte.
                                   Bytes out = b;
                                   out.resize(out.size() + 100, 0x47);
                                   return out;
                                 },
                                 188, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(AnalyseClip, TrailingBytesThatAreNoPacketAreReported) {
  Bytes bytes = lead_in_then_programme().build(120);
  // Unlike the partial packet in the layout cases, this tail starts with a byte other than 0x47.
  bytes.resize(bytes.size() + 100, 0x00);
  AnalysisRun run;
  analyse_bytes(run, bytes);
  // The message names the offset where the sync byte was expected: right behind the 120 whole
  // packets, at 22560. What was found before it still counts, as the outcome and the start below
  // show.
  EXPECT_EQ(analysis_box_texts(run.a), std::vector<std::string>{"not 47 = " + std::to_string(at(120))});
  EXPECT_EQ(run.a.outcome, AnalysisOutcome::done);
  EXPECT_EQ(run.plan.startpos, at(70));
}

TEST(AnalyseClip, HeightRuleWithOneAudioRecordAddsTheCaution) {
  PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt());
  plan.at(5, aac_packet(kAudioPid, 2)).at(10, mpeg2_packet(kVideoPid, 720, 480));
  // The audio at 20 repeats the stereo layout and adds no record, so the sound gives no point to
  // cut at. The height does: it goes from 480 to 1080 at packet 30, and the repeat at 40 does not
  // move the cut.
  plan.at(20, aac_packet(kAudioPid, 2)).at(30, mpeg2_packet(kVideoPid, 1440, 1080));
  plan.at(40, mpeg2_packet(kVideoPid, 1440, 1080));
  AnalysisRun run;
  analyse_bytes(run, plan.build());
  EXPECT_EQ(run.a.outcome, AnalysisOutcome::done);
  EXPECT_EQ(run.plan.startpos, at(30));
  // There is a single PMT in this recording, so the position falls back as far as packet 1.
  EXPECT_EQ(run.plan.pmtpos, at(1));
  EXPECT_NE(std::find(run.ui.logs.begin(), run.ui.logs.end(), "ch nochange"), run.ui.logs.end());
  EXPECT_EQ(analysis_notice(run.a), "解析が終わりました\n注意! 音声の切り替わりを検出できませんでした");
  EXPECT_EQ(captions(run.a), (std::vector<std::string>{"720x480 2ch", "1440x1080 2ch"}));
}

TEST(AnalyseClip, Only44kHzAudioLeavesMergeEmpty) {
  PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt());
  // The last argument is the sampling frequency index of the ADTS header: 4 is 44.1 kHz, 3 is 48
  // kHz.
  plan.at(5, aac_packet(kAudioPid, 2, 4)).at(10, mpeg2_packet(kVideoPid, 720, 480));
  plan.at(20, aac_packet(kAudioPid, 6, 4)).at(30, mpeg2_packet(kVideoPid, 1440, 1080));
  AnalysisRun run;
  analyse_bytes(run, plan.build());
  EXPECT_EQ(run.a.outcome, AnalysisOutcome::done);
  // Without audio records the merged list and the segments stay empty too, but the cut does not
  // depend on them: the height change at packet 30 is still found.
  EXPECT_TRUE(run.a.audios.empty());
  EXPECT_TRUE(run.a.merges.empty());
  EXPECT_TRUE(run.a.segments.empty());
  EXPECT_EQ(run.plan.startpos, at(30));
  EXPECT_EQ(run.plan.start_horizontal, 1440);
  // The caution about a missing audio change belongs to the case of one audio record; with none at
  // all the notice is the plain one.
  EXPECT_EQ(analysis_notice(run.a), "解析が終わりました");
  ASSERT_EQ(run.a.streams.size(), 2u);
  EXPECT_EQ(run.a.streams[1].description, "");
}

TEST(AnalyseClip, PmtMarksAroundTheStart) {
  PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt());
  plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
  // A PMT section on a PID the PAT does not list is no table of the service:
  // it marks nothing.
  plan.at(500, pmt_packet({{kMpeg2, kVideoPid, {}}}, 0x0300));
  plan.at(550, aac_packet(kAudioPid, 6)).at(600, mpeg2_packet(kVideoPid, 1440, 1080));
  // The next version of the PMT and of the PAT sent ahead of their time
  // (current_next_indicator 0) are not in force: no mark, no unit ahead.
  const auto not_yet = [](Bytes section) {
    // Offset 5 counts from the table_id. The indicator is the lowest bit of that byte, so the mask
    // clears it and leaves the version number as it is.
    section[5] &= 0xFE;  // current_next_indicator
    // The changed byte is covered by the checksum, so it is computed again over everything but its
    // own four bytes. Otherwise the section would be damaged as well as not yet in force, and the
    // test could not tell which of the two kept it out.
    const uint32_t crc = fixtures::crc32_mpeg(section.data(), section.size() - 4);
    // Written with the highest byte first: the shifts are 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) section[section.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));  // CRC_32
    return section;
  };
  plan.at(560, fixtures::psi_packet(0, not_yet(fixtures::pat_section(1, {{1, kPmtPid}})), 0, 1));
  plan.at(570, fixtures::psi_packet(kPmtPid, not_yet(fixtures::pmt_section(1, kVideoPid, {{kMpeg2, kVideoPid, {}}})),
                                    0, 1));
  // This PMT is valid but comes after the start at packet 600, so it must not be taken as the
  // table before the cut.
  plan.at(900, standard_pmt()).at(950, mpeg2_packet(kVideoPid, 1440, 1080));
  AnalysisRun run;
  analyse_bytes(run, plan.build());
  EXPECT_EQ(run.plan.startpos, at(600));
  // Of the four PMT sections in the file just the one at packet 1 qualifies: 500 has a foreign
  // PID, 570 is not in force and 900 is too late.
  EXPECT_EQ(run.plan.pmtpos, at(1));
  // The units to open the clip with are the PAT and the PMT in force, in file order; the ones sent
  // early at 560 and 570 are absent.
  EXPECT_EQ(run.plan.head_units, (std::vector<uint64_t>{at(0), at(1)}));
}

// PMT sections across two packets with other packets between them: a mark
// is a whole section, placed where it starts, and the clip opens with every
// packet of the last one wholly before the start (here the one that ends
// at packet 58 rather than the one that begins at 65 and ends after it).
TEST(AnalyseClip, SectionsAcrossPacketsMarkWhereTheyStartAndOpenTheClip) {
  // The descriptor takes 170 bytes: tag, length and 168 of content. With 12 bytes of table header
  // and 5 of stream entry that is 187, more than the 183 bytes a packet has left after its header
  // and pointer_field, so the section must run on into a second packet.
  std::vector<fixtures::PmtStream> streams = {{kMpeg2, kVideoPid, Bytes(170, 0x00)}, {kAac, kAudioPid, {}}};
  streams[0].es_info[0] = 0x80;  // a user-private descriptor_tag
  streams[0].es_info[1] = 168;   // descriptor_length: the AAC's entry goes to the second packet
  uint8_t continuity_counter = 0;
  auto pmt = [&] {
    return fixtures::section_packets(kPmtPid, {fixtures::pmt_section(1, kVideoPid, streams)}, continuity_counter);
  };
  // The counter lives inside the lambda and goes up with each call, so the PAT at packet 0 carries
  // 0 and the one at 50 carries 1. Without mutable the captured counter could not be changed.
  auto pat = [pat_counter = uint8_t{0}]() mutable {
    return fixtures::psi_packet(0, fixtures::pat_section(1, {{1, kPmtPid}}), 0, pat_counter++);
  };
  const std::vector<Bytes> first = pmt(), second = pmt(), third = pmt();
  // The whole test rests on this split; if the section fitted into one packet, the index 1 used
  // below would be out of range.
  ASSERT_EQ(first.size(), 2u);
  PacketPlan plan;
  plan.at(0, pat()).at(1, first[0]).at(4, first[1]);
  plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
  plan.at(50, pat()).at(52, second[0]).at(58, second[1]);
  // The third section begins at 65 and ends at 72, on both sides of the video header at 70.
  plan.at(60, aac_packet(kAudioPid, 6)).at(65, third[0]).at(70, mpeg2_packet(kVideoPid, 1440, 1080)).at(72, third[1]);
  AnalysisRun run;
  analyse_bytes(run, plan.build());
  ASSERT_EQ(run.a.streams.size(), 2u);
  // The audio entry lies in the second packet of the section, so its row shows that the two parts
  // were joined.
  EXPECT_EQ(run.a.streams[1].pid, kAudioPid);
  ASSERT_EQ(run.a.audios.size(), 2u);
  EXPECT_EQ(run.plan.startpos, at(70));
  // The position is that of the section's first packet, 52, although the section is complete at
  // 58.
  EXPECT_EQ(run.plan.pmtpos, at(52));
  // The PAT at 50 is followed by both packets of the section, since either one alone would be an
  // incomplete table. The packets that lie between them are not listed.
  EXPECT_EQ(run.plan.head_units, (std::vector<uint64_t>{at(50), at(52), at(58)}));
}

// Audio records: which headers count and which repeat the layout in force.
struct AudioCase {
  const char* name;
  std::vector<std::pair<uint32_t, Bytes>> packets;  // besides PAT, PMT and one video record
  std::vector<std::pair<uint32_t, int32_t>> records;  // (packet, channel)
};

class AudioRecords : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioRecords, RecordsEachChangeOfLayoutKey) {
  const AudioCase& c = GetParam();
  PacketPlan plan;
  plan.at(0, pat_packet());
  // Lists a second AAC stream, 0x0113, after the main one, so that cases can put audio on a track
  // that must not give records.
  plan.at(1, pmt_packet({{kMpeg2, kVideoPid, {}}, {kAac, kAudioPid, {}}, {kAac, 0x0113, {}}}));
  // Without a video record the analysis would end as no_video; this one stands before the audio of
  // all cases.
  plan.at(2, mpeg2_packet(kVideoPid, 1440, 1080));
  for (const auto& [index, packet] : c.packets) plan.at(index, packet);
  AnalysisRun run;
  analyse_bytes(run, plan.build());
  // Must end the test on a mismatch, as the loop indexes both lists by the same counter.
  ASSERT_EQ(run.a.audios.size(), c.records.size());
  for (size_t i = 0; i < c.records.size(); ++i) {
    EXPECT_EQ(run.a.audios[i].pos, at(c.records[i].first)) << i;
    EXPECT_EQ(run.a.audios[i].channel, c.records[i].second) << i;
  }
}

// A header is compared with the last recorded layout and not with all earlier ones. In TwoSixTwo
// the stereo at packet 30 differs from the 6 recorded at 20, so it is a third record although
// stereo was seen at 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioRecords,
    ::testing::Values(
        AudioCase{"StereoThroughout", {{10, aac_packet(kAudioPid, 2)}, {20, aac_packet(kAudioPid, 2)}}, {{10, 2}}},
        AudioCase{"TwoSixTwo",
                  {{10, aac_packet(kAudioPid, 2)}, {20, aac_packet(kAudioPid, 6)}, {30, aac_packet(kAudioPid, 2)}},
                  {{10, 2}, {20, 6}, {30, 2}}},
        // 3, 4, 5 and 7 add nothing and leave the last key, so the return to 2 adds nothing either.
        AudioCase{"OddLayoutsPassedOver",
                  {{10, aac_packet(kAudioPid, 2)}, {20, aac_packet(kAudioPid, 5)}, {30, aac_packet(kAudioPid, 2)},
                   {40, aac_packet(kAudioPid, 7)}, {50, aac_packet(kAudioPid, 1)}},
                  {{10, 2}, {50, 1}}},
        // Only the main audio (the PID list's first AAC stream) gives
        // records: a 5.1 second track between its stereo headers adds none.
        AudioCase{"SecondTrackGivesNoRecords",
                  {{10, aac_packet(kAudioPid, 2)}, {20, aac_packet(0x0113, 6)}, {30, aac_packet(kAudioPid, 2)},
                   {40, aac_packet(0x0113, 2)}},
                  {{10, 2}}},
        // The first header fixes the stream's pattern: a later header at
        // another sampling rate is not recognised as this stream's.
        AudioCase{"FirstHeaderFixesThePattern",
                  {{10, aac_packet(kAudioPid, 2, 3)}, {20, aac_packet(kAudioPid, 6, 0)}},
                  {{10, 2}}},
        // A 44.1 kHz main audio gives no record, and a 48 kHz second track
        // does not stand in for it.
        AudioCase{"BelowFortyEightKilohertzIgnored",
                  {{10, aac_packet(kAudioPid, 2, 4)}, {20, aac_packet(0x0113, 6, 3)}},
                  {}}),
    [](const ::testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.name); });

TEST(AnalyseClip, AudioSearchesWithinThePacket) {
  // The ADTS header after a video stream id does not count; after the second
  // PES start code, an audio one, it does.
  Bytes payload = fixtures::pes_header(0xE0);
  fixtures::append(payload, fixtures::pes_header(0xC0));
  fixtures::AdtsFields f;
  f.frame_length = 768;
  fixtures::append(payload, fixtures::adts_header(f));
  PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt()).at(2, mpeg2_packet(kVideoPid, 1440, 1080));
  plan.at(10, fixtures::raw_start_packet(kAudioPid, payload));
  // Stream id 0xBD (private) only: not an audio PES start.
  Bytes private_only = fixtures::pes_header(0xBD);
  fixtures::append(private_only, fixtures::adts_header(f));
  plan.at(20, fixtures::raw_start_packet(0x0113, private_only));
  // Slot 1 is set a second time, now with three streams. The row at index 2 checked below depends
  // on this table being the one in force, since the standard PMT lists two streams.
  plan.at(1, pmt_packet({{kMpeg2, kVideoPid, {}}, {kAac, kAudioPid, {}}, {kAac, 0x0113, {}}}));
  AnalysisRun run;
  analyse_bytes(run, plan.build());
  ASSERT_EQ(run.a.audios.size(), 1u);
  EXPECT_EQ(run.a.audios[0].pos, at(10));
  // The stream is in the list, but its one packet has no audio PES start, so its header is not
  // used for a description either.
  EXPECT_EQ(run.a.streams[2].description, "");
}

TEST(AnalyseClip, AudioStartAcrossAReadPieceIsFound) {
  // The scan reads its chunk in pieces of 1 MiB. Packet 5577 starts 100
  // bytes before the first piece ends, and its PES start code (at byte 98)
  // and ADTS header lie across that end: the probe still sees them whole.
  constexpr uint32_t kAcross = (1u << 20) / 188;
  ASSERT_EQ((1u << 20) - at(kAcross), 100u);
  // Four bytes of packet header and these 94 bring the start code to byte 98 of the packet, so
  // that two of its bytes lie before the boundary and the rest behind it.
  Bytes payload(94, 0xFF);  // stuffing bytes, no start code among them
  fixtures::append(payload, fixtures::pes_header(0xC0));
  fixtures::AdtsFields f;
  // A layout other than the stereo at packet 10 is needed here, or the header would count as a
  // repeat and its discovery would leave no record.
  f.channel_configuration = 6;
  f.frame_length = 768;
  fixtures::append(payload, fixtures::adts_header(f));
  PacketPlan plan;
  plan.at(0, pat_packet()).at(1, standard_pmt()).at(2, mpeg2_packet(kVideoPid, 1440, 1080));
  plan.at(10, aac_packet(kAudioPid, 2)).at(kAcross, fixtures::raw_start_packet(kAudioPid, payload));
  AnalysisRun run;
  analyse_bytes(run, plan.build(kAcross + 100));
  ASSERT_EQ(run.a.audios.size(), 2u);
  EXPECT_EQ(run.a.audios[1].pos, at(kAcross));
  EXPECT_EQ(run.a.audios[1].channel, 6);
}

TEST(AnalyseClip, TwoVideoStreamsKeepTheSecondsMarks) {
  PacketPlan plan;
  plan.at(0, pat_packet());
  plan.at(1, pmt_packet({{kMpeg2, 0x0111, {}}, {kAac, 0x0112, {}}, {kMpeg2, 0x0121, {}}, {kAac, 0x0122, {}}}));
  plan.at(10, mpeg2_packet(0x0111, 720, 480)).at(20, mpeg2_packet(0x0121, 1440, 1080));
  plan.at(30, mpeg2_packet(0x0111, 1280, 720));
  AnalysisRun run;
  analyse_bytes(run, plan.build());
  ASSERT_EQ(run.a.streams.size(), 4u);
  // The marks move as a pair: the second video stream and the audio listed after it are checked,
  // the first pair is not.
  EXPECT_FALSE(run.a.streams[0].checked);
  EXPECT_FALSE(run.a.streams[1].checked);
  EXPECT_TRUE(run.a.streams[2].checked);
  EXPECT_TRUE(run.a.streams[3].checked);
  // Still the text of the header at packet 10; the 1280x720 header at 30 adds a record but does
  // not rewrite the row.
  EXPECT_EQ(run.a.streams[0].description, kMpeg2Sd);
  // Searching backwards from position 0 can match just at the beginning, so this tests for a
  // prefix.
  EXPECT_EQ(run.a.streams[2].description.rfind("MPEG2 1440x1080 ", 0), 0u) << run.a.streams[2].description;
  EXPECT_EQ(run.a.videos.size(), 3u);
}

// Two video headers at packets 10 and 20 under one stereo layout: each is a
// record whatever its size, the stream is described by the first, and the
// height rule cuts at the second when the two heights differ.
struct SizeCase {
  const char* name;
  uint8_t stream_type;
  uint32_t width1, height1, width2, height2;
  const char* description;  // how the first header's description begins
  bool cut;                 // the heights differ
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// failure messages instead of the bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

Bytes video_header_packet(const SizeCase& c, bool second) {
  const uint32_t w = second ? c.width2 : c.width1;
  const uint32_t h = second ? c.height2 : c.height1;
  // H.264 codes pictures in rows of 16 lines, so a height that is no multiple of 16 is coded
  // larger and cropped. The crop counts in steps of two lines: 1080 leaves 8 over, so (16 - 8) / 2
  // = 4 steps take the coded 1088 back to 1080. 720 and 576 divide evenly and need none.
  if (c.stream_type == kH264) return h264_packet(kVideoPid, w, h, h % 16 == 0 ? 0 : (16 - h % 16) / 2);
  if (c.stream_type == kHevc) return hevc_packet(kVideoPid, w, h);
  return mpeg2_packet(kVideoPid, static_cast<uint16_t>(w), static_cast<uint16_t>(h));
}

class EverySize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(EverySize, RecordsAndTheHeightRule) {
  const SizeCase& c = GetParam();
  PacketPlan plan;
  plan.at(0, pat_packet()).at(1, pmt_packet({{c.stream_type, kVideoPid, {}}, {kAac, kAudioPid, {}}}));
  plan.at(5, aac_packet(kAudioPid, 2));
  // Both headers come after the single stereo header at packet 5, so the audio offers no change
  // and the decision is left to the height.
  plan.at(10, video_header_packet(c, false)).at(20, video_header_packet(c, true));
  AnalysisRun run;
  analyse_bytes(run, plan.build());
  ASSERT_EQ(run.a.outcome, AnalysisOutcome::done);
  ASSERT_EQ(run.a.videos.size(), 2u);
  EXPECT_EQ(run.a.videos[0].pos, at(10));
  EXPECT_EQ(run.a.videos[0].horizontal, static_cast<int32_t>(c.width1));
  EXPECT_EQ(run.a.videos[0].vertical, static_cast<int32_t>(c.height1));
  EXPECT_EQ(run.a.videos[1].pos, at(20));
  EXPECT_EQ(run.a.videos[1].horizontal, static_cast<int32_t>(c.width2));
  EXPECT_EQ(run.a.videos[1].vertical, static_cast<int32_t>(c.height2));
  EXPECT_EQ(run.a.streams[0].description.rfind(c.description, 0), 0u) << run.a.streams[0].description;
  EXPECT_TRUE(run.a.streams[0].checked);
  // Tells which rule was applied and not whether it found a cut, so it is true for cases with
  // equal heights as well.
  EXPECT_TRUE(run.a.by_height);
  // Any difference in height counts, up or down: 720 to 480 cuts at packet 20. From 1440x1080 to
  // 1920x1080 the width alone changes, and the start stays at 0.
  EXPECT_EQ(run.plan.startpos, c.cut ? at(20) : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EverySize,
    ::testing::Values(SizeCase{"Mpeg2Dvb576Then1080", kMpeg2, 720, 576, 1920, 1080, "MPEG2 720x576 ", true},
                      SizeCase{"Mpeg2720Then480", kMpeg2, 1280, 720, 720, 480, "MPEG2 1280x720 ", true},
                      SizeCase{"Mpeg2WidthAloneChanges", kMpeg2, 1440, 1080, 1920, 1080, "MPEG2 1440x1080 ", false},
                      SizeCase{"H264720Then1080", kH264, 1280, 720, 1920, 1080, "AVC_H.264 1280x720 ", true},
                      SizeCase{"H264576Then720", kH264, 720, 576, 1280, 720, "AVC_H.264 720x576 ", true},
                      SizeCase{"H264Both720", kH264, 960, 720, 1280, 720, "AVC_H.264 960x720 ", false},
                      SizeCase{"Hevc1080Then2160", kHevc, 1920, 1080, 3840, 2160,
                               "HEVC_H.265 1920x1080 Main@4.1 4:2:0 8bit", true},
                      SizeCase{"Hevc576WidthAlone", kHevc, 720, 576, 1024, 576, "HEVC_H.265 720x576 ", false}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(NamingSegment, TheRulesLastOrTheSegmentTheSchedulesStartLiesIn) {
  Analysis a;
  // The segments begin at packets 10, 20 and 30. The first and last have the same caption, so the
  // answer has to be an index and not a name.
  a.segments = {Segment{"720x480 2ch", at(10), 0, 1}, Segment{"1440x1080 5.1ch", at(20), 1, 1},
                Segment{"720x480 2ch", at(30), 2, 1}};
  struct Case {
    const char* name;
    CutUsed cut;
    uint64_t startpos;
    std::optional<size_t> segment;
  };
  // Under the rule the last segment is taken even though the start, packet 20, is where the second
  // begins. Under the schedule the position decides: 25 lies between 20 and 30 and gives 1, a
  // start exactly on a boundary belongs to the segment it opens, and one before the first segment
  // still gives 0.
  const Case cases[] = {
      {"rule", CutUsed::rule, at(20), 2},
      {"schedule inside the second", CutUsed::schedule, at(25), 1},
      {"schedule at the second's first record", CutUsed::schedule, at(20), 1},
      {"schedule from the file's start", CutUsed::schedule, 0, 0},
      {"schedule in the last", CutUsed::schedule, at(40), 2},
  };
  for (const Case& c : cases) {
    a.cut = c.cut;
    a.startpos = c.startpos;
    EXPECT_EQ(naming_segment(a), c.segment) << c.name;
  }
  a.segments.clear();
  // With no segments there is no index to return, so the result is empty rather than 0.
  EXPECT_EQ(naming_segment(a), std::nullopt);
}

TEST(AnalyseClip, ScanUnitsZeroReadsNothing) {
  AnalysisRun run;
  // The last argument is the scan length; with 0 the video headers that the other tests find in
  // this same recording are not reached.
  analyse_bytes(run, lead_in_then_programme().build(120), 0);
  EXPECT_EQ(run.a.ok(), false);
  EXPECT_TRUE((run.a.outcome == AnalysisOutcome::no_video));
  EXPECT_EQ(analysis_box_texts(run.a), std::vector<std::string>{"MPEG2 VIDEOがありません"});
  // The log stops at the stream scan: the steps that sort the records and look for the cut are not
  // entered without video.
  EXPECT_EQ(run.ui.logs.back(), "ストリーム解析");
  // The third column of a row that has received no description shows an asterisk.
  for (const StreamRow& row : run.a.streams) EXPECT_EQ(stream_columns(row)[2], "*");
  EXPECT_EQ(run.plan.startpos, 0u);
  EXPECT_FALSE(run.plan.pmtpos);
}

TEST(AnalyseClip, StopBeforeAPacketEndsWithWhatWasFound) {
  AnalysisRun run;
  // The third update is the video row's label at packet 20.
  run.ui.after_update = [&run] {
    if (run.ui.pid_list_updates >= 3) run.stop.request_stop();
  };
  analyse_bytes(run, lead_in_then_programme().build(120));
  // A stop is no failure: the video record at packet 20 is kept and the later steps still run on
  // it.
  EXPECT_EQ(run.a.outcome, AnalysisOutcome::done);
  EXPECT_EQ(analysis_box_texts(run.a), std::vector<std::string>{"Stop"});
  ASSERT_EQ(run.a.videos.size(), 1u);
  EXPECT_EQ(run.a.videos[0].pos, at(20));
  // The scan ended before the 5.1 audio at packet 60, which leaves one audio record and so brings
  // the caution.
  EXPECT_EQ(analysis_notice(run.a), "解析が終わりました\n注意! 音声の切り替わりを検出できませんでした");
}

TEST(AnalyseClip, StopAfterTheReadEndsTheScan) {
  AnalysisRun run;
  // Requested before the analysis begins, so no packet is walked and the missing video is reported
  // after the stop message, in this order.
  run.stop.request_stop();
  analyse_bytes(run, lead_in_then_programme().build(120));
  EXPECT_EQ(analysis_box_texts(run.a), (std::vector<std::string>{"Stop", "MPEG2 VIDEOがありません"}));
  EXPECT_TRUE((run.a.outcome == AnalysisOutcome::no_video));
}

// Failures before the scan: each shows its own message (or none) and leaves the plan zero.
struct FailureCase {
  const char* name;
  // A function rather than the bytes themselves, so the input is built when its own test runs and
  // not when the cases are registered.
  std::function<Bytes()> bytes;
  std::vector<std::string> messages;
  // True for failures that come after the packet size was found, when the property rows can
  // already be shown.
  bool layout_shown;
};

class AnalyseFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AnalyseFailures, ShowsItsMessage) {
  const FailureCase& c = GetParam();
  AnalysisRun run;
  analyse_bytes(run, c.bytes());
  EXPECT_EQ(run.a.ok(), false);
  // A failure before the scan must stay distinct from a completed scan that found no video.
  EXPECT_FALSE((run.a.outcome == AnalysisOutcome::no_video));
  EXPECT_EQ(analysis_box_texts(run.a), c.messages);
  EXPECT_EQ(run.a.layout.has_value(), c.layout_shown);
  EXPECT_EQ(run.a.layout ? ts_property_rows(*run.a.layout).size() : 0u, c.layout_shown ? 5u : 0u);
  EXPECT_TRUE(run.a.streams.empty());
  EXPECT_TRUE(analysis_notice(run.a).empty());
  EXPECT_EQ(run.plan.startpos, 0u);
  EXPECT_FALSE(run.plan.pmtpos);
}

// The cases follow the order of the checks. A hundred bytes of 0x47 have the sync value but are
// shorter than one packet; 1024 zero bytes are long enough but hold no sync byte. The last two
// have a valid layout: one lacks a PAT although it has a PMT and video, and the other has a PMT
// whose single stream, of type 0x06, is not among those kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyseFailures,
    ::testing::Values(
        FailureCase{"EmptyFile", [] { return Bytes{}; }, {"[MPEG2-TS]ファイルリードエラー"}, false},
        FailureCase{"HundredBytes", [] { return Bytes(100, 0x47); },
                    {"[MPEG2-TS]ファイルサイズが小さいので処理できません。"}, false},
        FailureCase{"NoSyncPair", [] { return Bytes(1024, 0x00); }, {"[MPEG2-TS]Packetサイズリードエラー"}, false},
        FailureCase{"NoPat",
                    [] { return PacketPlan().at(0, standard_pmt()).at(5, mpeg2_packet(kVideoPid, 720, 480)).build(); },
                    {"[MPEG2-TS]PATが見つかりません。\n"}, true},
        FailureCase{"PmtWithoutKeptStreams",
                    [] { return PacketPlan().at(0, pat_packet()).at(1, pmt_packet({{0x06, 0x0130, {}}})).build(10); },
                    {"[MPEG2-TS]PMT Stream Countが0です。\n"}, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(AnalyseClip, UnopenablePathsSayWhy) {
  fixtures::ScratchDir dir;
  const std::string fifo = dir.path() + "/pipe.ts";
  // Nothing opens the other end of this pipe, so a plain blocking open for reading would hang the
  // test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    Fault fault;
    std::string reason;
  } cases[] = {{dir.path() + "/missing.ts", {FaultKind::open, FaultStep::none, ENOENT}, "No such file or directory"},
               {dir.path(), {FaultKind::not_regular}, "not a regular file"},
               // a FIFO with no writer must not block the open
               {fifo, {FaultKind::not_regular}, "not a regular file"},
               {"/dev/null", {FaultKind::not_regular}, "not a regular file"}};
  for (const auto& c : cases) {
    RecordingListener ui;
    const Analysis a = analyse_clip(c.path, kDefaultScanUnits, ui);
    EXPECT_EQ(a.outcome, AnalysisOutcome::failed) << c.path;
    EXPECT_EQ(a.fault, c.fault) << c.path;
    // The path is passed in again because the message quotes it, followed by the reason on a line
    // of its own.
    EXPECT_EQ(analysis_box_texts(a, c.path),
              std::vector<std::string>{"ファイルを開けません: " + c.path + "\n" + c.reason})
        << c.path;
    // The first step is logged after the file has been accepted, so a refused path leaves the log
    // empty.
    EXPECT_TRUE(ui.logs.empty()) << c.path;
    // A plan made from a failed analysis is still printable and shows zero for both positions.
    EXPECT_EQ(mmresult_lines(plan_of(a, c.path)),
              (std::array<std::string, 4>{"PMT書き出し位置", "000000000000", "ビデオ書き出し位置", "000000000000"}));
  }
}

TEST(AnalyseClip, PathLongerThanFiveHundredElevenCharacters) {
  fixtures::ScratchDir dir;
  std::filesystem::path folder = dir.path();
  // The length is spread over three folders because common file systems limit a single name to 255
  // bytes. Three names of 200 characters with their separators already pass 600.
  for (int i = 0; i < 3; ++i) folder /= std::string(200, static_cast<char>('a' + i));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "recording.ts").string();
  ASSERT_GT(path.size(), 600u);
  const Bytes bytes = lead_in_then_programme().build(120);
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    // Closing writes out what the stream still buffers; the analysis opens the path itself and
    // would otherwise see a shorter file.
    std::fclose(f);
  }
  RecordingListener ui;
  const Analysis a = analyse_clip(path, kDefaultScanUnits, ui);
  EXPECT_EQ(a.outcome, AnalysisOutcome::done);
  EXPECT_EQ(a.startpos, at(70));
}

// More than one chunk of 100000 packets: a lost sync byte gives up the rest
// of its chunk only, and the next chunk's packets keep their file offsets.
class TwoChunks : public ::testing::Test {
 protected:
  // Builds the 102000 packets, about 19 MB, once for the suite. The pointer is static because
  // GoogleTest makes a new fixture object for each test, and the tests must not write to the bytes
  // they share.
  static void SetUpTestSuite() {
    PacketPlan plan;
    plan.at(0, pat_packet()).at(1, standard_pmt());
    plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
    plan.at(3000, mpeg2_packet(kVideoPid, 720, 480));  // past 1024 units, inside the first chunk
    plan.at(6000, mpeg2_packet(kVideoPid, 720, 480));  // behind the lost sync byte
    plan.at(100500, aac_packet(kAudioPid, 6)).at(100600, mpeg2_packet(kVideoPid, 1440, 1080));
    // Packet 5000, whose sync byte is cleared next, lies between the headers at 3000 and 6000: the
    // first must be found and the second must not.
    bytes_ = new Bytes(plan.build(102000));
    (*bytes_)[at(5000)] = 0x00;
  }
  static void TearDownTestSuite() {
    // Frees the shared recording after the last test of the suite; the pointer is reset so that it
    // does not dangle.
    delete bytes_;
    bytes_ = nullptr;
  }
  static Bytes* bytes_;
};
Bytes* TwoChunks::bytes_ = nullptr;

TEST_F(TwoChunks, LostSyncSkipsTheRestOfItsChunk) {
  AnalysisRun run;
  // The scan length is in units of 1024 packets: 100 of them are 102400, which reaches beyond the
  // first chunk and covers the whole recording.
  analyse_bytes(run, *bytes_, 100);
  EXPECT_EQ(analysis_box_texts(run.a), std::vector<std::string>{"not 47 = " + std::to_string(at(5000))});
  ASSERT_EQ(run.a.videos.size(), 3u);
  EXPECT_EQ(run.a.videos[0].pos, at(20));
  EXPECT_EQ(run.a.videos[1].pos, at(3000));
  // The scan picks up again at packet 100000, the start of the second chunk, so this header is
  // found while the one at 6000 is missing.
  EXPECT_EQ(run.a.videos[2].pos, at(100600));
  EXPECT_EQ(run.plan.startpos, at(100600));
  EXPECT_EQ(run.plan.pmtpos, at(1));
}

TEST_F(TwoChunks, ScanLengthRoundsUpToWholeChunks) {
  AnalysisRun run;
  analyse_bytes(run, *bytes_, 1);
  // 1024 units asked for: the whole first chunk is walked, the second is not read.
  ASSERT_EQ(run.a.videos.size(), 2u);
  EXPECT_EQ(run.a.videos[1].pos, at(3000));
  EXPECT_TRUE(run.a.audios.size() == 1u);
  // Both headers in the first chunk are 480 lines high and the sound stays stereo, so there is
  // nothing to cut at and the start stays at 0.
  EXPECT_EQ(run.plan.startpos, 0u);
}

// Three chunks: the second is read ahead behind the walk of the first, into
// the pieces of the buffer the walk has left, and the third behind the second.
class ThreeChunks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    PacketPlan plan;
    plan.at(0, pat_packet()).at(1, standard_pmt());
    plan.at(10, aac_packet(kAudioPid, 2)).at(20, mpeg2_packet(kVideoPid, 720, 480));
    // Lies in the second chunk ahead of the damaged packet 150000, so its record shows that the
    // chunk was used up to that point.
    plan.at(120000, mpeg2_packet(kVideoPid, 720, 480));
    plan.at(160000, mpeg2_packet(kVideoPid, 1440, 1080));  // behind the lost sync byte
    plan.at(200100, aac_packet(kAudioPid, 6)).at(200200, mpeg2_packet(kVideoPid, 1440, 1080));
    bytes_ = new Bytes(plan.build(201000));
    (*bytes_)[at(150000)] = 0x00;
  }
  static void TearDownTestSuite() {
    delete bytes_;
    bytes_ = nullptr;
  }
  static Bytes* bytes_;
};
Bytes* ThreeChunks::bytes_ = nullptr;

TEST_F(ThreeChunks, LostSyncInTheSecondBufferGivesUpOnlyItsChunk) {
  AnalysisRun run;
  analyse_bytes(run, *bytes_);
  EXPECT_EQ(analysis_box_texts(run.a), std::vector<std::string>{"not 47 = " + std::to_string(at(150000))});
  // The positions are gathered into one list so that a single comparison checks their number,
  // values and order.
  std::vector<uint64_t> positions;
  for (const VideoRecord& v : run.a.videos) positions.push_back(v.pos);
  EXPECT_EQ(positions, (std::vector<uint64_t>{at(20), at(120000), at(200200)}));
  // The scanned length is that of the whole file; the packets given up after 150000 are included
  // in it.
  EXPECT_EQ(run.a.scanned, at(201000));
  EXPECT_EQ(run.plan.startpos, at(200200));
}

// Asked before the second chunk is handed out, while it is being read: the
// scan ends there and takes its reading thread with it.
TEST_F(ThreeChunks, StopWhileTheNextChunkIsReadEndsTheScanAndItsThread) {
  AnalysisRun run;
  run.ui.after_update = [&run] {
    // Testing for exactly the second gauge value ties the request to one moment of the scan. More
    // gauge updates earlier on would move that moment and change what this test covers.
    if (run.ui.gauges.size() == 2) run.stop.request_stop();
  };
  // Counted before the analysis, so an equal count afterwards means that the reading thread has
  // ended and is not left running.
  const size_t threads = thread_count();
  analyse_bytes(run, *bytes_);
  EXPECT_EQ(thread_count(), threads);
  EXPECT_TRUE(run.a.stopped);
  // Just the first text is compared, as others may follow it.
  EXPECT_EQ(analysis_box_texts(run.a).front(), "Stop");
  // The header at packet 20 is in the first chunk; the one at 120000 is in the second, which was
  // not walked.
  ASSERT_EQ(run.a.videos.size(), 1u);
  EXPECT_EQ(run.a.videos[0].pos, at(20));
}

TEST(AnalyseTrace, PmtStreamsAndEndGoToTheTraceSink) {
  AnalysisRun run;
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  // The sink is shared by the whole process, so trace output goes to the temporary file until it
  // is set back.
  set_trace_sink(sink);
  analyse_bytes(run, lead_in_then_programme().build(120));
  // Must come before the file is closed, or later trace output would be written to a closed
  // stream.
  set_trace_sink(stdout);
  // The stream was written to last, and C requires a repositioning before it may be read; this
  // also goes back to the beginning.
  std::rewind(sink);
  std::string text;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, sink)) text.append(buffer, n);
  std::fclose(sink);
  // Types and PIDs are printed in hexadecimal, two and four digits wide, while the size read is
  // decimal: 120 * 188 = 22560.
  EXPECT_NE(text.find("pmt stream id 02 stream 0111\n"), std::string::npos);
  EXPECT_NE(text.find("pmt stream id 0f stream 0112\n"), std::string::npos);
  EXPECT_NE(text.find("pmt end\n"), std::string::npos);
  EXPECT_NE(text.find("確認 dreadsize 22560\n"), std::string::npos);
}

}  // namespace
}  // namespace korvane::testing
