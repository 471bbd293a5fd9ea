/*
 * Prints an analysis as the report on the terminal and implements the text buffer used for its
 * long tables. print_report puts out the sections in a fixed order, beginning with what write
 * would do and ending with the schedule. Short sections go straight through fprintf;
 * print_records, with a line for each record, collects its text in a ReportText. Both write to the
 * same stream, so the buffer has to be flushed before the next fprintf to keep the order.
 */
#include "cli/report_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstring>

#include "analysis/clock_text.h"
#include "cli/scan_limit.h"
#include "cli/schedule_cut.h"
#include "cli/trim.h"
#include "texts/english_catalogue.h"
#include "texts/stream_texts.h"
#include "writer/clip_name.h"

namespace korvane::cli {
namespace {

// The longest a decimal or hexadecimal 64-bit number gets, sign included.
constexpr size_t kNumberBytes = 24;

// The cut in a line: which rule took it, or why there is none.
std::string cut_line(const Analysis& a, const ClipPlan& plan, const AnalyseOptions& options) {
  // The order of the tests matters: a failed analysis or a missing schedule is named as the reason
  // before the plan is looked at, since the plan says nothing useful then.
  if (!a.ok()) return std::string("none (") + result_word(a) + ")";
  if (lacks_schedule(a, options)) return "none (no-schedule)";
  if (!plan.cuts()) {
    // When the scan was limited, the report claims nothing about the part that was not scanned.
    return scan_limit_note(a, options) ? "nothing to cut as far as it was scanned"
                                       : "nothing to cut: the programme starts at the beginning";
  }
  if (a.cut == CutUsed::schedule) return "schedule";
  const std::optional<size_t> cut = cut_segment(a);
  if (!cut) return "rule";
  // Indexes count from 0 and the report from 1: index 1 of three segments reads "rule, segment 2
  // of 3".
  return "rule, segment " + std::to_string(*cut + 1) + " of " + std::to_string(a.segments.size());
}

// What write would do with this analysis: the cut, the window's two
// positions each followed by its time and decimal offset, the end, the
// programme and the clip's name.
void print_answer(std::FILE* out, const Analysis& a, const std::string& path, const ReportChoice& choice) {
  const ClipPlan plan = plan_of(a, path);
  // The same conditions that make cut_line name a cut; only then is there a clip name to print.
  const bool cuts = a.ok() && plan.cuts() && !lacks_schedule(a, choice.options);
  std::fprintf(out, "Cut        %s\n", cut_line(a, plan, choice.options).c_str());
  std::array<std::string, 4> lines = mmresult_lines(plan);
  // The two names in the terminal's language; the positions as they are.
  const TextLookup lookup = terminal_lookup();
  for (size_t i : {size_t{0}, size_t{2}}) lines[i] = look_up(lookup, "korvane::StreamTexts", lines[i].c_str());
  // Without a PMT position the report shows offset 0, the start of the file.
  const uint64_t pmtpos = plan.pmtpos.value_or(0);
  std::fprintf(out, "%s\n%s  %s  %" PRIu64 "\n", lines[0].c_str(), lines[1].c_str(),
               clock_text(time_at(a, pmtpos)).c_str(), pmtpos);
  std::fprintf(out, "%s\n%s  %s  %" PRIu64 "\n", lines[2].c_str(), lines[3].c_str(),
               clock_text(a.starttime_ms).c_str(), plan.startpos);
  if (plan.endpos) {
    std::fprintf(out, "End        0x%" PRIX64 "  %s  %" PRIu64 "\n", *plan.endpos,
                 clock_text(a.schedule_endtime_ms.value_or(0)).c_str(), *plan.endpos);
  }
  if (a.cut == CutUsed::schedule && a.schedule) {
    const std::optional<BroadcastTime> end = scheduled_end(*a.schedule);
    std::fprintf(out, "Programme  %s  %s to %s\n", a.schedule->name.c_str(),
                 broadcast_time_text(a.schedule->start).c_str(),
                 end ? broadcast_time_text(*end).c_str() : "undefined");
  }
  if (cuts) {
    // The label uses the last segment's caption; the test for empty keeps back() from being called
    // on an empty list.
    const std::string caption = a.segments.empty() ? std::string() : a.segments.back().caption;
    const std::string label = clip_label(caption, plan.start_horizontal, plan.start_vertical);
    std::fprintf(out, "Clip       %s\n", clip_output_path(path, folder_of(path), label).c_str());
  }
  if (const std::optional<std::string> note = scan_limit_note(a, choice.options)) {
    std::fprintf(out, "Note       %s\n", note->c_str());
  }
}

// The broadcast's schedule, when the cut asked for it: the programme, its
// scheduled start and end as broadcast, and the two positions with their times.
void print_schedule(std::FILE* out, const Analysis& a) {
  if (!a.schedule) {
    // Stays silent only when no EIT was found and schedule_bytes is 0; any other outcome is
    // printed with its word.
    if (a.schedule_outcome != ScheduleOutcome::no_eit || a.schedule_bytes != 0) {
      std::fprintf(out, "\nSchedule: none (%s)\n", schedule_outcome_word(a.schedule_outcome));
    }
    return;
  }
  const Schedule& s = *a.schedule;
  const std::optional<BroadcastTime> end = scheduled_end(s);
  std::fprintf(out, "\nSchedule (%s, service %u, event %u)%s\n", s.clock == ScheduleClock::tot ? "TOT" : "TDT",
               unsigned{s.service_id}, unsigned{s.event_id}, a.cut == CutUsed::schedule ? "  <- cut" : "");
  std::fprintf(out, "  programme  %s\n", s.name.c_str());
  std::fprintf(out, "  start      %s\n", broadcast_time_text(s.start).c_str());
  std::fprintf(out, "  end        %s\n", end ? broadcast_time_text(*end).c_str() : "undefined");
  std::fprintf(out, "  startpos   0x%" PRIX64 "  %s  %" PRIu64 "%s\n", s.startpos,
               clock_text(a.schedule_starttime_ms.value_or(0)).c_str(), s.startpos,
               s.startpos == 0 ? "  (the recording began after the start)" : "");
  if (s.endpos) {
    // s.endpos is the end the schedule gives and a.endpos the one the analysis applies. When the
    // schedule made the cut but only the first is set, the tail was kept, and the line says so.
    std::fprintf(out, "  endpos     0x%" PRIX64 "  %s  %" PRIu64 "%s\n", *s.endpos,
                 clock_text(a.schedule_endtime_ms.value_or(0)).c_str(), *s.endpos,
                 a.cut == CutUsed::schedule && !a.endpos ? "  (kept: --keep-tail)" : "");
  } else {
    std::fprintf(out, "  endpos     end of file\n");
  }
}

// The video, audio and merged records, one line each.
void print_records(std::FILE* out, const Analysis& a) {
  ReportText records;
  records.text("\nVideo (No, pos, pid, horizontal, vertical)\n");
  for (size_t i = 0; i < a.videos.size(); ++i) {
    const VideoRecord& r = a.videos[i];
    // decimal has a signed and an unsigned 64-bit overload, and a narrower integer would be
    // ambiguous between them. The braces pick one and refuse a narrowing conversion.
    records.text("  ").decimal(uint64_t{i}).text(" 0x").hex(r.pos).text(" ").decimal(uint64_t{r.pid}).text(" ");
    records.decimal(int64_t{r.horizontal}).text(" ").decimal(int64_t{r.vertical}).text("  ").clock(r.time_ms).text("\n");
    // Checked after each line, so the buffer does not grow with the number of records.
    records.flush_if_full(out);
  }
  records.text("\nAudio (no, pos, pid, channel)\n");
  for (size_t i = 0; i < a.audios.size(); ++i) {
    const AudioRecord& r = a.audios[i];
    records.text("  ").decimal(uint64_t{i}).text(" 0x").hex(r.pos).text(" ").decimal(uint64_t{r.pid}).text(" ");
    // Audio and merge records have their time worked out from the position, while a video record
    // brings its own.
    records.decimal(int64_t{r.channel}).text("  ").clock(time_at(a, r.pos)).text("\n");
    records.flush_if_full(out);
  }
  records.text("\nMerge (No, pos, stream, horizontal, vertical, ch)\n");
  for (size_t i = 0; i < a.merges.size(); ++i) {
    const MergeRecord& r = a.merges[i];
    records.text("  ").decimal(uint64_t{i}).text(" 0x").hex(r.pos).text(" ").decimal(int64_t{r.stream}).text(" ");
    records.decimal(int64_t{r.horizontal}).text(" ").decimal(int64_t{r.vertical}).text(" ").decimal(int64_t{r.ch});
    records.text("  ").clock(time_at(a, r.pos)).text("\n");
    records.flush_if_full(out);
  }
  // Writes what is left since the last full buffer; without it the end of the tables would be
  // lost.
  records.flush(out);
}

}  // namespace

void print_report(std::FILE* out, const Analysis& a, const std::string& path, const ReportChoice& choice) {
  print_answer(out, a, path, choice);

  std::fprintf(out, "\nTS properties\n");
  // Without a layout the heading stands alone.
  if (a.layout) {
    for (const auto& [name, value] : ts_property_rows(*a.layout)) {
      std::fprintf(out, "  %-12s %s\n", name.c_str(), value.c_str());
    }
  }
  std::fprintf(out, "\nServices (program_number, PMT PID, video; the analysis follows the marked one)\n");
  for (const Service& s : a.services) {
    std::fprintf(out, "  [%c] %u 0x%04X %s\n", s.chosen ? 'x' : ' ', unsigned{s.program_number}, unsigned{s.pmt_pid},
                 s.has_video ? "video" : "-");
  }
  std::fprintf(out, "\nStreams (PMT STREAM ID, PMT ELEMENTARY ID, Stream)\n");
  for (const StreamRow& row : a.streams) {
    const std::array<std::string, 3> columns = stream_columns(row);
    std::fprintf(out, "  [%c] %s %s %s\n", row.checked ? 'x' : ' ', columns[0].c_str(), columns[1].c_str(),
                 columns[2].c_str());
  }
  if (choice.verbose) print_records(out, a);
  std::fprintf(out, "\nSegments (the clip starts in the marked one)\n");
  const std::optional<size_t> cut = cut_segment(a);
  for (size_t i = 0; i < a.segments.size(); ++i) {
    const Segment& s = a.segments[i];
    // An empty optional equals no index, so without a cut segment no line is marked.
    std::fprintf(out, "  %s  %s-%s%s\n", s.caption.c_str(), clock_text(s.start_ms).c_str(),
                 clock_text(s.end_ms).c_str(), cut == i ? "  <- cut" : "");
  }
  print_schedule(out, a);
}

// Doubling keeps repeated growth cheap, but an empty buffer would stay at 0; the second value
// makes sure that count more bytes fit after used_. Resizing can move the text, so pointers into
// it from before are no longer valid.
void ReportText::grow(size_t count) { text_.resize(std::max(text_.size() * 2, used_ + count + kFlushBytes)); }

// Reserves the longest possible number first, then sets used_ to where the digits ended. The
// lowest value, -9223372036854775808, takes 20 characters, so to_chars has enough room and its
// error needs no check.
ReportText& ReportText::decimal(int64_t value) {
  char* at = room(kNumberBytes);
  used_ = static_cast<size_t>(std::to_chars(at, at + kNumberBytes, value).ptr - text_.data());
  return *this;
}

// The highest value, 18446744073709551615, also takes 20 characters.
ReportText& ReportText::decimal(uint64_t value) {
  char* at = room(kNumberBytes);
  used_ = static_cast<size_t>(std::to_chars(at, at + kNumberBytes, value).ptr - text_.data());
  return *this;
}

ReportText& ReportText::hex(uint64_t value) {
  char* at = room(kNumberBytes);
  char* end = std::to_chars(at, at + kNumberBytes, value, 16).ptr;
  // to_chars writes small letters; they are raised to match the PRIX64 positions elsewhere in the
  // report, so 188 becomes "BC" and not "bc".
  for (char* c = at; c != end; ++c) {
    if (*c >= 'a') *c = static_cast<char>(*c - 'a' + 'A');
  }
  used_ = static_cast<size_t>(end - text_.data());
  return *this;
}

ReportText& ReportText::clock(int64_t ms) {
  // write_clock is given no size, so the room for its longest text must be reserved beforehand.
  char* at = room(kClockTextBytes);
  used_ = static_cast<size_t>(write_clock(at, ms) - text_.data());
  return *this;
}

void ReportText::flush(std::FILE* out) {
  std::fwrite(text_.data(), 1, used_, out);
  // Only the count is reset; text_ keeps its size, so the next lines reuse the memory.
  used_ = 0;
}

}  // namespace korvane::cli
