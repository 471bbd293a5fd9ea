/*
 * Turns the outcome of a schedule search into what users and scripts see: fixed words, sentences,
 * JSON values and clip names. The functions keep no state and read an Analysis in which a missing
 * schedule is a normal case. One plain-words reason serves both the message for a missing schedule
 * and the one for falling back to the rule. Clip names join template text with broadcast text, and
 * the offsets of the broadcast parts are tracked because those need extra care in a file name.
 */
#include "cli/schedule_cut.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/trim.h"
#include "writer/clip_name.h"

namespace korvane::cli {
namespace {

nlohmann::json optional_json(const std::optional<uint64_t>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

const char* cut_word(CutUsed cut) { return cut == CutUsed::schedule ? "schedule" : "rule"; }

const char* schedule_outcome_word(ScheduleOutcome outcome) {
  switch (outcome) {
    case ScheduleOutcome::found: return "found";
    case ScheduleOutcome::no_eit: return "no-eit";
    case ScheduleOutcome::start_undefined: return "start-undefined";
    case ScheduleOutcome::no_anchor: return "no-anchor";
    case ScheduleOutcome::invalid_time: return "invalid-time";
    case ScheduleOutcome::outside_recording: return "event-outside-recording";
    case ScheduleOutcome::clock_jump: return "clock-jump";
    case ScheduleOutcome::no_picture: return "no-picture";
    case ScheduleOutcome::read_failed: return "read-failed";
    case ScheduleOutcome::budget_exhausted: return "budget-exhausted";
    case ScheduleOutcome::stopped: return "stopped";
  }
  return "no-eit";
}

std::string broadcast_time_text(const BroadcastTime& time) {
  const CivilTime c = to_civil(time);
  char text[40];
  // Zero padding keeps the width fixed for four-digit years, so the texts sort by time.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  return text;
}

std::string start_stamp(const BroadcastTime& time) {
  const CivilTime c = to_civil(time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u-%02u%02u", c.year, c.month, c.day, c.hour, c.minute);
  return text;
}

std::optional<BroadcastTime> scheduled_end(const Schedule& schedule) {
  if (!schedule.duration_s) return std::nullopt;
  return time_after(schedule.start, *schedule.duration_s);
}

// True for an explicit schedule cut alone: with --cut auto, trim_recording goes on with the rule
// instead.
bool lacks_schedule(const Analysis& analysis, const AnalyseOptions& options) {
  return options.cut == CutChoice::schedule && !analysis.schedule;
}

std::string no_schedule_words(const Analysis& a, const std::string& path) {
  std::string why;
  switch (a.schedule_outcome) {
    case ScheduleOutcome::found: break;
    case ScheduleOutcome::no_eit: why = "no EIT present/following section for its service"; break;
    case ScheduleOutcome::start_undefined: why = "the event's start time is undefined"; break;
    case ScheduleOutcome::no_anchor: why = "no TOT or TDT section with a PCR before it"; break;
    case ScheduleOutcome::invalid_time:
      why = "the event on air mid-recording has an invalid start time or duration";
      break;
    case ScheduleOutcome::outside_recording: why = "the event is not on air during the recording"; break;
    case ScheduleOutcome::clock_jump: why = "the broadcast clock runs backwards within the recording"; break;
    case ScheduleOutcome::no_picture: why = "the programme's cut would hold no whole picture"; break;
    case ScheduleOutcome::read_failed: why = "a read failed"; break;
    case ScheduleOutcome::budget_exhausted:
      // The shift gives whole MiB, rounded down: 5,767,168 bytes (5.5 MiB) reads as 5.
      why = "the search gave up after " + std::to_string(a.schedule_bytes >> 20) + " MiB";
      break;
    case ScheduleOutcome::stopped: why = "stopped"; break;
  }
  return "no schedule in " + path + (why.empty() ? std::string() : ": " + why);
}

nlohmann::json schedule_search_json(const Analysis& a) {
  // The outcome no_eit alone doesn't tell a search that found nothing from one that never ran; the
  // byte count does. With 0 bytes read the result is null, with more it is "no-eit".
  if (!a.schedule && a.schedule_bytes == 0 && a.schedule_outcome == ScheduleOutcome::no_eit) return nullptr;
  return schedule_outcome_word(a.schedule_outcome);
}

std::string rule_taken_words(const Analysis& a, const std::string& path) {
  return no_schedule_words(a, path) + " (" + schedule_outcome_word(a.schedule_outcome) + "); cut by the rule";
}

nlohmann::json schedule_json(const Analysis& a) {
  if (!a.schedule) return nullptr;
  const Schedule& s = *a.schedule;
  // nlohmann::json makes an object of a list whose elements are all pairs led by a string. An
  // unknown duration, endpos or endtime stays in as null, so readers find the same keys for each
  // schedule.
  return {{"service_id", s.service_id},
          {"event_id", s.event_id},
          {"name", s.name},
          {"start", broadcast_time_text(s.start)},
          {"duration", s.duration_s ? nlohmann::json(*s.duration_s) : nlohmann::json(nullptr)},
          {"clock", s.clock == ScheduleClock::tot ? "TOT" : "TDT"},
          {"startpos", s.startpos},
          {"starttime", seconds_of(a.schedule_starttime_ms.value_or(0))},
          {"endpos", optional_json(s.endpos)},
          {"endtime", a.schedule_endtime_ms ? nlohmann::json(seconds_of(*a.schedule_endtime_ms))
                                            : nlohmann::json(nullptr)}};
}

std::string file_safe_name(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // C1 controls are U+0080..U+009F, C2 80..C2 9F in UTF-8.
    const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c1) ++i;
    out += (c == '/' || c < 0x20 || c == 0x7F || c1) ? '_' : name[i];
  }
  return out;
}

std::string clip_name(const std::string& name_template, const std::string& input_path, const std::string& label,
                      const Analysis& analysis) {
  const std::string stem = expand_name("{stem}", input_path, label);
  const std::string event_name = analysis.schedule ? file_safe_name(analysis.schedule->name) : std::string();
  const std::string event = event_name.empty() ? stem : event_name;
  const std::string start = analysis.schedule ? start_stamp(analysis.schedule->start) : std::string();
  // The schedule's fields are put in whole: a name that reads like a field
  // is never expanded again.
  std::string name, piece;
  // Half-open offsets [from, to). A stem standing in for {event} isn't recorded, because it comes
  // from the input's name.
  std::vector<std::pair<size_t, size_t>> broadcast;  // where the schedule's fields lie in `name`
  const std::string_view text = name_template;
  for (size_t i = 0; i < text.size();) {
    const std::string* value = nullptr;
    size_t length = 0;
    for (const auto& [key, field] : {std::pair{std::string_view("{event}"), &event}, std::pair{std::string_view("{start}"), &start}}) {
      if (text.substr(i, key.size()) == key) {
        value = field;
        length = key.size();
      }
    }
    if (value == nullptr) {
      // Template text gathers in piece until a schedule field or the end is met, so expand_name
      // sees its own fields whole.
      piece += text[i++];
      continue;
    }
    // The gathered text must go in first: name.size() is then the offset where the field begins.
    name += expand_name(piece, input_path, label);
    if (value != &event || !event_name.empty()) broadcast.emplace_back(name.size(), name.size() + value->size());
    name += *value;
    piece.clear();
    i += length;
  }
  name += expand_name(piece, input_path, label);
  // Without a schedule, "{start} {event}" gives " rec" for an input whose stem is rec, and the
  // erase makes it "rec". A name of spaces alone is left as it is.
  if (start.empty() && name_template.find("{start}") != std::string::npos) {
    if (const size_t first = name.find_first_not_of(' '); first != std::string::npos) {
      name.erase(0, first);
      for (auto& [from, to] : broadcast) {
        // The min keeps the unsigned offsets from wrapping below 0 when a span begins within the
        // erased spaces.
        from -= std::min(from, first);
        to -= std::min(to, first);
      }
    }
  }
  // A broadcast name that begins a file name must not hide it ('.') or
  // read as an option ('-').
  const bool broadcast_first =
      std::any_of(broadcast.begin(), broadcast.end(), [](const auto& span) { return span.first == 0 && span.second > 0; });
  // An event named ".abc" at the front becomes "_abc". An empty field at the front doesn't count,
  // and neither does a dot or dash that comes from the template or the stem.
  if (broadcast_first && !name.empty() && (name[0] == '.' || name[0] == '-')) name[0] = '_';
  return name;
}

}  // namespace korvane::cli
