/*
 * Checks how rows of the PID list are found, checked and labelled. Lists are built from type and
 * PID pairs with nothing checked, and the outcome is read back as the checked PIDs in list order.
 * The lookup and companion helpers are tested alone first. Labelling a video is then run as a
 * sequence on one list, since each result depends on the marks left by earlier labels, and a
 * recording listener confirms that the front end last saw the same rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/pid_list.h"
#include "recording_listener.h"

namespace korvane {
namespace {

PidList rows_for(const std::vector<std::pair<uint32_t, uint32_t>>& streams) {
  PidList list;
  for (auto [type, pid] : streams) {
    // Each row starts unchecked with an empty description, so any mark or text seen later was set
    // by the call under test.
    list.rows.push_back(StreamRow{static_cast<uint8_t>(type), static_cast<uint16_t>(pid), {}, false});
  }
  return list;
}

std::vector<uint16_t> checked_pids(const PidList& list) {
  std::vector<uint16_t> out;
  for (const StreamRow& row : list.rows) {
    if (row.checked) out.push_back(row.pid);
  }
  return out;
}

TEST(FindPidRow, MatchesTheWholePid) {
  // 0x0112 and 0x1112 differ only in the top bit of the 13-bit PID, so a comparison that dropped
  // it would return row 1 for both.
  PidList list = rows_for({{0x02, 0x0111}, {0x0F, 0x0112}, {0x0F, 0x1112}});
  EXPECT_EQ(find_pid_row(list, 0x0111), 0);
  EXPECT_EQ(find_pid_row(list, 0x0112), 1);
  EXPECT_EQ(find_pid_row(list, 0x1112), 2);
  EXPECT_EQ(find_pid_row(list, 0x0113), -1);
}

TEST(FirstCheckedPid, FirstCheckedRowInListOrder) {
  PidList list = rows_for({{0x02, 0x0111}, {0x0F, 0x0112}, {0x02, 0x0121}});
  EXPECT_EQ(first_checked_pid(list), 0u);
  // The later row is checked first, so that the answer moving from 0x0121 to 0x0112 shows that
  // list order decides, not the order of checking. With nothing checked the result is 0.
  list.rows[2].checked = true;
  EXPECT_EQ(first_checked_pid(list), 0x0121u);
  list.rows[1].checked = true;
  EXPECT_EQ(first_checked_pid(list), 0x0112u);
}

TEST(CheckCompanionRow, FirstUncheckedRowOfTheGroup) {
  // Group 0x0110 takes in 0x0111, 0x0112 and 0x011e, but not 0x0122. Row 0 is checked beforehand,
  // so the first call has to settle on 0x0112.
  PidList list = rows_for({{0x02, 0x0111}, {0x0F, 0x0112}, {0x0F, 0x011e}, {0x0F, 0x0122}});
  list.rows[0].checked = true;
  check_companion_row(list, 0x0110);
  EXPECT_EQ(checked_pids(list), (std::vector<uint16_t>{0x0111, 0x0112}));
  // Checked rows of the group are passed over.
  check_companion_row(list, 0x0110);
  EXPECT_EQ(checked_pids(list), (std::vector<uint16_t>{0x0111, 0x0112, 0x011e}));
  // Nothing left to check in the group: nothing changes.
  check_companion_row(list, 0x0110);
  EXPECT_EQ(checked_pids(list), (std::vector<uint16_t>{0x0111, 0x0112, 0x011e}));
}

// Rows (type, pid), then the rows labelled in turn, then the checked PIDs after each label.
struct MarkCase {
  const char* name;
  std::vector<std::pair<uint32_t, uint32_t>> streams;
  // Row indices into streams, not PIDs; they are labelled one after another on the same list.
  std::vector<int32_t> labelled;
  // Needs one entry per labelled row, as the test indexes it with the same counter.
  std::vector<std::vector<uint16_t>> checked_after;
};

// The instantiation prefixes this suite with Cases/, which keeps it apart from the plain TEST of
// the same name at the end.
class MarkVideoRow : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkVideoRow, ChecksTheVideoWithItsCompanion) {
  const MarkCase& c = GetParam();
  PidList list = rows_for(c.streams);
  testing::RecordingListener ui;
  for (size_t i = 0; i < c.labelled.size(); ++i) {
    const std::string description = "video " + std::to_string(i);
    mark_video_row(list, c.labelled[i], description, ui);
    EXPECT_EQ(list.rows[static_cast<size_t>(c.labelled[i])].description, description);
    EXPECT_EQ(checked_pids(list), c.checked_after[i]) << "after label " << i;
    // The count goes up with each label, including the second, which clears the earlier marks.
    EXPECT_EQ(list.labelledvideos, static_cast<int32_t>(i + 1));
  }
  // The front end was shown the list as it ends.
  ASSERT_EQ(ui.rows.size(), list.rows.size());
  for (size_t i = 0; i < list.rows.size(); ++i) {
    EXPECT_EQ(ui.rows[i].checked, list.rows[i].checked);
    EXPECT_EQ(ui.rows[i].description, list.rows[i].description);
  }
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores. In SecondVideoResetsTheMarks, labelling row 0 checks 0111 and 0112;
// labelling row 2 then drops both and checks 0121 and 0122.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkVideoRow,
    ::testing::Values(
        MarkCase{"VideoAndAudio", {{0x02, 0x0111}, {0x0F, 0x0112}}, {0}, {{0x0111, 0x0112}}},
        MarkCase{"AloneInItsGroup", {{0x02, 0x0111}, {0x0F, 0x0201}}, {0}, {{0x0111}}},
        MarkCase{"SecondVideoResetsTheMarks",
                 {{0x02, 0x0111}, {0x0F, 0x0112}, {0x02, 0x0121}, {0x0F, 0x0122}},
                 {0, 2},
                 {{0x0111, 0x0112}, {0x0121, 0x0122}}},
        // A third video is checked, but the companion looked for is that of
        // the first checked row (0121, whose group is full): 0132 stays unchecked.
        MarkCase{"ThirdVideoKeepsTheSecondsMarks",
                 {{0x02, 0x0111}, {0x0F, 0x0112}, {0x02, 0x0121}, {0x0F, 0x0122}, {0x02, 0x0131}, {0x0F, 0x0132}},
                 {0, 2, 4},
                 {{0x0111, 0x0112}, {0x0121, 0x0122}, {0x0121, 0x0122, 0x0131}}}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// Whatever a label changes, the listener's last view is the list as it stands.
TEST(MarkVideoRow, ListenerEndsOnTheListAsItStands) {
  // Each video is alone in its group, so no companion gets checked and the marks come from the
  // labels alone.
  PidList list = rows_for({{0x02, 0x0111}, {0x02, 0x0121}, {0x02, 0x0131}});
  testing::RecordingListener ui;
  for (int32_t row : {0, 1, 2}) {
    mark_video_row(list, row, std::string(1, static_cast<char>('a' + row)), ui);
    // Comparing after each label, not just at the end, catches an update that was left out and
    // then covered by a later one.
    ASSERT_EQ(ui.rows.size(), list.rows.size());
    for (size_t i = 0; i < list.rows.size(); ++i) {
      EXPECT_EQ(ui.rows[i].description, list.rows[i].description) << row << ' ' << i;
      EXPECT_EQ(ui.rows[i].checked, list.rows[i].checked) << row << ' ' << i;
    }
  }
}

}  // namespace
}  // namespace korvane
