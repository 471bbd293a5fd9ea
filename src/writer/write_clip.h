// The write command's engine: the recording from startpos up to endpos (or
// its end) made a clip, a new file or the recording trimmed in place, and
// what it did.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "analysis/clip_plan.h"
#include "analysis/fault.h"
#include "analysis/listener.h"
#include "writer/clip_file_ops.h"
#include "writer/copy_chunk.h"
#include "writer/pending_clip.h"

namespace korvane {

// What the clip is made of.
enum class ClipWay {
  share,     // the recording's own blocks where its file system shares them (shared_copy.h), else a copy
  copy,      // a copy of the bytes, wherever the clip goes
  in_place,  // the recording itself, trimmed (in_place_trim.h); no new file
};

// Taken from the window (or the command line) before the copy starts.
struct WriteOptions {
  std::string out_folder;       // the output folder; "" for the working folder
  std::string segment_caption;  // caption of the segment written ("" when none)
  // The clip's path ("" to name it from the folder, input and caption);
  // under NameRule::keep_existing it may take a numbered name beside it.
  std::string output_path;
  // An open descriptor the clip goes to as it is copied (standard output,
  // a pipe), in place of a file: no temporary file, flush or name, and a
  // copy that fails or stops leaves what was sent. -1: a file.
  // output_path then only names it in messages.
  int output_fd = -1;
  bool no_head = true;          // do not copy the PAT and PMT units ahead of the clip
  // Monotonic millisecond tick kept in 32 bits; tests may drive it.
  std::function<uint32_t()> tick;
  // How the chunks move: the same bytes whichever way; automatic takes the
  // faster kernel way and falls back to read and write where it is refused.
  CopyMethod copy_method = CopyMethod::automatic;
  // Only a single stretch of unchanged units shares blocks (and only in a
  // file) or trims the recording; any other clip is copied.
  ClipWay way = ClipWay::share;
  // How the finished clip is flushed and named; tests watch or fail these.
  ClipFileOps file_ops = system_clip_file_ops();
  // Whether the clip may replace a regular file under its name, or takes
  // the first free numbered name instead ("name (2).ts"): names made from
  // broadcast data, and every name a watcher makes, never replace anything.
  NameRule name_rule = NameRule::replace_file;
  // Called with the finished clip's temporary file and each name it is
  // about to take, just before it tries it (a watcher notes it first); an
  // errno value from it fails the write as a rename would.
  std::function<int(const std::string& from, const std::string& to)> before_naming;
};

enum class WriteOutcome {
  done,     // the clip is complete under `output`
  stopped,  // a stop request ended the copy; nothing was left behind
  failed,   // `fault` says why; nothing was left behind
};

struct WriteResult {
  WriteOutcome outcome = WriteOutcome::failed;
  Fault fault;         // why, when not done (kind stopped for a stop)
  std::string output;  // the clip's path, the name it took once done (also when it was not written)
  uint64_t bytes = 0;  // bytes in the clip, header units included
  uint64_t shared_bytes = 0;  // of them, blocks the clip shares with the recording

  bool ok() const { return outcome == WriteOutcome::done; }
};

// Copies plan.path from plan.startpos up to plan.endpos, or to the end of
// the file as it was at open; options.way says whether the clip may share
// the recording's blocks or trims the recording itself. A plan that cuts
// nothing is refused. A copy that has moved every byte is always committed,
// whatever `stop` says by then; before that, a stop removes the partial file. An
// older file under the output name is replaced only by a complete clip, and
// only when it is a regular file and `name_rule` allows it; a name korvane
// keeps for its own files (is_own_name) is made ordinary first.
// `done` comes only once the clip's data and its name have been flushed to
// the device.
WriteResult write_clip(const ClipPlan& plan, const WriteOptions& options, Listener& listener,
                       std::stop_token stop = {});

}  // namespace korvane
