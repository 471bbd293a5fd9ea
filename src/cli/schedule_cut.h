// What korvane-cli shows of the broadcast schedule's cut: the words and
// times scripts read, the JSON record, and the clip names it gives.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "analysis/analyse.h"
#include "schedule/schedule.h"

namespace korvane::cli {

// "rule" or "schedule": the cut an analysis took.
const char* cut_word(CutUsed cut);
// "found", "no-eit", "start-undefined", "no-anchor", "invalid-time",
// "event-outside-recording", "clock-jump", "no-picture", "read-failed",
// "budget-exhausted", "stopped".
const char* schedule_outcome_word(ScheduleOutcome outcome);

// "YYYY-MM-DDTHH:MM:SS", as broadcast (no zone conversion).
std::string broadcast_time_text(const BroadcastTime& time);
// "YYYYMMDD-HHMM": {start} in a clip's name.
std::string start_stamp(const BroadcastTime& time);
// The scheduled end S + D; none when the duration is undefined.
std::optional<BroadcastTime> scheduled_end(const Schedule& schedule);

// Whether the schedule's cut was demanded (--cut schedule) and the
// recording has none: nothing is written, and the status is kExitNoSchedule.
bool lacks_schedule(const Analysis& analysis, const AnalyseOptions& options);

// Why `path` has no schedule, in plain words.
std::string no_schedule_words(const Analysis& analysis, const std::string& path);

// `write --json`'s "schedule_search": the search's outcome word, null when
// no search ran (the rule's cut).
nlohmann::json schedule_search_json(const Analysis& analysis);

// What --cut auto says when it takes the rule: why there is no schedule.
std::string rule_taken_words(const Analysis& analysis, const std::string& path);

// The "schedule" member of `analyse --json`: null without a schedule.
nlohmann::json schedule_json(const Analysis& analysis);

// An event name as part of a file name: '/' and control characters become
// '_'; "" stays "".
std::string file_safe_name(const std::string& name);

// A clip's file name from a template: {event} and {start} from the schedule
// ({event} is {stem}'s text without a name, {start} is empty without a
// schedule), the rest as expand_name gives it. Spaces a missing {start}
// leaves at the front are dropped.
std::string clip_name(const std::string& name_template, const std::string& input_path, const std::string& label,
                      const Analysis& analysis);

}  // namespace korvane::cli
