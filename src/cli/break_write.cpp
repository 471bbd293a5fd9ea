/*
 * Registers and checks the two break options and writes the programme without its breaks. The
 * option callbacks set settings.breaks, so check_break_write_options has a choice to test only
 * after parsing; write_without_breaks reads the same field to choose one joined clip or a file for
 * each part. It searches first and writes nothing when the search fails, is stopped or leaves
 * nothing to cut.
 */
#include "cli/break_write.h"

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/analyse.h"
#include "cli/break_report.h"
#include "cli/schedule_cut.h"
#include "writer/clip_name.h"
#include "writer/join_clip.h"

namespace korvane::cli {
namespace {

// A part's clip name: {part} is its number from 1; without a template the
// usual name with the number after the label.
std::string part_path(const TrimReport& report, const TrimSettings& settings, const WriteOptions& options,
                      size_t number) {
  std::string name = settings.name_template.empty() ? std::string("{stem}({label})-{part}{ext}")
                                                     : settings.name_template;
  // Replaces each {part} in the name. The search resumes at the inserted number, which holds only
  // digits, so it cannot match again there. The 6 is the length of "{part}".
  for (size_t at = name.find("{part}"); at != std::string::npos; at = name.find("{part}", at)) {
    name.replace(at, 6, std::to_string(number));
  }
  std::string folder = options.out_folder;
  // An empty folder stays empty, as a lone slash would turn a relative name into one in the root
  // folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + fit_name(clip_name(name, report.input, report.label, report.analysis));
}

}  // namespace

// The callbacks keep a reference to settings, which must therefore outlive the parsing.
void add_break_write_options(CLI::App* command, TrimSettings& settings) {
  auto* drop = command->add_flag_callback(
      "--drop-breaks", [&settings] { settings.breaks = BreakWrite::drop; },
      "Find the commercial breaks and write the programme without them as one clip that plays through");
  auto* split = command->add_flag_callback(
      "--split-breaks", [&settings] { settings.breaks = BreakWrite::split; },
      "Find the commercial breaks and write each programme part between them as its own clip ({part} in "
      "--name is its number from 1)");
  drop->excludes(split);
}

void check_break_write_options(const TrimSettings& settings) {
  if (settings.breaks == BreakWrite::split && !settings.output.empty()) {
    throw CLI::ValidationError("-o", "names one clip; --split-breaks writes several: use --name with {part}");
  }
  // An empty template passes because part_path's default already holds {part}. A template such as
  // "{stem}{ext}" is refused, since it would give each part the same name.
  if (settings.breaks == BreakWrite::split && !settings.name_template.empty() &&
      settings.name_template.find("{part}") == std::string::npos) {
    throw CLI::ValidationError("--name", "needs {part} with --split-breaks, so that each part has its own name");
  }
}

WriteResult write_without_breaks(TrimReport& report, const TrimSettings& settings, const WriteOptions& options,
                                 Listener& listener, std::stop_token stop) {
  const BreakReport found = find_recording_breaks(report.analysis, report.plan, stop);
  WriteResult result;
  // Must come before the test of ok: a report without audio is not ok either and would end up as a
  // read fault.
  if (found.no_audio) {
    result.fault = Fault{FaultKind::no_break_audio};
    return result;
  }
  if (!found.ok) {
    // The fault has no place for the search's own words, so they go to standard error here; a stop
    // is not reported as an error.
    if (!found.stopped) std::fprintf(stderr, "korvane-cli: breaks: %s\n", found.error.c_str());
    result.outcome = found.stopped ? WriteOutcome::stopped : WriteOutcome::failed;
    result.fault = Fault{found.stopped ? FaultKind::stopped : FaultKind::read, FaultStep::copy};
    return result;
  }
  report.breaks = found.breaks.size();
  // Without breaks there is still a clip to write when the plan itself cuts something off.
  if (found.breaks.empty() && !report.plan.cuts()) {
    result.fault = Fault{FaultKind::nothing_to_cut};
    return result;
  }
  const std::vector<ProgrammePart> parts =
      programme_parts(found.levels.span_begin, found.levels.span_end, found.breaks);
  if (settings.breaks == BreakWrite::drop) {
    // Each part opens with the tables last whole before it (plan_of_part);
    // the joined clip with those of its first part.
    const ClipPlan first = parts.empty() ? report.plan
                                         : plan_of_part(report.analysis, report.plan, parts.front().startpos,
                                                        parts.front().endpos);
    std::vector<ClipPart> clip_parts;
    for (const ProgrammePart& p : parts) clip_parts.push_back(ClipPart{p.startpos, p.endpos});
    const JoinPlan plan = join_plan_of(first, std::move(clip_parts));
    return write_joined_clip(plan, options, listener, stop);
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const ClipPlan plan = plan_of_part(report.analysis, report.plan, parts[i].startpos, parts[i].endpos);
    // Each part gets its own copy of the options, so that its output path does not carry over to
    // the next part.
    WriteOptions part_options = options;
    part_options.output_path = part_path(report, settings, options, i + 1);
    result = write_clip(plan, part_options, listener, stop);
    // The first part that fails ends the run; clips written before it stay listed in report.parts.
    if (!result.ok()) return result;
    report.parts.push_back(result.output);
  }
  return result;
}

}  // namespace korvane::cli
