// Parts of the real-recording corpus: each is made by ffmpeg when the test
// runs and described by ffprobe, so that what the tests expect comes from
// these tools and from the bytes, never from korvane itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fixtures/ts_builder.h"

namespace korvane::e2e {

using fixtures::Bytes;

// One ffmpeg run: about a second of a test pattern and a tone.
struct PartSpec {
  std::string codec;  // "mpeg2video", "libx264" or "libx265"
  int width = 0;
  int height = 0;
  bool interlaced = false;
  int channels = 2;
  int sample_rate = 48000;
  int programmes = 1;  // 2: two programmes, each with its own video and audio
  double ts_offset = 0;  // seconds added to every timestamp (ffmpeg's -output_ts_offset)
  // The picture with this index is left out and its time left empty, so the
  // step from the one before is two pictures long; -1 for none.
  int dropped_picture = -1;
  std::vector<std::string> video_extra;  // encoder options after the usual ones (B-frames, GOP)
};

// One elementary stream as ffprobe reports it.
struct ProbedStream {
  int index = 0;
  uint16_t pid = 0;
  std::string codec_type;  // "video" or "audio"
  std::string codec_name;  // "mpeg2video", "h264", "aac"
  std::string profile;     // "Main", "High", "LC", ...
  int level = 0;
  int width = 0, height = 0;
  int sample_rate = 0, channels = 0;
  std::string sample_aspect_ratio;  // "1:1"
  std::string r_frame_rate;         // "30000/1001"
  // Positions (188-byte file offsets within the part) of the packets that
  // begin a key frame (video) or a PES packet (audio), ascending.
  std::vector<uint64_t> starts;
  std::vector<int64_t> start_pts;  // ffprobe's pts of the packet at each start
};

struct ProbedPart {
  Bytes bytes;
  std::vector<ProbedStream> streams;
};

// True when both ffmpeg and ffprobe can be started.
bool have_media_tools();

// Makes the part at `path`; an empty result, or ffmpeg's complaint.
std::string make_part(const PartSpec& fields, const std::string& path);

// Reads the part back and describes it with ffprobe; empty, or what failed.
std::string probe_part(const std::string& path, ProbedPart& part);

// A video packet as ffprobe lists it: where its PES starts and the timestamp
// it is placed by, its DTS or its PTS when it has no DTS. ffprobe may give
// timestamps past 2^33 or below 0 where it unwraps them.
struct TimedPacket {
  uint64_t pos = 0;
  int64_t timestamp = 0;
  int64_t pts = 0;  // its PTS (its timestamp when it has none)
};

// The first video stream's packets in file order; empty, or what failed.
std::string probe_video_timestamps(const std::string& path, std::vector<TimedPacket>& packets);

}  // namespace korvane::e2e
