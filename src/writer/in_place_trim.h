// The recording itself made into its clip, without a copy: its tail cut off
// by a truncation, its head removed as whole blocks by the file system
// (a collapse of the range), and what is left ahead of startpos written
// over with the PAT, the PMT and null packets.
//
// Each step is flushed before the next, and each leaves a recording that
// plays: after a crash between steps a second run on the same recording
// finds the same start a shorter way off and finishes the trim, or finds
// nothing left to cut.
#pragma once

#include <cstdint>

#include "analysis/clip_plan.h"
#include "writer/clip_file_ops.h"
#include "writer/head_units.h"
#include "writer/write_clip.h"

namespace korvane {

// The bytes a collapse removes from a file's head for a clip at `startpos`:
// the largest multiple of both `block` and `unit` not past it.
uint64_t collapsed_bytes(uint64_t startpos, uint64_t block, uint32_t unit);

// Trims plan.path to [startpos, endpos) in place. Where the head needs a
// collapse the file system cannot do (tmpfs, network file systems) the
// recording is left as it was and the fault says so (cannot_collapse).
// `ops.sync_data` flushes each step and `ops.close` closes the file.
WriteResult trim_in_place(const ClipPlan& plan, const HeaderUnits& units, const ClipFileOps& ops);

}  // namespace korvane
