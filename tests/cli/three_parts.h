// A recording made with ffmpeg when the tests run: a 720x480 stereo lead-in of
// two seconds (longer than a collapse step of the file system's head),
// a 1440x1080 5.1 programme and a 720x480 stereo tail of a second each, joined byte for byte,
// with the positions of the joins known from the recipe; and what a clip's
// head of PAT, PMT and null packets must look like.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "analysis/clip_plan.h"
#include "fixtures/mounted_fs.h"
#include "fixtures/ts_builder.h"
#include "writer/write_clip.h"

namespace korvane::cli_testing {

using fixtures::Bytes;

struct ThreeParts {
  Bytes joined;  // 188-byte packets
  uint64_t programme_at = 0;  // where the programme part starts
  uint64_t tail_at = 0;       // where the tail part starts
};

// Made once per test program; a failed ffmpeg run is a failed assertion.
const ThreeParts& three_parts();

// The recording in `unit`-byte units (192: a 4-byte stamp ahead of each packet).
Bytes in_units(const ThreeParts& parts, uint32_t unit);
uint64_t scaled(uint64_t pos188, uint32_t unit);

// A plan on `path` from the programme's first byte to the tail's first byte
// (or to the end of the file), with the programme's first PMT unit.
ClipPlan programme_plan(const std::string& path, const ThreeParts& parts, uint32_t unit, bool with_end);

// Whole `unit`-byte units: the recording's first PAT unit, the PMT unit at
// plan.pmtpos (each up to its continuity_counter), then null packets, as many as `head` holds; in 192-byte units
// each with the stamp of the unit at plan.startpos.
testing::AssertionResult is_head(const Bytes& head, const Bytes& recording, const ClipPlan& plan, uint32_t unit);

// ffprobe's streams (type, codec, size, channels) and duration of a file.
nlohmann::json probe_summary(const std::string& path);

// The three parts in `unit`-byte units as rec.ts in a scratch folder on a
// file system of `kind` mounted for the test (an image of `image_bytes`).
struct RecordingOn {
  RecordingOn(fixtures::FsKind kind, uint64_t image_bytes, uint32_t unit = 188);
  fixtures::MountedFs fs;
  std::unique_ptr<fixtures::ScratchDir> dir;  // on the mount; none when it is not mounted
  Bytes recording;
  std::string input;
};

#define SKIP_UNLESS_MOUNTED(fs) \
  if (!(fs).mounted()) GTEST_SKIP() << (fs).skip_reason()

// write_clip with a listener that keeps nothing.
WriteResult write_quietly(const ClipPlan& plan, const WriteOptions& options);

}  // namespace korvane::cli_testing
