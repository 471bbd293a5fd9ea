// What every clip writer shares: the recording opened and checked, the clip's
// name, the PAT and PMT units ahead, the temporary file, the copy of one or
// more stretches of the recording chunk by chunk with progress and stop, and
// the flush and rename that make the clip last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "analysis/fault.h"
#include "analysis/listener.h"
#include "ts/big_file.h"
#include "ts/ts_info.h"
#include "writer/write_clip.h"

namespace korvane {

// [startpos, endpos) of the recording, file offsets of packet units; an end
// past the file's stops where the file ended when it was opened.
struct CopyRange {
  uint64_t startpos = 0;
  uint64_t endpos = UINT64_MAX;
};

// Changes the clip's packet units on their way from the recording.
class UnitEdit {
 public:
  virtual ~UnitEdit() = default;
  // Before the first chunk of ranges[index]; ranges with nothing to copy are passed over.
  virtual void begin_range(size_t index) = 0;
  // `units` start on a packet unit and follow the ones given before, within
  // one range; a cut unit at the end of the file may end them.
  virtual void edit(std::span<uint8_t> units) = 0;
};

struct ClipSource {
  std::string path;                // the recording
  std::optional<uint64_t> pmtpos;  // the PMT unit to copy ahead; none for the PAT alone
  std::vector<uint64_t> head_units;  // as ClipPlan's: the units copied ahead, when known
  std::optional<uint16_t> service;   // the program_number followed; none: the default choice
  int32_t start_horizontal = 0;    // the picture size that names the clip
  int32_t start_vertical = 0;
  std::vector<CopyRange> ranges;   // in file order, not overlapping
};

// Called once the recording is open and its header units read, before the
// clip is created: may read the recording (`scratch` is free for that) and
// give the edit the copy passes every chunk through. A fault ends the run
// with nothing made.
using MakeUnitEdit = std::function<Fault(BigFile& in, const TsInfo& info, std::span<uint8_t> scratch,
                                         std::unique_ptr<UnitEdit>& edit)>;

// Writes the ranges one after the other as one clip, with write_clip's
// naming, stages, progress, stop, faults and durability. With an edit every
// byte goes through the buffer (options.copy_method is then not used).
WriteResult write_ranges(const ClipSource& source, const WriteOptions& options, Listener& listener,
                         const std::stop_token& stop, const MakeUnitEdit& make_edit = {});

}  // namespace korvane
