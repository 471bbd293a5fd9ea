// Encoder and probe helpers for tests on real encoder output: make a short
// clip with ffmpeg, ask ffprobe what it holds, walk its TS packets.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/ts_builder.h"

namespace korvane::test_support {

// True when both ffmpeg and ffprobe can be run.
bool media_tools_available();

// Runs ffmpeg with `arguments` (quiet, overwriting); true on exit code 0.
bool run_ffmpeg(const std::string& arguments);

// The "streams" array of `ffprobe -show_streams -of json` for path.
nlohmann::json probe_streams(const std::string& path);

// One field as ffmpeg's trace_headers bitstream filter prints it: its bit
// position inside the NAL unit (header included, emulation prevention
// dropped), its name with any subscripts, its value.
struct TracedField {
  uint32_t position;
  std::string name;
  int64_t value;
};

// A syntax structure trace_headers names ("Sequence Parameter Set") and its fields.
struct TracedUnit {
  std::string title;
  std::vector<TracedField> fields;
};

// What `ffmpeg -bsf:v trace_headers` prints for the video of path, in order.
std::vector<TracedUnit> trace_headers(const std::string& path);

// The profile@level label korvane gives for ffprobe's "profile" and "level"
// of an H.264 stream.
std::string avc_profile_level_label(const nlohmann::json& video);

// The stream of the given codec_type ("video", "audio") in a probe result.
const nlohmann::json& stream_of_type(const nlohmann::json& streams, const std::string& codec_type);

// The PID ffprobe reports as the stream's "id" ("0x100").
uint16_t stream_pid(const nlohmann::json& stream);

// A rate given as "num/den", as a number.
double parse_rate(const std::string& rate);

// The 188-byte packets of one PID, in file order (the file starts with a sync byte).
std::vector<const uint8_t*> packets_of_pid(const fixtures::Bytes& file, uint16_t pid);

// The payload of the first PES packet on pid, without its PES header.
fixtures::Bytes first_pes_payload(const fixtures::Bytes& file, uint16_t pid);

}  // namespace korvane::test_support
