/*
 * Turns a Fault into a fixed code for scripts and a sentence for people. Each function switches
 * over the kind; the small helpers above supply the pieces of the sentence: the system's reason,
 * the unit concerned and the type of a file in the way. The "failed" after each switch is reached
 * only by a value that has no case.
 */
#include "cli/fault_words.h"

#include <sys/stat.h>

#include <cstring>

namespace korvane::cli {
namespace {

// strerror would describe 0 as success, which makes no sense after "cannot read", so an error
// without a system reason reads "no data".
std::string reason(int error) { return error != 0 ? std::strerror(error) : std::string("no data"); }

std::string unit_name(FaultStep step) {
  switch (step) {
    case FaultStep::pat_unit: return "the PAT unit";
    case FaultStep::pmt_unit: return "the PMT unit";
    // Empty means the step concerns no PAT or PMT unit; the callers then name the whole file
    // instead.
    default: return {};
  }
}

const char* file_type_words(uint32_t type) {
  // The type field is masked out of the mode, so permission bits do not disturb the comparison. A
  // directory has no case of its own and gets the default words.
  switch (type & S_IFMT) {
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    default: return "not a regular file";
  }
}

}  // namespace

// Gives a null pointer for FaultKind::none, so a caller must test the result before printing it as
// a string.
const char* fault_code(FaultKind kind) {
  // There is no default case, which lets the compiler warn when a new kind has no code yet.
  switch (kind) {
    case FaultKind::none: return nullptr;
    case FaultKind::open: return "open";
    case FaultKind::not_regular: return "not-regular-file";
    case FaultKind::no_memory: return "no-memory";
    case FaultKind::read: return "read";
    case FaultKind::too_small: return "too-small";
    case FaultKind::not_ts: return "not-ts";
    case FaultKind::no_pat: return "no-pat";
    case FaultKind::no_service: return "no-service";
    case FaultKind::no_pmt: return "no-pmt";
    case FaultKind::stream_outside_pmt: return "stream-outside-pmt";
    case FaultKind::no_video: return "no-video";
    case FaultKind::nothing_to_cut: return "nothing-to-cut";
    case FaultKind::same_as_input: return "same-as-input";
    case FaultKind::create: return "create";
    case FaultKind::output_not_regular: return "output-not-regular";
    case FaultKind::write: return "write";
    case FaultKind::no_room: return "no-room";
    case FaultKind::rename: return "rename";
    case FaultKind::input_ended: return "input-ended";
    case FaultKind::cannot_collapse: return "cannot-collapse";
    case FaultKind::no_break_audio: return "no-break-audio";
    case FaultKind::stopped: return "stopped";
  }
  return "failed";
}

std::string fault_words(const Fault& f, const std::string& input, const std::string& output) {
  switch (f.kind) {
    case FaultKind::none: return {};
    case FaultKind::open: return "cannot open " + input + ": " + reason(f.error);
    case FaultKind::not_regular: return "cannot open " + input + ": not a regular file";
    case FaultKind::no_memory: return "out of memory while reading " + input;
    case FaultKind::read: {
      // Without an error number the whole-file sentence would have only "no data" to offer, so it
      // gets its own wording. A PAT or PMT unit still goes on to the sentence below, as in "cannot
      // read the PAT unit of a.ts: no data".
      if (f.error == 0 && f.step != FaultStep::pat_unit && f.step != FaultStep::pmt_unit) {
        return "nothing could be read from " + input;
      }
      const std::string unit = unit_name(f.step);
      return "cannot read " + (unit.empty() ? input : unit + " of " + input) + ": " + reason(f.error);
    }
    case FaultKind::too_small: return input + " is too small to be a transport stream";
    case FaultKind::not_ts: return input + " is not a transport stream (no 188- or 192-byte packets)";
    case FaultKind::no_pat: return "no PAT in the first chunk of " + input;
    case FaultKind::no_service: return "the PAT of " + input + " lists no service of that program_number";
    case FaultKind::no_pmt: return "no PMT with a known stream in the first chunk of " + input;
    case FaultKind::stream_outside_pmt: return "an audio stream of " + input + " is missing from its PMT";
    case FaultKind::no_video: return "no MPEG-2, H.264 or HEVC video header in " + input;
    case FaultKind::nothing_to_cut: return "nothing to cut in " + input + ": the programme starts at the beginning";
    case FaultKind::same_as_input: return "the clip " + output + " would replace the recording itself";
    case FaultKind::create: return "cannot create " + output + ": " + reason(f.error);
    case FaultKind::output_not_regular:
      return "cannot write the clip to " + output + ": " + file_type_words(f.file_type) +
             " stands there, and a clip only ever replaces a regular file";
    // A failed write and a lack of room share their sentences; the system's reason tells them
    // apart.
    case FaultKind::write:
    case FaultKind::no_room: {
      // The folder and in-place steps are handled before unit_name, which knows neither: they
      // would otherwise be told as a plain failure to write the output. Trimming in place names
      // the input, because there the recording itself is what gets written.
      if (f.step == FaultStep::folder) return "cannot flush the folder of " + output + ": " + reason(f.error);
      if (f.step == FaultStep::in_place) return "cannot trim " + input + " in place: " + reason(f.error);
      const std::string unit = unit_name(f.step);
      return "cannot write " + (unit.empty() ? output : unit + " to " + output) + ": " + reason(f.error);
    }
    case FaultKind::rename: return "cannot name the clip " + output + ": " + reason(f.error);
    // The two numbers show how far the copy got: position 1880 with 3760 expected reads "ended at
    // byte 1880 of 3760".
    case FaultKind::input_ended:
      return input + " ended at byte " + std::to_string(f.position) + " of " + std::to_string(f.expected) +
             " while it was copied";
    case FaultKind::cannot_collapse:
      return "cannot trim " + input + " in place: its file system cannot remove a file's head (" + reason(f.error) +
             "); it is unchanged";
    case FaultKind::no_break_audio:
      return "cannot find the breaks of " + input + ": it has no AAC main audio to find them by";
    case FaultKind::stopped: return "stopped";
  }
  return "failed";
}

}  // namespace korvane::cli
