/*
 * Adds --copy and --in-place to a command, both setting the one ClipWay of the caller, which must
 * outlive the parsing.
 */
#include "cli/commands.h"

namespace korvane::cli {

CLI::Option* add_clip_way_options(CLI::App* command, ClipWay& way) {
  auto* copy = command->add_flag_callback(
      "--copy", [&way] { way = ClipWay::copy; },
      "Copy the clip's bytes even where the file system could share the recording's blocks");
  auto* in_place = command->add_flag_callback(
      "--in-place", [&way] { way = ClipWay::in_place; },
      "Trim the recording itself instead of writing a clip: its tail is cut off, its head removed by the file "
      "system (ext4, XFS); the lead-in left before the start becomes PAT, PMT and null packets. Refused where "
      "the file system cannot remove a file's head. The bytes cut off are gone");
  // Both options set the same variable, so given together the later callback would silently win.
  in_place->excludes(copy);
  return in_place;
}

}  // namespace korvane::cli
