/*
 * Declares the command-line options that fill an AnalyseOptions: how much to scan, which service
 * to follow and how the cut is chosen. They are bound to the caller's struct by reference, so that
 * struct must outlive the parse. Range checks run during the parse, so a number outside its range
 * ends in a parse error.
 */
#include "cli/commands.h"

#include <map>
#include <string>

namespace korvane::cli {

void add_scan_options(CLI::App* command, AnalyseOptions& options) {
  command->add_option("--scan-units", options.scan_units, "Scan length in units of 1024 packets")
      ->check(CLI::Range(0u, kMaxScanUnits))
      ->capture_default_str();
  command->add_option("--lead-in", options.lead_in_seconds,
                      "End the scan once the video passes this many seconds (0: off)")
      ->check(CLI::NonNegativeNumber);
  command->add_option("--service", options.service,
                      "Follow the service of this program_number in the PAT (default: the first whose video has "
                      "packets, a one-segment service on PMT PID 0x1FC8-0x1FCF only when no other has)")
      ->check(CLI::Range(1, 0xFFFF));
}

// A check returns its complaint, or an empty string to accept. Text made up of signs and zeros
// alone is refused (0, -0, +00), while 10 and -1 pass because another digit is found.
CLI::Validator segment_number() {
  return CLI::Validator(
      [](const std::string& text) {
        return text.find_first_not_of("+-0") == std::string::npos ? std::string("segments count from 1") : "";
      },
      "", "not 0");
}

void add_cut_options(CLI::App* command, AnalyseOptions& options) {
  const std::map<std::string, CutChoice> choices = {
      {"rule", CutChoice::rule}, {"schedule", CutChoice::schedule}, {"auto", CutChoice::automatic}};
  // The transformer swaps the word for its CutChoice, in any letter case. default_str sets the
  // help text alone: without --cut, options.cut keeps the value it came with.
  command
      ->add_option("--cut", options.cut,
                   "Where the clip is cut: rule (where the audio layout or picture size changes), schedule (the "
                   "recorded programme's start and end from the broadcast's TOT/TDT clock and EIT "
                   "present/following) or auto (the schedule when the recording carries one, else the rule)")
      ->transform(CLI::CheckedTransformer(choices, CLI::ignore_case).description(""))
      ->type_name("rule|schedule|auto")
      ->default_str("rule");
  command->add_option("--event-id", options.event_id,
                      "The schedule's event: the one with this event_id, present or following, instead of the one "
                      "on air in the middle of the recording");
  command->add_flag("--keep-tail", options.keep_tail,
                    "Cut at the schedule's start only: the clip runs to the end of the recording");
}

}  // namespace korvane::cli
