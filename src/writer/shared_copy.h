// A clip made of the recording's own blocks, where the file system shares
// blocks between files (XFS with reflink, btrfs): no data is read or written
// but a head and the partial blocks at either end.
//
// A block can be shared only at the same offset modulo the block size in
// both files, and a clip that starts at startpos rarely does. So the clip
// opens with a head of whole packet units (the PAT, the PMT, then null
// packets) just long enough to put the recording's startpos at an offset of
// the clip congruent to it: from there on every whole block of the
// recording lands on a whole block of the clip.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>

#include "analysis/fault.h"
#include "analysis/listener.h"
#include "ts/big_file.h"
#include "writer/head_units.h"

namespace korvane {

// The fewest head units, at least `least`, whose length is congruent to
// `startpos` modulo `block`; none when no count of `unit`-byte units is.
std::optional<uint64_t> shared_head_units(uint64_t startpos, uint32_t unit, uint64_t block, uint64_t least);

struct SharedCopy {
  bool made = false;  // false: the file system shares nothing here; `out` is untouched
  Fault fault;        // a failure once sharing had begun
  uint64_t bytes = 0;         // the clip's bytes, head included
  uint64_t shared_bytes = 0;  // of them, the recording's blocks shared
};

// Writes the clip of in's [startpos, end) into the empty `out`, sharing the
// recording's blocks. `least_head` is the head's fewest units: the PAT and
// PMT asked to go ahead, or 0. Where `out` cannot share in's blocks (another
// file system, one without sharing, a clip shorter than a block or a layout
// no head can align) nothing is left in `out` and `made` is false.
SharedCopy write_shared(BigFile& in, BigFile& out, const HeaderUnits& units, uint64_t least_head, uint64_t startpos,
                        uint64_t end, std::span<uint8_t> buffer, Listener& listener, const std::stop_token& stop);

}  // namespace korvane
